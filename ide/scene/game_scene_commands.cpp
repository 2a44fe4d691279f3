// The element tree's context menu: adding a node of one of seven kinds below the clicked element, and deleting it.
#include <QLabel>
#include <QMenu>
#include <QTreeView>

#include "ide/scene/game_scene.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/scene_file.h"

void GameScene::proContextMenuEvent(const QPoint& pos) {
    const QModelIndex index = ui->treeView->indexAt(pos);
    currentIndex = index;
    onClicked(index);
    QMenu menu;
    menu.addAction(QStringLiteral("Node"), this, &GameScene::newNode);
    menu.addAction(QStringLiteral("Sprite"), this, &GameScene::newSprite);
    menu.addAction(QStringLiteral("Label"), this, &GameScene::newLabel);
    menu.addAction(QStringLiteral("Edit"), this, &GameScene::newEdit);
    menu.addAction(QStringLiteral("ProgressBar"), this, &GameScene::newProgressBar);
    menu.addAction(QStringLiteral("ScrollView"), this, &GameScene::newScrollView);
    menu.addAction(QStringLiteral("Slide"), this, &GameScene::newSlide);
    menu.addAction(QStringLiteral("删除节点"), this, &GameScene::deleNode);
    menu.exec(ui->treeView->viewport()->mapToGlobal(pos));
}

void GameScene::newNode() {
    addNode(QStringLiteral("Node"));
}
void GameScene::newSprite() {
    addNode(QStringLiteral("Sprite"));
}
void GameScene::newLabel() {
    addNode(QStringLiteral("Label"));
}
void GameScene::newEdit() {
    addNode(QStringLiteral("Edit"));
}
void GameScene::newProgressBar() {
    addNode(QStringLiteral("ProgressBar"));
}
void GameScene::newScrollView() {
    addNode(QStringLiteral("ScrollView"));
}
void GameScene::newSlide() {
    addNode(QStringLiteral("Slide"));
}

void GameScene::addNode(const QString& kind) {
    if (!beginEdit()) return;
    const QString parentPath = currentPath;
    QWidget* preview = makePreview(kind);
    const QString name = uniqueNodeName(kind);
    const QDomElement element = scenefile::appendNode(currentElement, kind, name);
    const QString path = parentPath + '/' + name;
    elementIndex.insert(path, SceneElementRef{preview, element});
    saveScene();
    loadScene(false);
    // The new node shows below its parent.
    ui->treeView->expand(indexOfPath(parentPath));
    // The new node is laid out at once, so it never sits at the canvas corner until its first edit.
    SceneElementRef added = elementIndex.value(path);
    updatePreview(added);
    SceneElementRef selected{currentPreview, currentElement};
    updatePreview(selected);
    showSelectionFrame();
}

void GameScene::deleNode() {
    if (!beginEdit()) return;
    if (currentElement.attribute(QStringLiteral("type")) == scenefile::kSceneType ||
        currentPath == scenefile::kSceneName)
        return;  // the scene element itself stays: without it nothing could be added again
    const QString path = currentPath;
    if (currentPreview) currentPreview->hide();
    detachPreviews(path);
    currentElement.parentNode().removeChild(currentElement);
    // The removed elements' names are free again (the reload below keeps those that other elements still have);
    // their previews are not shown again, so they go.
    for (auto it = elementIndex.begin(); it != elementIndex.end();) {
        if (it.key() == path || it.key().startsWith(path + '/')) {
            delete it.value().preview;
            generatedNames.removeAll(it.key().section('/', -1));
            usedNames.removeAll(it.key().section('/', -1));
            it = elementIndex.erase(it);
        } else {
            ++it;
        }
    }
    currentPreview = nullptr;
    currentElement = QDomElement();
    saveScene();
    hidePropertyRows();
    selectionFrame->hide();
    loadScene(false);
}

void GameScene::detachPreviews(const QString& path) {
    const QDomElement element = elementIndex.value(path).element;
    for (QDomElement child = element.firstChildElement(scenefile::kElementTag); !child.isNull();
         child = child.nextSiblingElement(scenefile::kElementTag)) {
        const QString childPath = path + '/' + child.attribute(QStringLiteral("name"));
        if (QWidget* preview = elementIndex.value(childPath).preview) preview->hide();
        detachPreviews(childPath);
    }
}
