#pragma once
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <functional>
#include <memory>

#include "formats/project/script_text.h"
#include "ide/editor/CodeHighLighter.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/VantixMgr.h"
#include "ide/editor/script_file.h"
#include "ide/projects/disk_poll.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;
class ProjectRoot;
class ProjectSession;

// The scene editor a scene tab hosts. Scene editors live in their own room; the window makes them for the tabs.
class SceneTabEditor {
public:
    // Also deletes page(), wherever the tab has put it.
    virtual ~SceneTabEditor() = default;
    virtual QWidget* page() const = 0;
    // Opens the scene file, or starts a new scene there when no file exists yet; root is the project folder as
    // opened with the project, which every read and write of the file goes through.
    virtual void open(const QString& file, const ProjectRoot& root) = 0;
    // The tab is in front: the editor lays out its preview.
    virtual void shown() = 0;
    // Ends a field edit in progress, saving its value with its checks; false when the value was refused (the editor
    // says why).
    virtual bool endFieldEdit() = 0;
    // The value still refused, naming its node and field and why; empty when none is.
    virtual QString refusedValue() const = 0;
    // Shows the refused value: its node selected and its field, with the note, given the focus.
    virtual void showRefusedValue() = 0;
};
using SceneEditorFactory = std::function<std::unique_ptr<SceneTabEditor>()>;

// One editor tab, kept index for index with the tabs of codeTabWidget. Readers test isEditor before they use the
// editor's pointers.
struct TabInfo {
    bool isEditor = false;
    MycodeEdit* editor = nullptr;
    QLabel* pathLabel = nullptr;
    QString path;  // tab path: project folder name + "/" + path inside the project folder
    QWidget* findBar = nullptr;
    QLineEdit* findEdit = nullptr;
    QWidget* page = nullptr;          // the tab's page; deleted when the tab closes
    SceneTabEditor* scene = nullptr;  // the scene editor of a scene tab; deleted with the tab
    // The file whose text the editor holds: the tab's own file, or the file 打开文件 loaded into it. Saving and the
    // watch for outside changes use it, so a tab never overwrites its own file with another file's text.
    QString shownFile;
    // shownFile as the tab last read or wrote it. Only the user's edits make the editor's text differ from loadedText:
    // that, and nothing on disk, is what "modified" means.
    QString loadedText;
    scripttext::Encoding encoding = scripttext::Encoding::Utf8;
    bool byteOrderMark = false;
    bool crlf = false;
    // Why the tab may not be saved (a NUL byte, bytes of no known encoding, a link out of the project); empty when it
    // may.
    QString readOnly;
    // Where the tab's file points when it is a link to a file outside the project: shown, never written.
    QString linkTarget;
    scriptfile::DiskState disk;
    // What happened to shownFile outside the IDE that the tab has not taken in: it changed while the tab held edits
    // (the next write asks which text to keep), or it was removed (only an explicit save writes it again).
    enum class Outside { None, Changed, Removed };
    Outside outside = Outside::None;
    // Since when reads have found other bytes behind the stamp the tab last saw (see EditorTabs::readMayBeCut).
    QElapsedTimer otherBytesSameStamp;
};

// The tabs of the centre area: script tabs with their files, scene tabs and image tabs of the open project.
class EditorTabs : public QObject {
    Q_OBJECT

public:
    // window: parent of the tab widget, of the boxes, and the widget whose title names the file in front.
    // sceneEditors makes the editor of each scene tab.
    EditorTabs(ProjectSession& session, QWidget* window, SceneEditorFactory sceneEditors);
    ~EditorTabs() override;

    QTabWidget* const codeTabWidget;
    QVector<TabInfo> tabList;
    // Editor that loading and saving act on; the never-shown start-up editor while no script tab is in front.
    MycodeEdit* currentEdit = nullptr;
    CodeHighLighter* highlighter = nullptr;
    QString savePath;     // the file of the script in front
    QString currentFile;  // its name, shown as the window title

    // Brings the tab of the path to the front; false when none is open.
    bool selectOpenTab(const QString& tabPath);
    void openFileTab(const QString& tabPath);
    void openSceneTab(const QString& tabPath);
    void openImageTab(const QString& tabPath);
    int tabIndexOf(const MycodeEdit* editor) const;
    // The editor of the tab in front; null when that tab is not a script tab.
    MycodeEdit* frontEditor() const;

    // The find bar of the script tab in front: shown with the selection as its text and its hits marked, or hidden
    // with the marks cleared. Nothing happens while no script tab is in front.
    void showFindBar();
    void hideFindBar();
    bool findBarShown() const;

    // True when the user's edits made the editor's text differ from the file's text as the tab read or wrote it.
    bool fileIsChange(MycodeEdit* codeEdit, const QString& fileName);
    bool isModified(int index) const;
    // Marks the title of the tab in front with " * " while it holds unsaved edits.
    void updateModifiedMark();
    // The same for the script tab at index.
    void updateModifiedMark(int index);
    void currentChanged(int index);
    void clicked(int index);
    // Closes one tab; a script tab with unsaved edits and a scene tab holding a refused value ask first.
    void closeTab(int index);

    // Loads a file's text into currentEdit; false (after loadFailed) when it cannot be read.
    bool loadJsFile(const QString& path);
    // 打开文件: loads the file's text into the script in front, whose tab then shows that file. Unsaved edits there are
    // offered first (save, discard or keep the tab as it is); false when nothing was loaded.
    bool openFile(const QString& path);
    // Writes currentEdit's text to path; false (after a box) when the write failed.
    bool saveJsFile(const QString& path);
    // Saves the script in front to the file it shows.
    bool saveFrontTab();
    // Saves, without asking, every script tab with unsaved edits whose file lies in the project folder, as Run, Debug
    // and the exports do before they read the scripts; the saved tabs lose their " * ". A file opened from elsewhere
    // is written only by the user's own save. A file changed outside the IDE is written only when the user
    // answers to keep the editor's text, a removed one not at all. Each file that could not be written goes to
    // failed and the others are still saved. False when any failed or a question was cancelled.
    // Field edits in progress in scene tabs are ended first (endSceneEdits): a refused value fails it.
    bool saveScriptTabs(const std::function<void(const QString& file)>& failed);
    // Ends the field edits in progress in every scene tab, saving their values. A scene whose value was refused goes
    // to refused (its editor's note says why) and the first such is brought to the front with the field; false then.
    bool endSceneEdits(const std::function<void(const QString& file)>& refused = {});
    // The same for the scene tab at index alone (its own save); true for any other tab.
    bool endSceneEdit(int index, const std::function<void(const QString& file)>& refused = {});
    // Asks once when script tabs hold unsaved edits or scene tabs a refused value (named in the question, its scene
    // and field brought to the front): Yes saves the scripts, No saves none; a refused value cannot be saved and is
    // dropped with what closes. With refused values alone the question is whether to close. False when a question was
    // cancelled or a save failed: the caller then keeps everything open.
    bool saveModifiedTabs();
    // Removes every tab without asking.
    void closeAll();
    // Takes in what changed on disk: a tab without edits reads its changed file again, one with edits is marked to
    // ask before its next write, one whose file went says so. The watcher runs it; writes run it first.
    void takeDiskChanges();
    // The tab paths whose files are on disk now.
    QStringList tabsOnDisk() const;
    // Closes, without asking, the tabs among those whose files are gone: the tree deleted them.
    void closeTabsRemoved(const QStringList& onDiskBefore);
    // A new highlighter on currentEdit's document, colouring it in one pass; the old one's colours go with it.
    void replaceHighlighter();
    // A file or folder of the project moved: tabs at or below the old tab path take the new one, so a save writes the
    // file where it now is.
    void moveTabs(const QString& oldTabPath, const QString& newTabPath);

signals:
    // A script tab's editor was made; the window connects its own slots before the file is loaded.
    void editorCreated(MycodeEdit* editor);
    // A file could not be opened; text is the message for the user.
    void loadFailed(const QString& text);
    // A line for the output panel about a file just loaded.
    void notice(const QString& line);
    // A file's text is about to replace an editor's.
    void aboutToLoad();
    // A file was loaded or saved.
    void fileUsed(const QString& path);
    // A file's text was loaded into an editor.
    void scriptLoaded(MycodeEdit* editor, const QString& path);
    // An editor's text was written to path, which held oldText before.
    void scriptWritten(MycodeEdit* editor, const QString& path, const QString& oldText);

private:
    // What a write of tab index should do about an outside change: write, skip it (the tab took the disk's text, or
    // the file was removed and the write was not asked for), or stop everything (the question was cancelled).
    enum class Resolution { Write, Skip, Cancel };
    Resolution resolveOutside(int index, bool explicitSave);
    // Reads tab index's file for the tab to take in after the user chose the disk's text; false (with a line) when it
    // cannot be read or the read may be cut (readMayBeCut).
    bool readChosen(int index, scriptfile::Script& script);
    // True when script, just read from tab index's file, holds other bytes than the tab last saw behind the same size
    // and time on a file system that sends no change notices: such a file system (sshfs, NFS) shows a cached stamp for
    // seconds after another machine wrote the file and may cut a read at the old size. Past the longest such cache
    // time the stamp is the file's own (a copy that kept size and time) and the read is whole.
    bool readMayBeCut(int index, const scriptfile::Script& script);
    // Writes the editor's text of tab index beside its file, in the file's form, so that both texts stay; the new
    // file's path, or empty (with a line) when it could not be written.
    QString writeBeside(int index);
    void takeDiskChanges(int index);
    // Shows the script in tab index (or in currentEdit when index is -1) and records how it was read.
    void applyScript(int index, const scriptfile::Script& script, const QString& path);
    // A tab without edits takes its file's new text, keeping the cursor and the view where they were.
    void reload(int index, const scriptfile::Script& script);
    void updatePathLabel(int index);
    // Watches the files the script tabs show and their folders.
    void watchFiles();
    void removeTab(int index);
    QString tooLargeLine(const QString& path, qint64 size) const;
    // Reads path and shows it in currentEdit; with offerEdits, unsaved edits there are offered first.
    bool loadScript(const QString& path, bool offerEdits);
    void removeTabPage(const TabInfo& tab);
    // Deletes the script editors of tabs about to close, before the tabs go: a tab switch would otherwise move the
    // highlighter off a closing document, and detaching clears and lays out the whole document that is going away.
    void deleteEditors(const QVector<TabInfo>& closing);
    bool saveTab(int index);
    // Ends the field edit of the scene tab at index; false, with the file to refused, when a value stays refused.
    bool endSceneTabEdit(int index, const std::function<void(const QString& file)>& refused);
    // Brings the scene tab at index to the front with its refused value's field.
    void showRefusedValue(int index);
    // Writes the editor's text to path and records it as the file's text in every tab that shows the file; false,
    // with nothing said, when the write failed.
    bool writeScript(MycodeEdit* editor, const QString& path);

    ProjectSession& session;
    QWidget* window;
    SceneEditorFactory sceneEditors;
    MycodeEdit* startupEdit;  // owned here
    QFileSystemWatcher watcher;
    QTimer diskTimer;  // gathers the watcher's signals of one outside write into one look at the disk
    DiskPoll poll;     // where a tab's file system sends no change notices
};
