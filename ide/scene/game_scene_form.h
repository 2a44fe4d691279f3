/*
 * Builds the scene editor's main window in one setupUi call. A vertical layout stacks a push
 * button over a horizontal splitter: its left side is a scroll area around a SceneCanvas, and its
 * right side is a vertical splitter holding a tree view over a second scroll area. Each widget
 * gets a parent, or is handed to a scroll area, splitter or the window, so Qt's parent ownership
 * deletes them along with the window. The public pointers let the code that uses the form reach
 * each part.
 */
#pragma once
// The scene editor's form: a hidden push button above the canvas beside the tree and the property panel.
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "ide/scene/scene_canvas.h"

class Ui_GameScene {
public:
    QWidget* centralwidget;
    QVBoxLayout* verticalLayout;
    QPushButton* pushButton;
    QSplitter* splitter_2;
    QScrollArea* scrollArea;
    SceneCanvas* scrollAreaWidgetContents;
    QSplitter* splitter;
    QTreeView* treeView;
    QScrollArea* scrollArea_2;
    QWidget* scrollAreaWidgetContents_2;
    QMenuBar* menubar;
    QStatusBar* statusbar;

    // Must run once on a window before any pointer member is read, since the members have no
    // initial values until this call sets them.
    void setupUi(QMainWindow* window) {
        // A name the window already has is kept; only an unnamed window is named GameScene.
        if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("GameScene"));
        window->resize(974, 707);
        centralwidget = new QWidget(window);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        verticalLayout = new QVBoxLayout(centralwidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        pushButton = new QPushButton(centralwidget);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        verticalLayout->addWidget(pushButton);
        splitter_2 = new QSplitter(Qt::Horizontal, centralwidget);
        splitter_2->setObjectName(QStringLiteral("splitter_2"));
        scrollArea = new QScrollArea(splitter_2);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setWidgetResizable(true);
        // Created without a parent because setWidget on the scroll area reparents it. With
        // widgetResizable set, it follows the area's size unless it is given a fixed size, as the
        // panel code does.
        scrollAreaWidgetContents = new SceneCanvas();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setGeometry(0, 0, 85, 603);
        scrollArea->setWidget(scrollAreaWidgetContents);
        splitter_2->addWidget(scrollArea);
        splitter = new QSplitter(Qt::Vertical, splitter_2);
        splitter->setObjectName(QStringLiteral("splitter"));
        treeView = new QTreeView(splitter);
        treeView->setObjectName(QStringLiteral("treeView"));
        splitter->addWidget(treeView);
        scrollArea_2 = new QScrollArea(splitter);
        scrollArea_2->setObjectName(QStringLiteral("scrollArea_2"));
        scrollArea_2->setWidgetResizable(true);
        scrollAreaWidgetContents_2 = new QWidget();
        scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
        scrollAreaWidgetContents_2->setGeometry(0, 0, 862, 85);
        scrollArea_2->setWidget(scrollAreaWidgetContents_2);
        splitter->addWidget(scrollArea_2);
        splitter_2->addWidget(splitter);
        verticalLayout->addWidget(splitter_2);
        window->setCentralWidget(centralwidget);
        menubar = new QMenuBar(window);
        menubar->setObjectName(QStringLiteral("menubar"));
        menubar->setGeometry(0, 0, 974, 26);
        window->setMenuBar(menubar);
        statusbar = new QStatusBar(window);
        statusbar->setObjectName(QStringLiteral("statusbar"));
        window->setStatusBar(statusbar);
        window->setWindowTitle(QCoreApplication::translate("GameScene", "MainWindow"));
        pushButton->setText(QCoreApplication::translate("GameScene", "PushButton"));
        // Connects the window's slots named on_<object>_<signal> to the children named above, so
        // the object names set here are what those slots must match.
        QMetaObject::connectSlotsByName(window);
    }
};
