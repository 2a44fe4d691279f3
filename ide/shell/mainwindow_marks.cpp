// The editors' breakpoints and bookmarks, the project's mark files and the running game's breakpoints.
#include <QFileInfo>

#include "formats/project/script_text.h"
#include "ide/debug/breakpoint_block.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/mark_sync.h"
#include "ide/debug/run_control.h"
#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"

namespace {

// Returns true only when the path is the editor's own file in the session. It compares the paths
// as written first, then the canonical paths. An editor with no session path never matches, and
// since canonicalFilePath is empty for a file that does not exist, two missing files never match.
bool isOwnFile(const ProjectSession& session, const MycodeEdit* editor, const QString& path) {
    const QString own = session.filePath(editor->fileName);
    if (own.isEmpty()) return false;
    if (own == path) return true;
    const QString canonical = QFileInfo(own).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(path).canonicalFilePath();
}

}  // namespace

void MainWindow::connectMarks() {
    // For each open editor tab this reports its name, its breakpoint lines and a getter for its
    // text. The getter reads the editor when it is called, not now, so the editor must still exist
    // at that point.
    markSync->openScripts = [this] {
        QVector<OpenScript> scripts;
        if (!tabs) return scripts;  // the window is closing
        for (const TabInfo& tab : tabs->tabList) {
            if (!tab.isEditor || !tab.editor) continue;
            const MycodeEdit* editor = tab.editor;
            scripts.push_back(
                {editor->fileName, editor->debugLines.toVector(), [editor] { return editor->getText(); }});
        }
        return scripts;
    };
    markSync->gameRunning = [this] { return runControl->isGameRunning(); };
    // Returns false when the session has no path for the tab or when the read fails. UTF-8 is only
    // the starting encoding handed to the read.
    markSync->diskText = [this](const QString& tabPath, QString& text) {
        const QString path = projectSession->filePath(tabPath);
        scripttext::Encoding encoding = scripttext::Encoding::Utf8;
        return !path.isEmpty() && scripttext::read(path, text, encoding);
    };
    // Mark-file changes feed markSync; markSync then writes breakpoint text to the breakpoint
    // block, sends notices to the log and hears when the game starts.
    connect(debugMarks.get(), &DebugMarkFiles::breakpointsChanged, markSync.get(), &MarkSync::filesChanged);
    connect(markSync.get(), &MarkSync::breakpointText, breakpointBlock.get(), &BreakpointBlock::write);
    connect(markSync.get(), &MarkSync::notice, this, &MainWindow::logInfo);
    connect(runControl.get(), &RunControl::gameStarting, markSync.get(), &MarkSync::gameStarting);
    // A script loaded from its own file shows the marks its saved text has; edits thrown away leave nothing behind.
    connect(tabs.get(), &EditorTabs::scriptLoaded, this, [this](MycodeEdit* editor, const QString& path) {
        if (!isOwnFile(*projectSession, editor, path)) return;
        const DebugMarkFiles::FileMarks saved =
            DebugMarkFiles::savedMarks(projectSession->location(), editor->fileName);
        // Both lists are cleared before loading so marks from the editor's earlier text are not
        // mixed with the saved ones.
        editor->debugLines.clear();
        editor->bookMarkLines.clear();
        editor->loadDebugFlags(saved.breakpoints);
        editor->loadBookMarks(saved.bookmarks);
        editor->lineNumberArea->update();
        markSync->refresh();
    });
    connect(tabs.get(), &EditorTabs::scriptWritten, this,
            [this](MycodeEdit* editor, const QString& path, const QString& oldText) {
                // Only a write to the editor's own file is passed on, together with the text
                // before the write, the text now in the editor and its breakpoint and bookmark
                // lines.
                if (!isOwnFile(*projectSession, editor, path)) return;
                markSync->scriptWritten(editor->fileName, oldText, editor->getText(), editor->debugLines.toVector(),
                                        editor->bookMarkLines.toVector());
            });
}
