#pragma once
// A project folder with one scene file for the scene editor's tests, and small readers of what the editor wrote.
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "ide/scene/game_scene.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/label_preview.h"
#include "ide/scene/scene_file.h"
#include "tests/support/temp_dir.h"

namespace sceneeditortest {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// A small picture the game's image loader reads, in the format the suffix names (PNG by default).
inline bool writePicture(const QString& path, QColor colour = Qt::red) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture.save(path);
}

// A scene file whose scene element (Size 800 600) holds `inner`.
inline QByteArray sceneXml(const QString& inner) {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
            "<attribute name=\"Name\" value=\"scene\"/><attribute name=\"Size\" value=\"800 600\"/>" +
            inner + "</element></UI>\n")
        .toUtf8();
}

// <project>/Demo with the folders "scene" and "resource"; the scene file is scene/Main.scene.
struct SceneProject {
    testsupport::TempDir dir;
    QString root;
    QString scenePath;

    explicit SceneProject(const QByteArray& content = QByteArray()) {
        root = QString::fromStdString(dir.str()) + "/Demo";
        QDir().mkpath(root + "/scene");
        QDir().mkpath(root + "/resource");
        scenePath = root + "/scene/Main.scene";
        if (!content.isEmpty()) writeFile(scenePath, content);
    }
};

// The element of the saved file named `name` ("scene" for the scene element), or a null element.
inline QDomElement savedElement(const QString& scenePath, const QString& name) {
    QDomDocument document;
    if (!document.setContent(readFile(scenePath))) return QDomElement();
    const QDomNodeList elements = document.elementsByTagName("element");
    for (int i = 0; i < elements.size(); ++i)
        if (elements.at(i).toElement().attribute("name") == name) return elements.at(i).toElement();
    return QDomElement();
}

inline QString savedProperty(const QString& scenePath, const QString& name, const QString& property,
                             const QString& tag = "attribute") {
    const QDomElement element = savedElement(scenePath, name);
    for (QDomElement child = element.firstChildElement(tag); !child.isNull(); child = child.nextSiblingElement(tag))
        if (child.attribute("name") == property) return child.attribute("value");
    return "<absent>";
}

// The tree rows, two blanks of indentation per level.
inline QStringList treeLines(GameScene& scene) {
    QStringList lines;
    const QAbstractItemModel* model = scene.ui->treeView->model();
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            lines << QString(depth * 2, ' ') + index.data().toString();
            walk(index, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return lines;
}

// Adds a node of the kind below the element at parent and selects it; its path, or empty.
inline QString addNode(GameScene& scene, const QString& parent, void (GameScene::*command)()) {
    if (!scene.selectPath(parent)) return QString();
    const QStringList before = scene.elementIndex.keys();
    (scene.*command)();
    for (const QString& key : scene.elementIndex.keys())
        if (!before.contains(key)) return scene.selectPath(key) ? key : QString();
    return QString();
}

// Types into an editor the way a user does: the whole new text, the user-input signal, then the end of the edit.
inline void type(QLineEdit* editor, const QString& text) {
    editor->setText(text);
    emit editor->textEdited(text);
    emit editor->editingFinished();
}

// The family of the font a label's preview draws its text with; empty when it draws none.
inline QString drawnFamily(QLabel* label) {
    auto* preview = qobject_cast<LabelPreview*>(label);
    return preview && preview->face() ? preview->face()->family() : QString();
}
inline double drawnSize(QLabel* label) {
    auto* preview = qobject_cast<LabelPreview*>(label);
    return preview ? preview->fontSize() : 0;
}

// What the editor's note line says about the field; empty when it says nothing about it.
inline QString note(QLineEdit* editor) {
    for (QWidget* widget = editor; widget; widget = widget->parentWidget())
        if (auto* label = widget->findChild<QLabel*>("fieldNote", Qt::FindDirectChildrenOnly))
            return label->property("field").value<QObject*>() == editor ? label->text() : QString();
    return QString();
}

// Closes modal boxes and popup menus as they open, keeping their texts; triggers the chosen menu action.
class ModalAnswerer {
public:
    ModalAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QStringList actions;
                for (QAction* action : menu->actions()) {
                    actions << action->text();
                    if (action->text() == choose) action->trigger();
                }
                menus << actions.join('|');
                menu->close();
            } else if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) texts << box->windowTitle() + ":" + box->text();
                modal->close();
            }
        });
        timer_.start();
    }
    QStringList texts;
    QStringList menus;  // the action texts of each popup menu, joined by "|"
    QString choose;     // the action to trigger in the next popup menus

private:
    QTimer timer_;
};

}  // namespace sceneeditortest
