/*
 * Loads, builds and navigates the scene editor's element tree. A scene file is read or created
 * through scenefile into a QDomDocument. buildTree then walks its elements, making a tree row for
 * each one and recording its preview widget and DOM element in elementIndex under a slash path
 * that starts with the scene element's name. Tree rows carry only names, so getTreeViewPath and
 * indexOfPath convert between rows and paths. The selection is kept as currentPath, which lets
 * reselect rebind currentElement, currentPreview and currentIndex after a reload. usedNames and
 * nameCounters together hand out unused names to nameless and new nodes.
 */
#include "ide/scene/game_scene.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include "ide/scene/border_image.h"
#include "ide/scene/game_scene_form.h"
#include "ide/scene/label_preview.h"
#include "ide/scene/scene_file.h"

namespace {

// Element types that get a preview widget; a named element of any other type is still indexed, but
// with no preview.
const QStringList& previewKinds() {
    static const QStringList kinds = {"Node",        "Sprite",     "Label",    "Edit",
                                      "ProgressBar", "ScrollView", "ListView", "Slide"};
    return kinds;
}

// The root row of every tree model; the caller's model takes ownership once it is appended.
QStandardItem* sceneItem() {
    auto* item = new QStandardItem(QIcon(QStringLiteral(":/img/xiangmu.png")), scenefile::kSceneName);
    item->setEditable(false);
    return item;
}

}  // namespace

GameScene::GameScene(QWidget* parent) : QMainWindow(parent), ui(new Ui_GameScene) {
    logError = [](const QString& line) { qWarning().noquote() << line; };
    ui->setupUi(this);
    initUi();
    initTree();
    ui->pushButton->hide();
    usedNames << scenefile::kSceneName;  // the scene element's name is never handed out or taken by a rename
    currentPath = scenefile::kSceneName;
}

// The QPointer reads as null if the central widget was already destroyed elsewhere, and deleting
// null does nothing.
GameScene::~GameScene() {
    // A tab owns the central widget while the editor lives; the editor takes it down with itself.
    QPointer<QWidget> page = ui->centralwidget;
    delete page.data();
    delete ui;
}

QWidget* GameScene::getWidget() const {
    return ui->centralwidget;
}

void GameScene::initTree() {
    model = new QStandardItemModel(this);
    model->appendRow(sceneItem());
    ui->treeView->setModel(model);
    connectEdits();
}

void GameScene::newScene(const QString& path, int width, int height) {
    scenePath = path;
    restoreDivider();
    QDomDocument fresh = scenefile::newScene(width, height);
    // Made exclusively: a file that came to be there meanwhile (or a link someone put there) is never written over.
    bool existed = false;
    QString why;
    // A failed exclusive create with existed set, on a regular non-link file, means another file
    // now sits at that path.
    if (!scenefile::create(scenePath, projectRoot, fresh, &why, &existed)) {
        if (existed && QFileInfo(scenePath).isFile() && !QFileInfo(scenePath).isSymLink()) {
            openScene(path);  // someone else's new scene: opened as it is
            return;
        }
        logError(QStringLiteral("Cannot save the scene file ") + scenePath +
                 (why.isEmpty() ? QString() : QStringLiteral("（") + why + QStringLiteral("）")));
        // The fresh document is still shown in memory, but with sceneText empty it is not known to
        // match any file.
        sceneText.clear();
    } else {
        diskBytes = scenefile::toBytes(fresh);
        sceneText.set(diskBytes);
    }
    sceneSize = QSize(width, height);
    document = fresh;
    loadFailed = false;
    foreignEncoding.clear();
    auto* preview = new BorderImage(ui->scrollAreaWidgetContents);
    preview->show();
    // The scene element is the only record a new scene gets.
    SceneElementRef record{preview, scenefile::sceneElement(document)};
    elementIndex.insert(scenefile::kSceneName, record);
    updatePreview(record);
    followSceneFile();
    reselect();
}

void GameScene::openScene(const QString& path) {
    scenePath = path;
    restoreDivider();
    loadScene(true);
}

void GameScene::saveScene(const QDomElement& changed) {
    // Only opening a scene creates its file: one removed on disk while it was open is not written back by an edit.
    if (!QFileInfo::exists(scenePath)) {
        logError(QStringLiteral("警告：场景文件 %1 已不在磁盘上，修改未写入").arg(scenePath));
        sceneText.clear();
        return;
    }
    writeScene(changed);
}

void GameScene::loadScene(bool createPreviews) {
    QString error;
    QDomDocument read;
    QByteArray bytes;
    const bool loaded =
        scenefile::load(scenePath, projectRoot, read, &error, &bytes, nullptr, scenefile::BadBytes::Replaced);
    // Taken from load whether or not it parsed, and followSceneFile runs before the failure check,
    // so both also apply to a file that did not parse.
    diskBytes = bytes;
    followSceneFile();
    if (!loaded) {
        logError(error + QStringLiteral(" (") + scenePath + QStringLiteral(")"));
        loadFailed = true;
        sceneText.clear();
        return;
    }
    const QString foreign = scenefile::foreignEncoding(bytes);
    if (foreign.isEmpty())
        sceneText.set(bytes);
    else
        sceneText.clear();  // read with replacements: never written
    // Logged only when the foreign encoding differs from the last load's, so rereading the same
    // non-UTF-8 file adds no second line.
    if (foreign != foreignEncoding && !foreign.isEmpty()) {
        // Shown, never written: a rewrite would turn the whole file into UTF-8. Said once, here.
        lastRefusal = QStringLiteral("场景文件不是 UTF-8 文本（%1），编辑器只显示它，不写入").arg(foreign);
        logError(lastRefusal + QStringLiteral("：") + scenePath);
    }
    foreignEncoding = foreign;
    document = read;
    loadFailed = false;
    // The new tree is built into a separate model while the old one is still shown, so collect
    // below can read the old expansion state.
    auto* fresh = new QStandardItemModel(this);
    // A reload without new previews keeps generatedNames, so nameless nodes get their earlier
    // names back in document order; namelessSeen restarts for every load.
    if (createPreviews) generatedNames.clear();
    namelessSeen = 0;
    holdRestack = true;
    buildTree(document.documentElement(), scenefile::kSceneName, fresh->invisibleRootItem(), createPreviews);
    holdRestack = false;
    restackPreviews();
    dropGoneRefusals();
    // The rows the designer expanded stay expanded, and the view where it was, so no row moves under the pointer.
    QStringList expanded;
    std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (ui->treeView->isExpanded(index)) expanded << getTreeViewPath(index);
            collect(index);
        }
    };
    collect(QModelIndex());
    const int scrolled = ui->treeView->verticalScrollBar()->value();
    QItemSelectionModel* oldSelection = ui->treeView->selectionModel();
    ui->treeView->setModel(fresh);
    // setModel gives the view a new selection model without deleting the old one, so it is deleted
    // here, and the old model only after the view has let go of it.
    delete oldSelection;
    delete model;
    model = fresh;
    ui->treeView->expand(model->index(0, 0));
    for (const QString& path : qAsConst(expanded)) ui->treeView->expand(indexOfPath(path));
    reselect();
    // reselect has just rebuilt currentIndex from currentPath against the new model.
    if (currentIndex.isValid()) ui->treeView->setCurrentIndex(currentIndex);
    ui->treeView->verticalScrollBar()->setValue(scrolled);
}

void GameScene::buildTree(QDomElement element, const QString& path, QStandardItem* parentItem, bool createPreviews) {
    // Elements with another tag get no row or path segment; their children are walked with the
    // same path and parent row.
    if (element.tagName() != scenefile::kElementTag) {
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            buildTree(child, path, parentItem, createPreviews);
        return;
    }
    const QString type = element.attribute(QStringLiteral("type"));
    if (type == scenefile::kSceneType) {
        // The scene record keeps its existing preview unless new ones are being made; only its
        // element is rebound.
        SceneElementRef record = elementIndex.value(path);
        if (createPreviews) {
            record.preview = new BorderImage(ui->scrollAreaWidgetContents);
            record.preview->show();
        }
        record.element = element;
        elementIndex.insert(path, record);
        QStandardItem* item = sceneItem();
        parentItem->appendRow(item);
        if (!usedNames.contains(scenefile::kSceneName)) usedNames << scenefile::kSceneName;
        updatePreview(record);
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            buildTree(child, path, item, createPreviews);
        return;
    }
    QString name = element.attribute(QStringLiteral("name"));
    const bool known = previewKinds().contains(type);
    if (!createPreviews) {
        // The n-th nameless known element takes the n-th generated name; past the list's end
        // value() gives an empty name, so the element stays unindexed.
        if (name.isEmpty() && known) name = generatedNames.value(namelessSeen++);
        if (!name.isEmpty()) {
            // For a path not yet indexed, value() gives a record with a null preview, so the
            // element is indexed without one.
            SceneElementRef record = elementIndex.value(path + '/' + name);
            record.element = element;
            elementIndex.insert(path + '/' + name, record);
        }
    } else if (known) {
        // Every known element, named or not, moves its kind's counter to one past the value read
        // here.
        const int counter = nameCounters.value(type, 0);
        if (name.isEmpty()) {
            name = uniqueNodeName(type);
            generatedNames << name;
        }
        SceneElementRef record{makePreview(type), element};
        nameCounters.insert(type, counter + 1);
        elementIndex.insert(path + '/' + name, record);
        updatePreview(record);
    } else if (!name.isEmpty()) {
        // Drawn by nothing, yet selectable and editable.
        elementIndex.insert(path + '/' + name, SceneElementRef{nullptr, element});
    }
    // A nameless element of an unknown type still gets a row with empty text, and its children's
    // paths then hold an empty segment.
    if (!name.isEmpty() && !usedNames.contains(name)) usedNames << name;
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    parentItem->appendRow(item);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        buildTree(child, path + '/' + name, item, createPreviews);
}

// Both widget kinds are parented to the canvas contents, so they go with that widget.
QWidget* GameScene::makePreview(const QString& kind) {
    QWidget* preview = kind == QLatin1String("Label")
                           ? static_cast<QWidget*>(new LabelPreview(ui->scrollAreaWidgetContents))
                           : new BorderImage(ui->scrollAreaWidgetContents);
    preview->show();
    return preview;
}

// Joins row texts from the top row down: a row "b" under "a" under the scene row gives the scene's
// name + "/a/b".
QString GameScene::getTreeViewPath(const QModelIndex& index) {
    const QString text = index.data().toString();
    if (index.parent().isValid()) return getTreeViewPath(index.parent()) + '/' + text;
    return text;
}

// Each segment matches the first child row with that exact text, so among duplicate sibling names
// the first wins; any unmatched segment yields an invalid index.
QModelIndex GameScene::indexOfPath(const QString& path) const {
    const QStringList parts = path.split('/');
    QModelIndex index;
    for (const QString& part : parts) {
        QModelIndex found;
        for (int row = 0; row < model->rowCount(index); ++row) {
            const QModelIndex child = model->index(row, 0, index);
            if (child.data().toString() == part) {
                found = child;
                break;
            }
        }
        if (!found.isValid()) return QModelIndex();
        index = found;
    }
    return index;
}

void GameScene::reselect() {
    // The selection follows its path into the re-read document, so no edit lands in a detached element.
    if (!elementIndex.contains(currentPath) || elementIndex.value(currentPath).element.ownerDocument() != document)
        currentPath = scenefile::kSceneName;
    const SceneElementRef record = elementIndex.value(currentPath);
    currentElement = record.element;
    currentPreview = record.preview;
    currentIndex = indexOfPath(currentPath);
}

bool GameScene::selectPath(const QString& path) {
    const QModelIndex index = indexOfPath(path);
    // With no row for the path the current selection is left as it was.
    if (!index.isValid()) return false;
    ui->treeView->setCurrentIndex(index);
    onClicked(index);
    return true;
}

void GameScene::onClicked(const QModelIndex& index) {
    // The canvas is scrolled to its middle on every selection.
    on_pushButton_clicked();
    currentIndex = index;
    // An invalid index, such as a click below the last row, selects the scene element but leaves
    // the selection frame where it was.
    if (index.row() == -1) {
        currentPath = scenefile::kSceneName;
        currentElement = elementIndex.value(currentPath).element;
        currentPreview = elementIndex.value(currentPath).preview;
    } else {
        const QString path = getTreeViewPath(index);
        // An empty path leaves the current element as it was.
        if (!path.isEmpty()) {
            currentPath = path;
            currentElement = elementIndex.value(path).element;
            currentPreview = elementIndex.value(path).preview;
            showSelectionFrame();
        }
    }
    hidePropertyRows();
    showProperties();
}

void GameScene::showSelectionFrame() {
    if (!currentPreview) {
        selectionFrame->hide();
        return;
    }
    const QRect box = currentPreview->geometry();
    // The frame starts 2 pixels above and left of the preview and is 5 wider and 4 taller than it.
    selectionFrame->setGeometry(box.x() - 2, box.y() - 2, box.width() + 5, box.height() + 4);
    selectionFrame->setStyleSheet(QStringLiteral("QLabel {border: 2px solid red;background-color: transparent;}"));
    selectionFrame->raise();
    selectionFrame->show();
}

void GameScene::on_pushButton_clicked() {
    const int middle = ui->scrollAreaWidgetContents->width() / 2;
    ui->scrollArea->horizontalScrollBar()->setValue(middle);
    ui->scrollArea->verticalScrollBar()->setValue(middle);
}

QString GameScene::uniqueNodeName(const QString& kind) {
    const QString prefix = scenefile::namePrefix(kind);
    // The counter advances on every try, including taken names: with the counter at 0 and the bare
    // prefix taken, the tries are the prefix and then prefix + "1". The name returned is added to
    // usedNames.
    for (;;) {
        const int n = nameCounters.value(kind, 0);
        QString name = prefix;
        if (n > 0) name += QString::number(n);
        nameCounters.insert(kind, n + 1);
        if (!usedNames.contains(name)) {
            usedNames << name;
            return name;
        }
    }
}

void GameScene::updateChildPreviews(const QString& path) {
    const QDomElement element = elementIndex.value(path).element;
    // Only direct children with the element tag are visited; elements inside other wrapper tags
    // are not reached.
    for (QDomElement child = element.firstChildElement(scenefile::kElementTag); !child.isNull();
         child = child.nextSiblingElement(scenefile::kElementTag)) {
        const QString childPath = path + '/' + child.attribute(QStringLiteral("name"));
        // Children with no record under their path, such as nameless ones, are skipped together
        // with their subtrees.
        if (!elementIndex.contains(childPath)) continue;
        SceneElementRef record = elementIndex.value(childPath);
        updatePreview(record);
        updateChildPreviews(childPath);
    }
}
