// The scene file on disk: followed while the editor is open, reread when it changes outside the IDE, and written
// in its own form with only the editor's change.
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QTimer>

#include "formats/project/bounded_file.h"
#include "ide/scene/game_scene.h"
#include "ide/scene/scene_file.h"

void GameScene::followSceneFile() {
    if (!sceneWatcher) {
        sceneWatcher = new QFileSystemWatcher(this);
        sceneSettle = new QTimer(this);
        sceneSettle->setSingleShot(true);
        sceneSettle->setInterval(100);
        connect(sceneWatcher, &QFileSystemWatcher::fileChanged, sceneSettle, QOverload<>::of(&QTimer::start));
        connect(sceneWatcher, &QFileSystemWatcher::directoryChanged, sceneSettle, QOverload<>::of(&QTimer::start));
        connect(sceneSettle, &QTimer::timeout, this, [this] { takeDiskChange(true); });
    }
    // The folder too: a file replaced by a rename (git, most editors) leaves the file's own watch.
    const QString folder = QFileInfo(scenePath).absolutePath();
    if (QFileInfo(folder).isDir() && !sceneWatcher->directories().contains(folder)) sceneWatcher->addPath(folder);
    if (QFileInfo(scenePath).isFile() && !sceneWatcher->files().contains(scenePath)) sceneWatcher->addPath(scenePath);
}

void GameScene::takeDiskChange(bool showPanel) {
    if (scenePath.isEmpty()) return;
    followSceneFile();
    // A file that went is not written back by an edit (saveScene says so); nothing to reread.
    QByteArray bytes;
    if (boundedfile::read(scenePath, bytes) != boundedfile::Read::Ok) return;
    if (bytes == diskBytes) return;
    QDomDocument parsed;
    if (!parsed.setContent(bytes)) {
        // Edits stay refused until the file reads again; nothing writes over it.
        diskBytes = bytes;
        loadFailed = true;
        logError(
            QStringLiteral("错误：场景文件 %1 已在 IDE 之外修改，但无法读取（Cannot read the XML file.），修改未写入")
                .arg(scenePath));
        return;
    }
    for (const SceneElementRef& record : qAsConst(elementIndex)) delete record.preview;
    elementIndex.clear();
    currentPreview = nullptr;
    generatedNames.clear();
    nameCounters.clear();
    usedNames = QStringList{scenefile::kSceneName};
    loadScene(true);
    logError(QStringLiteral("场景文件 %1 已在 IDE 之外修改，已重新读入").arg(scenePath));
    if (showPanel) {
        hidePropertyRows();
        showProperties();
        showSelectionFrame();
    } else {
        panelStale = true;
    }
}

bool GameScene::beginEdit() {
    takeDiskChange(false);
    return canEdit();
}

void GameScene::writeScene() {
    const textfile::Written written = scenefile::saveInForm(scenePath, document, diskBytes);
    if (written == textfile::Written::Failed) {
        logError(QStringLiteral("Cannot save the scene file ") + scenePath);
        return;
    }
    if (written == textfile::Written::Changed)
        diskBytes = textfile::inForm(scenefile::toBytes(document), textfile::formOf(diskBytes));
    if (!panelStale) return;
    panelStale = false;
    hidePropertyRows();
    showProperties();
    showSelectionFrame();
}
