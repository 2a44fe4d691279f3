#pragma once
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <memory>

#include "ide/shell/menus.h"

class AiChatWidget;
class BreakpointBlock;
class CreatPro;
class DebugMarkFiles;
class EditorTabs;
class ExplorerCommands;
class ExportFrontEnd;
class ExportHost;
class MarkSync;
class MycodeEdit;
class ProblemsPanel;
class ProjectSession;
class RunControl;
class RunHost;
class SearchPanel;
class SocketThread;
class UpdateFrontEnd;
struct AndroidReleaseConfig;
struct ExplorerHost;
class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class QSharedMemory;
class QSizeGrip;
class QStackedWidget;
class QStandardItem;
class QTimer;

namespace Ui {
class MainWindow;
}

// True while a corner resize of the main window is under way.
extern bool resizing;

// The main window: the frame, the panels and the wiring between them. The work is done by the subsystems it owns;
// their state is reached through them (session(), editorTabs(), ...).
class MainWindow : public QMainWindow {
    Q_OBJECT

    std::unique_ptr<ProjectSession> projectSession;
    std::unique_ptr<EditorTabs> tabs;
    std::unique_ptr<RunHost> runHost;
    std::unique_ptr<RunControl> runControl;
    std::unique_ptr<DebugMarkFiles> debugMarks;
    std::unique_ptr<BreakpointBlock> breakpointBlock;
    std::unique_ptr<MarkSync> markSync;
    std::unique_ptr<ExportHost> exportHost;
    std::unique_ptr<ExportFrontEnd> exports;
    std::unique_ptr<UpdateFrontEnd> updates;
    std::unique_ptr<ExplorerCommands> explorer;

public:
    // Without `localListener` nothing listens on "trenviosocket": a batch job that shows no window has nobody to
    // show other programs' texts to.
    explicit MainWindow(QWidget* parent = nullptr, bool localListener = true);
    ~MainWindow() override;

    ProjectSession& session() { return *projectSession; }
    ExplorerCommands& explorerCommands() { return *explorer; }
    EditorTabs& editorTabs() { return *tabs; }
    ExportFrontEnd& exportFrontEnd() { return *exports; }
    UpdateFrontEnd& updateFrontEnd() { return *updates; }
    SearchPanel& searchPanel() { return *search; }
    ProblemsPanel& problemsPanel() { return *problems; }
    QPlainTextEdit* outputView() const { return output; }
    const TitleMenus& titleMenus() const { return menus; }
    // Waits for the next problems check after an edit.
    QTimer* lintTimer() const { return problemsTimer; }

    // A batch job (set once by the command line) logs to the console and quits when done.
    bool isBatch() const { return batch; }
    void setBatch(bool on) { batch = on; }
    // A batch job that goes on in the shown window (/run) opens its project as the window does, making the missing
    // "scene" and "resource" folders; the other jobs make nothing in the project.
    void setShowsProject(bool on) { showsProject = on; }
    // Exports build the release configuration: set by the command line or the title bar's configuration box.
    bool isRelease() const { return release; }
    void setRelease(bool on) { release = on; }
    DebugMarkFiles& marks() { return *debugMarks; }

    // The window's own widgets.
    QStackedWidget* centerArea() const { return centerStack; }
    QWidget* welcomeWidget() const { return welcomePage; }
    // The AI panel, made on first use.
    AiChatWidget* aiChat();
    CreatPro* newProjectWindow() const { return creatPro; }
    // The buttons of the bottom panel's header: problems, output, search and clear.
    QPushButton* problemsButton() const { return btProblems; }
    QPushButton* outputButton() const { return btOutput; }
    // Brings the output panel to the front of the bottom panel.
    void showOutputPanel();
    QPushButton* searchButton() const { return btSearch; }
    QPushButton* clearButton() const { return btClear; }
    // The script error messages in the user's language.
    const QMap<QString, QString>& errorMessages() const { return errorMap; }
    // A title-row drag is moving the window.
    bool isDragging() const { return dragging; }
    // The geometry that the maximise button restores; invalid when there is none.
    QRect restoredGeometry() const { return normalGeometry; }
    void setRestoredGeometry(const QRect& geometry) { normalGeometry = geometry; }

    void setSharedMemory(QSharedMemory* game, QSharedMemory* debug);
    // Wires the editors' marks to the mark files and the running game's breakpoints.
    void connectMarks();
    void initUi();
    void initMenu();
    void initConnect();
    void initFunctionTree();
    void initWelcomePage();
    void initErrorMap();
    void applyTheme();
    void updateAiPanelGeometry();

    // Project file and tree.
    void openPro(const QString& path);
    // Opens the project of a recent entry (its own rule for name and location).
    void openRecentProject(const QString& gmpPath);
    // Reads the project file and rebuilds the tree; false (after reporting) when the project could not be loaded.
    bool loadProTree();

    // Editor tabs and script files.
    // Brings the tab of the path to the front; false when none is open.
    bool selectOpenTab(const QString& tabPath);
    void openFileTab(const QString& tabPath);
    void openSceneTab(const QString& tabPath);
    void openImageTab(const QString& tabPath);
    void loadJsFile(const QString& path);
    void saveJsFile(const QString& path);
    // Asks once when script tabs differ from their files or a scene value is refused (named in the question); Yes
    // saves the scripts, No saves none. False when the question was cancelled (Escape, closing the box) or a save
    // failed; then nothing may close.
    bool saveModifiedTabs();
    // Ends the field edits in progress in the scene tabs, saving their values; false, with a line and the refused
    // field in front, while one is refused. Run, Debug, the steps and the exports call it first.
    bool endSceneEdits();
    // The same for the scene tab at index alone: its own save.
    bool endSceneEdit(int index);
    // The window's close path: running downloads and unpacks are asked about, then modified tabs and refused scene
    // values; true when the window may close (the jobs are stopped by then). Closing, the update's quit and SIGTERM
    // all go through it.
    bool confirmClose();
    // Closes through that path and ends the IDE; false (the IDE stays) when a question there was cancelled.
    bool closeAndQuit();
    int tabIndexOf(const MycodeEdit* editor) const;
    MycodeEdit* currentScriptEditor() const;
    QHash<QString, QString> openScriptTexts() const;

    // Recent lists.
    void addRecentFile(const QString& path);
    void addRecentProject(const QString& path);
    void refreshRecentProjectMenu();

    // Project tree: its context menu.
    void showTreeContextMenu(const QPoint& pos);

    // Breakpoint and bookmark files; see mainwindow_services.cpp.
    void loadDebugFile();
    void loadBookMarkFile();
    // Rebuilds "Data" beside the programs from the project's resources and compiles its scenes; false (after the
    // error line) when any step failed.
    bool stageResources();
    // The same off the window's thread (what a run and an export do): done(result) comes on this thread. The scene
    // checks take the scripts that known has (an export's, read already) instead of reading them.
    void stageResourcesThen(std::function<void(bool)> done,
                            std::function<bool(const QString&, QByteArray&)> known = {});
    // Runs next on this thread once the project's scripts that may declare one of names are parsed for the scene
    // check, off the window's thread, after what was asked before.
    void whenScriptsParsed(std::function<void()> next, const QStringList& names = {});

    // Exports.
    void exportExe(const QString& dir, bool quit);
    void exportWeb(const QString& dir, bool quit);
    void exportWeixin(const QString& dir, bool quit);
    void exportAndroid(const QString& dir, bool quit, const AndroidReleaseConfig& config);
    void exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config);
    void startAndroidApkTask(const QString& projectFile, const QString& outputFolder,
                             const AndroidReleaseConfig& config);
    void startAndroidKeyTask(const QString& keystorePath, const AndroidReleaseConfig& config);
    void updateAppId(const QString& appid, const QString& filePath);

    // Updater: the download window.
    void showDownloadDialog();
    void resetDownloadUi();

    bool removeDir(const QString& path);

public slots:
    void on_btStar_clicked();
    void on_btDebug_clicked();
    void on_btEnd_clicked();
    void on_btStep_into_clicked();
    void on_btStep_over_clicked();
    void on_btStep_out_clicked();

    void debugChange(QString fileName, QVector<int> lines);
    void bookMarkChange(QString fileName, int n, bool ishave);
    void on_btDelDebug();
    void deBugRunNum(QString fileName, int n, QString str);
    void debugInfo(QJsonArray arr);

    void logInfo(QString str);
    // Several output lines at once (a piece of the game's output): one edit of the panel, one restyle.
    void logLines(const QStringList& lines);
    void updateButtonUI();

    void onOpenProAction();
    void onOpenFileAction();
    void onSaveFileAction();
    void onSaveFileAsAction();
    void creatProData(QString name, QString path);
    bool creatnewJsFile(QString fileName, QString data = QString());
    void textChaged();
    void on_treeViewGc_doubleClicked(const QModelIndex& index);
    void tabCloseRequested(int index);
    void tabBarClicked(int index);
    void tabBarCurrentChanged(int index);
    bool fileIsChange(MycodeEdit* codeEdit, QString fileName);
    void on_btclose_clicked();
    // False when a save failed: the project and its tabs stay open.
    bool closePro();
    void realoadPro();
    void seachBookMark();
    void cursorPositionChanged();
    void onNewProAction();

    // Project explorer.
    void onNewFileAction();
    void onNewJsFolderAction();
    void deleteJsFile();
    void changeNameJsFile();
    void deleteResFile();
    void onNewSceneFile();
    void onAddJsFile();
    void onAddJsFolderAction();
    void addAssetsFile();
    void on_btNewImg_click();
    void onAddResFolderAction();
    void onOpenExpolerAction();
    void openRecentFile();

    // Title bar and help.
    void onBuildConfigChanged(int index);
    void onhelpMarketAction();
    void onhelpAPIAction();
    void onhelpPdfAction();
    void onhelpAboutAction();

    // Entries into exports and the updater.
    void daochugongcheng();
    void daochuWeb();
    void daochuWeixin();
    void daochuAndroid();
    void daochuAll();

    void onChageViewModeAction();

    void onhelpAutoUpdaterSetup();
    void onhelpAutoUpdaterExample();
    void onhelpAutoUpdaterCreateAndroid();
    void onhelpAutoUpdater();
    void onDownloadCancelled();
    void nextExportStep();

    void on_treeViewSeach_doubleClicked(const QModelIndex& index);
    void on_treeViewError_doubleClicked(const QModelIndex& index);
    void on_xyc_clicked();
    void showSeachTreeView(const QString& seachStr);
    void showErrorTreeView(const QString& seachStr);
    void showSeachView();
    void hideSeachView();
    void showSeachAllView();
    void replaceAllInProject();

    void on_btJieping_Click();
    void on_btHelp_clicked();
    void on_treeView_pressed(const QModelIndex& index);
    void on_treeView_doubleClicked(const QModelIndex& index);
    void on_btJiankong_clicked();
    void on_btRpa_clicked();
    void on_btsuoxiao_clicked();
    void on_btAI_clicked();
    void on_btInfo_clicked();
    void on_btfangda_clicked();
    void on_btshowinfo_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showErrorCount();
    void showShellSearch();
    void clearBottomPanel();
    // Reports a project or file that did not open: in a batch job a log line and a queued quit, else a warning box.
    void reportLoadFailure(const QString& text);
    void connectEditor(MycodeEdit* editor);
    // What the explorer commands use of the window.
    ExplorerHost explorerHost();
    // The rest of a project open once name and location are set.
    void loadOpenedProject();
    bool clearConnected = false;

    QPlainTextEdit* output = nullptr;
    SearchPanel* search = nullptr;
    ProblemsPanel* problems = nullptr;
    QTimer* problemsTimer = nullptr;
    TitleMenus menus;
    bool release = false;
    bool batch = false;
    bool showsProject = false;

    Ui::MainWindow* ui;
    bool dragging = false;
    QPoint dragOffset;
    QRect normalGeometry;
    CreatPro* creatPro = nullptr;
    QStackedWidget* centerStack = nullptr;
    QWidget* welcomePage = nullptr;
    QPushButton* btProblems = nullptr;
    QPushButton* btOutput = nullptr;
    QPushButton* btSearch = nullptr;
    QPushButton* btClear = nullptr;
    QButtonGroup* bottomTabGroup = nullptr;
    QMap<QString, QString> errorMap;
    AiChatWidget* aiPanel = nullptr;
    QSizeGrip* sizeGrip = nullptr;

    // The updater with what it uses of the window, and the Android jobs it resumes.
    std::unique_ptr<UpdateFrontEnd> makeUpdates();
    void connectAndroidWait();
    // Ends a batch job with its error line and exit code 1.
    void failBatchJob(const QString& line);
    friend class WindowRunHost;
    friend class WindowExportHost;

    // The local socket listener; it runs on its own thread until the window goes.
    QPointer<SocketThread> socketListener;
    // Appends lines to the output panel, each in its colour.
    void appendOutput(const QStringList& lines);
};
