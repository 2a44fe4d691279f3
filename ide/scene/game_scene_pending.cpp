/*
 * Creates a new scene file holding a root Scene element with Name and Size attributes. The object
 * owns its page and deletes it on destruction.
 */
#include "ide/scene/game_scene_pending.h"

#include "formats/project/text_file.h"

GameScene::GameScene(QObject* parent) : QObject(parent), page(new QWidget()) {}

GameScene::~GameScene() {
    delete page;
}

void GameScene::newScene(const QString& path, int width, int height) {
    scenePath = path;
    // A width of 800 and a height of 600 are written as Size value "800 600".
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n    <element type=\"Scene\" name=\"scene\">\n"
        "        <attribute name=\"Name\" value=\"scene\"/>\n        <attribute name=\"Size\" value=\"" +
        QByteArray::number(width) + " " + QByteArray::number(height) + "\"/>\n    </element>\n</UI>\n";
    textfile::writeAtomically(path, text);
}
