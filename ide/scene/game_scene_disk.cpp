// The scene file on disk: followed while the editor is open, reread when it changes outside the IDE, and written
// in its own form with only the editor's change.
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "formats/project/bounded_file.h"
#include "ide/projects/disk_poll.h"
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
        // Where the file system sends no change notices (a network share), the scene looks itself; it goes with the
        // watcher.
        new DiskPoll(
            *sceneWatcher, [this] { sceneSettle->start(); }, sceneWatcher);
    }
    // The folder too: a file replaced by a rename (git, most editors) leaves the file's own watch.
    const QString folder = QFileInfo(scenePath).absolutePath();
    if (QFileInfo(folder).isDir() && !sceneWatcher->directories().contains(folder)) sceneWatcher->addPath(folder);
    if (QFileInfo(scenePath).isFile() && !sceneWatcher->files().contains(scenePath)) sceneWatcher->addPath(scenePath);
}

void GameScene::takeDiskChange(bool showPanel) {
    if (scenePath.isEmpty()) return;
    followSceneFile();
    QByteArray bytes;
    if (!scenefile::read(scenePath, projectRoot, bytes)) {
        // Gone (a pull removed it, say): said once; edits are refused until it is back, nothing writes it again.
        if (!sceneGone) logError(QStringLiteral("警告：场景文件 %1 已不在磁盘上，修改未写入").arg(scenePath));
        sceneGone = true;
        return;
    }
    const bool cameBack = sceneGone;
    sceneGone = false;
    if (bytes == diskBytes && !cameBack) return;
    QDomDocument parsed;
    if (!scenefile::parse(bytes, parsed, scenefile::BadBytes::Replaced)) {
        // Edits stay refused until the file reads again; nothing writes over it.
        diskBytes = bytes;
        sceneText.clear();
        loadFailed = true;
        logError(QStringLiteral("错误：场景文件 %1 已在 IDE 之外修改，但无法读取（%2），修改未写入")
                     .arg(scenePath, scenefile::xmlProblem(bytes)));
        return;
    }
    for (const SceneElementRef& record : qAsConst(elementIndex)) delete record.preview;
    elementIndex.clear();
    currentPreview = nullptr;
    generatedNames.clear();
    nameCounters.clear();
    usedNames = QStringList{scenefile::kSceneName};
    const QString selected = currentPath;
    loadScene(true);
    logError(QStringLiteral("场景文件 %1 已在 IDE 之外修改，已重新读入").arg(scenePath));
    if (currentPath != selected) {
        // The selected node is no longer in the file: a value being typed for it has nowhere to go.
        QLineEdit* edited = endingEdit;
        for (QLineEdit* editor : qAsConst(typing))
            if (editor->hasFocus()) edited = editor;
        typing.clear();
        hidePropertyRows();
        refillPanel();
        if (edited) {
            fieldNote->setText(QStringLiteral("%1 已不在场景文件中（在 IDE 之外修改），输入的 %2 未保存")
                                   .arg(selected.section('/', -1), fieldCaptions.value(edited)));
            fieldNote->setProperty("field", QVariant::fromValue<QObject*>(edited));
        }
        panelStale = false;
        return;
    }
    // The panel shows the file as it is now; a field being typed into keeps the designer's text until the edit ends.
    if (showPanel)
        refillPanel();
    else
        panelStale = true;
}

bool GameScene::beginEdit() {
    const QString selected = currentPath;
    takeDiskChange(false);
    if (currentPath != selected) return false;  // the node went with the change on disk; the panel said so
    if (canEdit()) {
        lastRefusal.clear();
        return true;
    }
    if (currentElement.isNull()) return false;
    // The fields show the file as last read; the one whose typed text that undoes says once why it was not written.
    const QString reason =
        sceneGone ? QStringLiteral("未写入：场景文件已不在磁盘上")
        : !loadFailed && !foreignEncoding.isEmpty()
            ? QStringLiteral("场景文件不是 UTF-8 文本（%1），编辑器只显示它，不写入").arg(foreignEncoding)
            : QStringLiteral("未写入：场景文件无法读取（%1），请先修复").arg(scenefile::xmlProblem(diskBytes));
    QHash<QLineEdit*, QString> typed;
    for (auto it = fieldCaptions.cbegin(); it != fieldCaptions.cend(); ++it) typed.insert(it.key(), it.key()->text());
    showProperties();
    QLineEdit* undone = nullptr;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        if (it.key()->text() != it.value()) undone = it.key();
    if (undone)
        showFieldProblem(undone, reason);
    else if (reason != lastRefusal)
        logError(reason + QStringLiteral("：") + scenePath);
    lastRefusal = reason;
    return false;
}

void GameScene::writeScene(const QDomElement& changed) {
    QByteArray bytes;
    QString why;
    const textfile::Written written =
        scenefile::saveInForm(scenePath, projectRoot, document, diskBytes, &bytes, &why, &sceneText, changed);
    if (written == textfile::Written::Failed) {
        logError(QStringLiteral("Cannot save the scene file ") + scenePath +
                 (why.isEmpty() ? QString() : QStringLiteral("（") + why + QStringLiteral("）")));
        return;
    }
    diskBytes = bytes;
    if (!panelStale) return;
    panelStale = false;
    refillPanel();
}
