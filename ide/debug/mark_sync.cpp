/*
 * Translates breakpoint and bookmark lines between three texts of a script: the editor's, the disk
 * text the mark files describe, and the text a running game started with. Each translation builds
 * a LineMap between two of these texts and follows forward or backward; an unmatched line gives 0.
 * Editor toggles reach the files through breakpointsToggled and bookmarkToggled, and saves reach
 * them through scriptWritten. The game's breakpoint text goes from filesChanged or refresh through
 * compose to send.
 */
#include "ide/debug/mark_sync.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include "ide/debug/debug_mark_files.h"
#include "ide/debug/line_map.h"

namespace {

// Joins line numbers with commas, for example {3, 7} gives "3,7"; an empty list gives an empty
// string.
QString joined(const QVector<int>& lines) {
    QStringList numbers;
    for (int line : lines) numbers << QString::number(line);
    return numbers.join(QLatin1Char(','));
}

}  // namespace

MarkSync::MarkSync(DebugMarkFiles& files, QObject* parent) : QObject(parent), files(files) {}

void MarkSync::breakpointsToggled(const QString& tabPath, const QString& text, const QVector<int>& lines) {
    QString disk;
    // Without a disk reader, with an unreadable file, or when the texts are equal, the editor's
    // lines already are the disk's lines.
    if (!diskText || !diskText(tabPath, disk) || disk == text) {
        files.debugChange(tabPath, lines);
        return;
    }
    const LineMap map(disk, text);
    QVector<int> saved;
    QSet<int> savedLines;
    // A breakpoint whose line the edits changed or removed stays until a save drops it.
    for (int line : DebugMarkFiles::storedLines(files.debugJson, files.fileKey(tabPath)))
        if (map.forward(line) == 0) {
            saved << line;
            savedLines.insert(line);
        }
    for (int line : lines) {
        const int diskLine = map.backward(line);
        if (diskLine > 0 && !savedLines.contains(diskLine)) {
            saved << diskLine;
            savedLines.insert(diskLine);
        }
    }
    files.debugChange(tabPath, saved);
}

void MarkSync::bookmarkToggled(const QString& tabPath, const QString& text, int line, bool set) {
    QString disk;
    // The editor line is mapped back to the disk text unless the two texts are equal or the disk
    // cannot be read.
    const int diskLine =
        diskText && diskText(tabPath, disk) && disk != text ? LineMap(disk, text).backward(line) : line;
    // A bookmark on a line the disk text lacks is not recorded.
    if (diskLine > 0) files.bookMarkChange(tabPath, diskLine, set);
}

void MarkSync::scriptWritten(const QString& tabPath, const QString& oldText, const QString& text,
                             const QVector<int>& breakpoints, const QVector<int>& bookmarks) {
    // Only the first save during a run records the text the file held before it, so later saves
    // still map against what the game runs.
    if (!runTexts.contains(tabPath) && gameRunning && gameRunning()) runTexts.insert(tabPath, oldText);
    // Bookmarks keep their place in the walk as their lines move with the text.
    const LineMap map(oldText, text);
    QVector<int> from, to;
    const QSet<int> shown(bookmarks.begin(), bookmarks.end());
    QSet<int> kept;
    for (int line : files.bookmarkLines(files.fileKey(tabPath))) {
        int moved = map.forward(line);
        if (!shown.contains(moved)) moved = 0;
        if (moved > 0) kept.insert(moved);
        if (moved == line) continue;
        from << line;
        to << moved;
    }
    if (!from.isEmpty()) files.bookMarksMoved(tabPath, from, to);
    // Editor bookmarks that no stored bookmark moved onto are added.
    for (int line : bookmarks)
        if (!kept.contains(line)) files.bookMarkChange(tabPath, line, true);
    // With unchanged breakpoints the files are not touched, but the game's lines may still shift
    // because the run text now differs from disk.
    if (DebugMarkFiles::storedLines(files.debugJson, files.fileKey(tabPath)) != breakpoints)
        files.debugChange(tabPath, breakpoints);
    else
        refresh();
}

void MarkSync::gameStarting() {
    runTexts.clear();
    reported.clear();
    // Sent even if equal to the last text, since a new game has read nothing yet.
    send(compose(), true);
}

bool MarkSync::runText(const QString& tabPath, QString& text) const {
    const auto it = runTexts.constFind(tabPath);
    if (it != runTexts.constEnd()) {
        text = it.value();
        return true;
    }
    return diskText && diskText(tabPath, text);
}

int MarkSync::editorLine(const QString& tabPath, const QString& text, int runLine) {
    QString run;
    if (runLine <= 0 || !runText(tabPath, run) || run == text) return runLine;
    const int line = LineMap(run, text).forward(runLine);
    return line > 0 ? line : runLine;
}

void MarkSync::filesChanged(const QByteArray& text) {
    fileText = text;
    // No breakpoints at all (all deleted): nothing to compose.
    send(text.isEmpty() ? text : compose(), true);
}

void MarkSync::refresh() {
    send(compose(), false);
}

void MarkSync::send(const QByteArray& text, bool always) {
    // Only refresh skips a text equal to the last one sent.
    if (!always && text == sent) return;
    sent = text;
    emit breakpointText(text);
}

QByteArray MarkSync::compose() {
    // Checked first: without a game the editors' texts are not read at all.
    if (fileText.isEmpty() || !openScripts || !gameRunning || !gameRunning()) return fileText;
    struct Script {
        OpenScript open;
        QString run, text;
    };
    QVector<Script> scripts;
    bool differs = false;
    QSet<QString> openPaths;
    for (const OpenScript& open : openScripts()) {
        openPaths.insert(open.tabPath);
        // A tab with no breakpoints and no stored entry has nothing to contribute.
        if (open.breakpoints.isEmpty() && !files.debugJson.contains(files.fileKey(open.tabPath))) continue;
        Script script{open, QString(), open.text ? open.text() : QString()};
        if (!runText(open.tabPath, script.run)) continue;
        differs = differs || script.run != script.text;
        scripts << script;
    }
    QVector<QString> savedSince;  // closed files saved while the game runs
    for (auto it = runTexts.constBegin(); it != runTexts.constEnd(); ++it)
        if (!openPaths.contains(it.key())) savedSince << it.key();
    // When every open text matches the run text and no closed file was saved, the files' text is
    // already correct for the game.
    if (!differs && savedSince.isEmpty()) return fileText;

    // Starts from the stored entries, so files without an open tab keep theirs.
    QJsonObject object = files.debugJson;
    for (const Script& script : scripts) {
        const QString key = files.fileKey(script.open.tabPath);
        if (script.run == script.text) {
            object.insert(key, joined(script.open.breakpoints));
            continue;
        }
        const LineMap map(script.run, script.text);
        QVector<int> lines;
        for (int line : script.open.breakpoints) {
            // A breakpoint with no run line raises one notice per key and line; reported is
            // cleared only when a game starts.
            const int runLine = map.backward(line);
            if (runLine > 0) {
                lines << runLine;
                continue;
            }
            const QString mark = key + QLatin1Char(',') + QString::number(line);
            if (reported.contains(mark)) continue;
            reported.insert(mark);
            emit notice(QStringLiteral("警告：%1 第 %2 行的断点在运行中的游戏代码里没有对应的行，下次运行时生效")
                            .arg(key)
                            .arg(line));
        }
        object.insert(key, joined(lines));
    }
    for (const QString& tabPath : savedSince) {
        QString disk;
        if (!diskText || !diskText(tabPath, disk)) continue;
        const QString key = files.fileKey(tabPath);
        // For closed files the stored lines describe the new disk text and are mapped back to the
        // text the game started with.
        const LineMap map(runTexts.value(tabPath), disk);
        QVector<int> lines;
        for (int line : DebugMarkFiles::storedLines(files.debugJson, key))
            if (map.backward(line) > 0) lines << map.backward(line);
        object.insert(key, joined(lines));
    }
    return DebugMarkFiles::fileBytes(object);
}
