#pragma once
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVector>

#include "shell/pending_services.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSharedMemory;
class QSizeGrip;
class QStackedWidget;
class QTimer;
class QTreeView;
class QDialog;

namespace Ui {
class MainWindow;
}

// One editor tab (editor tabs part); kept index for index with the tabs of codeTabWidget.
struct TabInfo {
    QString filePath;
    QWidget* widget = nullptr;
    MycodeEdit* edit = nullptr;
};

// True while a corner resize of the main window is under way.
extern bool resizing;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setSharedMemory(QSharedMemory* game, QSharedMemory* debug);
    void initUi();
    void initMenu();
    void initConnect();
    void initFunctionTree();
    void initAiAssistant();
    void initWelcomePage();
    void initErrorMap();
    void applyTheme();
    void updateAiPanelGeometry();

    // Project and exports; see pending_services.cpp for the parts not built yet.
    void openPro(const QString& path);
    void exportExe(const QString& dir, bool quit);
    void exportWeb(const QString& dir, bool quit);
    void exportWeixin(const QString& dir, bool quit);
    void exportAndroid(const QString& dir, bool quit, const AndroidReleaseConfig& config);
    void exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config);

    bool copyDir(const QString& from, const QString& to);
    void removeDir(const QString& path);

    Ui::MainWindow* ui;
    QPlainTextEdit* outputView = nullptr;
    QWidget* searchInputPanel = nullptr;
    QTreeView* treeViewSeach = nullptr;
    QTreeView* treeViewError = nullptr;
    QLineEdit* searchEdit = nullptr;
    QLineEdit* replaceEdit = nullptr;
    ColorDelegate* searchDelegate = nullptr;
    ColorDelegate* errorDelegate = nullptr;
    bool dragging = false;
    QPoint dragOffset;
    QRect normalGeometry;
    MycodeEdit* currentEdit = nullptr;
    QTabWidget* codeTabWidget = nullptr;
    CodeHighLighter* highlighter = nullptr;
    CreatPro* creatPro = nullptr;
    QModelIndex currentTreeIndex;
    bool nightMode = false;
    QJsonObject proJson;
    QJsonObject debugJson;
    QJsonObject bookmarkJson;
    QVector<TabInfo> tabList;
    QSharedMemory* gameMemory = nullptr;
    QSharedMemory* debugMemory = nullptr;
    ReadDbg* readDbg = nullptr;
    QObject* exportWorker = nullptr;
    int bookmarkIndex = 0;
    AutoUpdater* updater = nullptr;
    QProgressBar* downloadBar = nullptr;
    QDialog* downloadDialog = nullptr;
    QStackedWidget* centerStack = nullptr;
    QWidget* welcomePage = nullptr;
    QPushButton* btProblems = nullptr;
    QPushButton* btOutput = nullptr;
    QPushButton* btSearch = nullptr;
    QPushButton* btClear = nullptr;
    QButtonGroup* bottomTabGroup = nullptr;
    QTimer* lintTimer = nullptr;
    QStringList expandedErrorFiles;
    QMap<QString, QString> errorMap;
    Wxset* wxsetWindow = nullptr;
    int errorCount = 0;
    QString savePath;
    QString proName;
    QString proPath;
    QString currentFile;
    QString orientation;
    bool isRelease = false;
    bool isBatch = false;
    int exportStep = 0;
    AndroidReleaseConfig androidConfig;
    DeepSeekMcpService* aiService = nullptr;
    AiChatWidget* aiPanel = nullptr;
    QString defaultProPath;
    QSizeGrip* sizeGrip = nullptr;
    bool pendingApkExport = false;
    bool pendingKeyExport = false;
    QString pendingExportDir;
    QString pendingKeyPath;
    bool pendingBatchFlag = false;
    QString exportDir;

signals:
    void upDebug();

public slots:
    void on_btStar_clicked();
    void on_btDebug_clicked();
    void on_btEnd_clicked();
    void on_btStep_into_clicked();
    void on_btStep_over_clicked();
    void on_btStep_out_clicked();

    void logInfo(QString str);
    void updateButtonUI();

    void on_treeViewGc_doubleClicked(const QModelIndex& index);
    void on_btclose_clicked();

    void onChageViewModeAction();

    void onhelpAutoUpdaterCreateAndroid();
    void nextExportStep();

    void on_treeViewSeach_doubleClicked(const QModelIndex& index);
    void on_treeViewError_doubleClicked(const QModelIndex& index);
    void on_xyc_clicked();
    void showSeachTreeView(const QString& seachStr);
    void showErrorTreeView(const QString& seachStr);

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
    bool fileIsChange(MycodeEdit* edit, const QString& fileName);
    void saveJsFile(const QString& path);
    // Asks once when script tabs differ from their files; Yes saves them all.
    void saveModifiedTabs();

    MycodeEdit* startupEdit = nullptr;  // the never-shown editor that keeps currentEdit non-null; owned here
    // Ends a batch job that reached a service this build does not have yet.
    void pendingService(const QString& what, bool quit);
};

// Icon of the image at `path` with every opaque pixel painted in `color`.
QIcon tintIcon(const QString& path, const QColor& color);
