/*
 * Builds the new-project window's widgets in code. setupUi creates every widget as a child of the
 * central widget and stacks four parts in one vertical layout: a name row, a path row with its
 * picker button, a checkbox, and an OK/Cancel row. It then installs the menu bar and status bar
 * and calls retranslateUi to set every visible text. All pointers stay null until setupUi has run,
 * so retranslateUi and any use from CreatPro must come after it. The widgets belong to Qt's parent
 * chain, and this struct deletes none of them.
 */
#pragma once
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

// The new-project window's form.
class Ui_CreatPro {
public:
    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QTextEdit* editName = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_2 = nullptr;
    QTextEdit* editPath = nullptr;
    QPushButton* btxzlj = nullptr;
    QCheckBox* checkBox = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancle = nullptr;
    QMenuBar* menubar = nullptr;
    QStatusBar* statusbar = nullptr;

    // The window is passed in rather than owned; its object name is set only when empty, so a name
    // the caller gave is kept.
    void setupUi(QMainWindow* CreatPro) {
        if (CreatPro->objectName().isEmpty()) CreatPro->setObjectName(QStringLiteral("CreatPro"));
        CreatPro->resize(600, 260);
        // The maximum equals the starting size, so the window can be shrunk but never grown past
        // 600 by 260.
        CreatPro->setMaximumSize(600, 260);
        centralwidget = new QWidget(CreatPro);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        verticalLayout = new QVBoxLayout(centralwidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        label = new QLabel(centralwidget);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout->addWidget(label);
        editName = new QTextEdit(centralwidget);
        editName->setObjectName(QStringLiteral("editName"));
        // Each text edit is capped at 40 pixels high, so the one-line fields don't soak up spare
        // height; the spacer at the bottom takes it instead.
        editName->setMaximumSize(QWIDGETSIZE_MAX, 40);
        horizontalLayout->addWidget(editName);
        verticalLayout->addLayout(horizontalLayout);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        label_2 = new QLabel(centralwidget);
        label_2->setObjectName(QStringLiteral("label_2"));
        horizontalLayout_2->addWidget(label_2);
        editPath = new QTextEdit(centralwidget);
        editPath->setObjectName(QStringLiteral("editPath"));
        // The path field is disabled, so a location is never typed; it comes from the picker
        // button or from code setting its text.
        editPath->setEnabled(false);
        editPath->setMaximumSize(QWIDGETSIZE_MAX, 40);
        horizontalLayout_2->addWidget(editPath);
        btxzlj = new QPushButton(centralwidget);
        btxzlj->setObjectName(QStringLiteral("btxzlj"));
        horizontalLayout_2->addWidget(btxzlj);
        verticalLayout->addLayout(horizontalLayout_2);

        checkBox = new QCheckBox(centralwidget);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        verticalLayout->addWidget(checkBox);

        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        btOk = new QPushButton(centralwidget);
        btOk->setObjectName(QStringLiteral("btOk"));
        horizontalLayout_3->addWidget(btOk);
        btCancle = new QPushButton(centralwidget);
        btCancle->setObjectName(QStringLiteral("btCancle"));
        horizontalLayout_3->addWidget(btCancle);
        verticalLayout->addLayout(horizontalLayout_3);
        // The expanding spacer after the button row pushes every row to the top when the window is
        // taller than they need.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        CreatPro->setCentralWidget(centralwidget);
        menubar = new QMenuBar(CreatPro);
        menubar->setObjectName(QStringLiteral("menubar"));
        // The menu bar starts at the window's full 600-pixel width; setMenuBar then takes over its
        // placement.
        menubar->setGeometry(QRect(0, 0, 600, 22));
        CreatPro->setMenuBar(menubar);
        statusbar = new QStatusBar(CreatPro);
        statusbar->setObjectName(QStringLiteral("statusbar"));
        CreatPro->setStatusBar(statusbar);

        // Texts are set last, because retranslateUi dereferences the labels and buttons created
        // above.
        retranslateUi(CreatPro);
    }

    // Each text is looked up under the "CreatPro" context, so an installed translator can replace
    // it; calling this again after a language change refreshes them all.
    void retranslateUi(QMainWindow* CreatPro) {
        CreatPro->setWindowTitle(QCoreApplication::translate("CreatPro", "新建工程"));
        label->setText(QCoreApplication::translate("CreatPro", "工程名称"));
        label_2->setText(QCoreApplication::translate("CreatPro", "工程路径"));
        btxzlj->setText(QCoreApplication::translate("CreatPro", "选择路径"));
        checkBox->setText(QCoreApplication::translate("CreatPro", "设为默认项目路径"));
        btOk->setText(QCoreApplication::translate("CreatPro", "确定"));
        btCancle->setText(QCoreApplication::translate("CreatPro", "取消"));
    }
};
