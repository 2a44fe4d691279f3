#include "ide/shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ide/ai/AiChatWidget.h"
#include "ide/debug/SocketThread.h"
#include "ide/debug/breakpoint_block.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/mark_sync.h"
#include "ide/debug/run_control.h"
#include "ide/editor/editor_tabs.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/platform/working_settings.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/file_operations.h"
#include "ide/projects/project_session.h"
#include "ide/search/problems_panel.h"
#include "ide/search/search_panel.h"
#include "ide/shell/menus.h"
#include "ide/shell/output_log.h"
#include "ide/shell/scene_tab.h"
#include "ide/shell/welcome_page.h"
#include "ide/shell/window_export_host.h"
#include "ide/shell/window_run_host.h"
#include "ide/update/UpdateFrontEnd.h"
#include "ui_mainwindow.h"

bool resizing = false;

static void initShellResources() {
    Q_INIT_RESOURCE(trenvio);
}

namespace {

QString imageStyle(const QString& normal, const QString& hover, const QString& pressed) {
    return QStringLiteral(
               "QPushButton{border-image: url(%1)}QPushButton:hover{border-image: url(%2)}"
               "QPushButton:pressed{border-image: url(%3)}")
        .arg(normal, hover, pressed);
}

QString imageStyle(const QString& image) {
    return imageStyle(image, image, image);
}

const char* const kPanelOn = ":/img/layout-panel.png";
const char* const kPanelOff = ":/img/layout-panel-off.png";

// Several by-name slots have no matching child in the form (their senders are made later and wired by hand), so the
// form's automatic wiring warns about them; those warnings say nothing to a user.
QtMessageHandler previousHandler = nullptr;
void dropSlotWiringWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QMetaObject::connectSlotsByName"))) return;
    if (previousHandler) previousHandler(type, context, text);
}

// A style sheet of the theme, from the resources (ide/resources/theme).
QString themeSheet(const char* name) {
    QFile file(QStringLiteral(":/theme/%1.qss").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

QWidget* tabContainer(QWidget* parent) {
    auto* container = new QWidget(parent);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return container;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, bool localListener)
    : QMainWindow(parent),
      projectSession(std::make_unique<ProjectSession>()),
      tabs(std::make_unique<EditorTabs>(*projectSession, this,
                                        [this] {
                                            return std::unique_ptr<SceneTabEditor>(
                                                new GameSceneTab([this](const QString& line) { logInfo(line); }));
                                        })),
      runHost(std::make_unique<WindowRunHost>(*this)),
      runControl(std::make_unique<RunControl>(runHost.get())),
      debugMarks(std::make_unique<DebugMarkFiles>()),
      breakpointBlock(std::make_unique<BreakpointBlock>()),
      markSync(std::make_unique<MarkSync>(*debugMarks)),
      exportHost(std::make_unique<WindowExportHost>(*this)),
      exports(std::make_unique<ExportFrontEnd>(*exportHost)),
      updates(makeUpdates()),
      explorer(std::make_unique<ExplorerCommands>(*projectSession, tabs->currentFile, explorerHost())),
      ui(new Ui::MainWindow) {
    initShellResources();
    ideplatform::installFontFallbacks();
    // The theme's window sheet before the form: each widget then takes its style once, as it is made, instead of the
    // whole tree being restyled when the theme is applied below.
    setStyleSheet(themeSheet("window"));
    previousHandler = qInstallMessageHandler(dropSlotWiringWarnings);
    ui->setupUi(this);
    qInstallMessageHandler(previousHandler);
    initUi();
    initMenu();
    initConnect();
    initFunctionTree();
    initWelcomePage();

    QString socketError;
    if (localListener)
        socketListener = SocketThread::startOnThread(
            SocketThread::userSocketName(),
            [this](SocketThread* listener) { connect(listener, &SocketThread::logData, this, &MainWindow::logInfo); },
            &socketError);
    // Without a channel folder there is no socket name to show: the channel's own warning says why.
    if (localListener && !socketListener)
        logInfo(SocketThread::userSocketName().isEmpty()
                    ? QStringLiteral("警告：本地套接字不可用（没有调试通道文件夹），其他程序发来的文字不会显示")
                    : QStringLiteral("警告：本地套接字 %1 不可用，其他程序发来的文字不会显示：%2")
                          .arg(SocketThread::userSocketName(), socketError));
    connectMarks();
    connect(breakpointBlock.get(), &BreakpointBlock::problem, this, &MainWindow::logInfo);

    sizeGrip = new QSizeGrip(this);
    sizeGrip->setFixedSize(16, 16);
    sizeGrip->setCursor(Qt::SizeFDiagCursor);
    sizeGrip->setStyleSheet(
        "QSizeGrip { background-color: transparent; border-bottom: 2px solid #888; border-right: 2px solid #888; "
        "margin: 4px; }QSizeGrip:hover { border-color: #3daee9; }");

    problemsTimer = new QTimer(this);
    problemsTimer->setSingleShot(true);
    connect(problemsTimer, &QTimer::timeout, this, [this] { showErrorTreeView(QString()); });

    initErrorMap();

    connectAndroidWait();
}

MainWindow::~MainWindow() {
    if (socketListener) {
        QThread* listenerThread = socketListener->thread();
        socketListener->stop();
        listenerThread->wait(2000);
    }
    // The tabs go before the window's widgets; no tab switch or text change may reach the window while they do.
    tabs->codeTabWidget->disconnect(this);
    for (const TabInfo& tab : tabs->tabList)
        if (tab.editor) tab.editor->disconnect(this);
    tabs.reset();
    delete ui;
}

void MainWindow::setSharedMemory(QSharedMemory* game, QSharedMemory* debug) {
    runControl->setGameMemory(game);
    breakpointBlock->setMemory(debug);
}

void MainWindow::initUi() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(1200, 800);
    ui->horizontalLayout_3->setContentsMargins(0, 2, 0, 2);
    ui->lblCursorInfo->setText(QString());

    ui->splitter->insertWidget(1, tabs->codeTabWidget);

    ui->splitter_4->setSizes({10000, 50000});
    ui->splitter->setSizes({50000, 10000});
    ui->splitter_2->setSizes({50000, 10000});
    ui->splitter_3->setSizes({10000, 10000});
    ui->line_5->setStyleSheet("background-color:#373738;");

    struct ToolButton {
        QPushButton* button;
        const char* tip;
        const char* image;
    };
    const ToolButton tools[] = {
        {ui->btDebug, "启动调试", ":/img/debug.png"},
        {ui->btEnd, "停止调试", ":/img/end.png"},
        {ui->btStepover, "单步跳过", ":/img/stepOver.png"},
        {ui->btStepinto, "单步进入", ":/img/stepInto.png"},
        {ui->btStepout, "单步跳出", ":/img/stepout.png"},
        {ui->btStar, "开始执行", ":/img/run.png"},
        {ui->btHelp, "帮助", ":/img/help.png"},
        {ui->btJieping, "屏幕截图", ":/img/jieping.png"},
        {ui->btJiankong, "监控变量", ":/img/jiankong.png"},
        {ui->btRpa, "RPA 机器人流程自动化录制", ":/img/rpa.png"},
    };
    for (const ToolButton& tool : tools) {
        tool.button->setToolTip(QString::fromUtf8(tool.tip));
        tool.button->setStyleSheet(imageStyle(QString::fromUtf8(tool.image)) +
                                   "QToolTip { color: #f36c60; background-color: white; }");
        if (tool.button != ui->btStar) tool.button->hide();
    }
    ui->line->hide();
    ui->line_2->hide();

    for (QSplitter* splitter : {ui->splitter, ui->splitter_2, ui->splitter_3, ui->splitter_4})
        splitter->setHandleWidth(0);
    ui->tableView->hide();
    ui->tableView->verticalHeader()->hide();
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->treeView->hide();

    connect(ui->btStepover, &QPushButton::clicked, this, &MainWindow::on_btStep_over_clicked);
    connect(ui->btStepinto, &QPushButton::clicked, this, &MainWindow::on_btStep_into_clicked);
    connect(ui->btStepout, &QPushButton::clicked, this, &MainWindow::on_btStep_out_clicked);
    connect(ui->btJieping, &QPushButton::clicked, this, &MainWindow::on_btJieping_Click);
    connect(ui->treeViewGc, &QTreeView::clicked, this, &MainWindow::on_treeViewGc_doubleClicked);
    connect(ui->treeViewGc, &QTreeView::doubleClicked, this, &MainWindow::on_treeViewGc_doubleClicked);

    ui->treeViewGc->header()->hide();
    ui->treeView->header()->hide();
    ui->treeViewGc->setStyleSheet("QTreeView { border: 0px solid #00000000; }");
    ui->treeViewGc->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->cdwidget->setStyleSheet("background-color:#606060;");
    ui->xyc->setStyleSheet(
        "QPushButton{border-image: url(:/img/xyc.png);min-width: 18px; max-width: 18px;min-height: 18px; "
        "max-height: 18px;}QPushButton:hover{border-image: url(:/img/xyc.png)}QPushButton:pressed{border-image: "
        "url(:/img/xyc.png)}");
    ui->tabWidget->setContentsMargins(0, 0, 0, 0);

    // Bottom tabs: problems, output, search.
    QWidget* problemsTab = tabContainer(ui->tabWidget);
    ui->tabWidget->addTab(problemsTab, QStringLiteral("问题"));
    QWidget* outputTab = tabContainer(ui->tabWidget);
    output = new QPlainTextEdit(outputTab);
    output->setObjectName("outputView");
    output->setReadOnly(true);
    output->setMaximumBlockCount(1000);
    output->setStyleSheet(QString::fromLatin1(outputPanelStyle()));
    outputTab->layout()->addWidget(output);
    ui->tabWidget->addTab(outputTab, QStringLiteral("输出"));
    ui->tabWidget->tabBar()->hide();
    ui->tabWidget->setStyleSheet("QTabWidget::pane { border: none; }");
    QWidget* searchTab = tabContainer(ui->tabWidget);
    ui->tabWidget->addTab(searchTab, QStringLiteral("搜索"));

    search = new SearchPanel(searchTab, this);
    connect(search, &SearchPanel::searchClicked, this, &MainWindow::showShellSearch, Qt::DirectConnection);
    connect(search, &SearchPanel::replaceClicked, this, &MainWindow::replaceAllInProject);
    connect(search, &SearchPanel::hitActivated, this, &MainWindow::on_treeViewSeach_doubleClicked);

    problems = new ProblemsPanel(problemsTab, this);
    connect(problems->tree(), &QTreeView::clicked, this, &MainWindow::on_treeViewError_doubleClicked);
    connect(problems, &ProblemsPanel::rowsShown, this, [this](int count) {
        if (count < 1 || !ui->widget->isVisible())
            ui->lblErrorCount->setText("   ");
        else
            showErrorCount();
    });

    ui->widget->hide();
    ui->lblErrorCount->setText("   ");
    ui->btInfo->setStyleSheet(imageStyle(kPanelOff));
    ui->widget->setStyleSheet("background-color: #1F1F1F;color:#cccccc;");
    ui->widget->setMinimumHeight(180);
    ui->widget->setMaximumHeight(1000);
}

void MainWindow::initMenu() {
    menus = buildTitleMenus(this);
    // The edit entries act on the script in front.
    const auto onFrontEditor = [this](void (MycodeEdit::*edit)()) {
        return [this, edit] {
            if (MycodeEdit* editor = tabs->frontEditor()) (editor->*edit)();
        };
    };
    connect(menus.cutAction, &QAction::triggered, this, onFrontEditor(&MycodeEdit::cut));
    connect(menus.copyAction, &QAction::triggered, this, onFrontEditor(&QTextEdit::copy));
    connect(menus.pasteAction, &QAction::triggered, this, onFrontEditor(&QTextEdit::paste));
    connect(menus.bookmarkAction, &QAction::triggered, this, onFrontEditor(&MycodeEdit::setBookMark));
    refreshRecentProjectMenu();
    connect(problems->tree(), &QTreeView::doubleClicked, this, &MainWindow::on_treeViewError_doubleClicked);
    ui->horizontalLayout->insertWidget(0, menus.menuBar);
    ui->cdwidget->installEventFilter(this);
}

void MainWindow::initConnect() {
    // A separate top-level window, kept hidden until 新建工程; it goes with the main window.
    creatPro = new CreatPro();
    creatPro->setParent(this, Qt::Window);
    creatPro->hide();
    CreatPro::setInformationHandler(
        [](const QString& title, const QString& text) { dialogs::information(nullptr, title, text); });
    connect(creatPro, &CreatPro::creatProData, this, &MainWindow::creatProData);
    connect(tabs->codeTabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::tabCloseRequested);
    connect(tabs->codeTabWidget, &QTabWidget::tabBarClicked, this, &MainWindow::tabBarClicked);
    connect(tabs->codeTabWidget, &QTabWidget::currentChanged, this, &MainWindow::tabBarCurrentChanged);
    connect(tabs.get(), &EditorTabs::editorCreated, this, &MainWindow::connectEditor);
    connect(tabs.get(), &EditorTabs::loadFailed, this, &MainWindow::reportLoadFailure);
    connect(tabs.get(), &EditorTabs::aboutToLoad, this, &MainWindow::on_btEnd_clicked);
    connect(tabs.get(), &EditorTabs::fileUsed, this, &MainWindow::addRecentFile);
    connect(tabs.get(), &EditorTabs::notice, this, &MainWindow::logInfo);
    connect(ui->treeViewGc, &QWidget::customContextMenuRequested, this, &MainWindow::showTreeContextMenu);
    installWindowShortcuts(this);
    menus.newFileAction->setVisible(!projectSession->proName.isEmpty() && !projectSession->proPath.isEmpty());
    applyTheme();
}

void MainWindow::applyTheme() {
    // The constructor already set this sheet; setting it again would restyle every widget of the window.
    const QString windowSheet = themeSheet("window");
    if (styleSheet() != windowSheet) setStyleSheet(windowSheet);
    ui->tabWidget->setStyleSheet(themeSheet("bottom_tabs"));
    tabs->codeTabWidget->setStyleSheet(themeSheet("code_tabs"));

    tabs->replaceHighlighter();
    MycodeEdit::applyThemeToAll();

    ui->treeViewGc->setStyleSheet(themeSheet("project_tree"));

    struct TitleButton {
        QPushButton* button;
        const char *normal, *hover;
    };
    const TitleButton titleButtons[] = {
        {ui->btInfo, kPanelOff, kPanelOff},
        {ui->btAI, ":/img/layout-sidebar-right-off.png", ":/img/layout-sidebar-right-off.png"},
        {ui->btsuoxiao, ":/img/suoxiaob.png", ":/img/suoxiaoh.png"},
        {ui->btfangda, ":/img/fangkuangb.png", ":/img/fangkuangh.png"},
        {ui->btclose, ":/img/guanbib.png", ":/img/guanbih.png"},
    };
    for (const TitleButton& title : titleButtons) {
        title.button->setFixedSize(18, 18);
        title.button->setStyleSheet(imageStyle(title.normal, title.hover, title.normal));
    }

    ui->tableView->setStyleSheet(themeSheet("watch_table"));
    ui->tableView->horizontalHeader()->setStyleSheet(themeSheet("watch_header"));
    ui->tableView->verticalHeader()->setStyleSheet(themeSheet("watch_row_header"));

    // The header row is built once; later calls only re-apply the styles above.
    if (!btProblems) {
        auto* row = qobject_cast<QHBoxLayout*>(ui->dbgjl->layout());
        if (!row) {
            row = new QHBoxLayout(ui->dbgjl);
            row->setContentsMargins(15, 0, 15, 0);
            row->setSpacing(10);
        }
        const QString headerStyle = themeSheet("bottom_header_button");
        bottomTabGroup = new QButtonGroup(this);
        bottomTabGroup->setExclusive(true);
        QPushButton** buttons[] = {&btProblems, &btOutput, &btSearch};
        const QString titles[] = {QStringLiteral("问题"), QStringLiteral("输出"), QStringLiteral("搜索")};
        for (int i = 0; i < 3; ++i) {
            auto* button = new QPushButton(titles[i], ui->dbgjl);
            button->setCheckable(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFixedSize(50, 25);
            button->setStyleSheet(headerStyle);
            bottomTabGroup->addButton(button);
            *buttons[i] = button;
            connect(button, &QPushButton::clicked, this, [this, i] { ui->tabWidget->setCurrentIndex(i); });
        }
        btProblems->setChecked(true);
        btClear = new QPushButton(ui->dbgjl);
        btClear->setFixedSize(40, 24);
        btClear->setStyleSheet(themeSheet("clear_button"));
        btClear->setIcon(tintIcon(":/img/delete.png", QColor("#cccccc")));
        btClear->setIconSize(QSize(16, 16));
        btClear->setToolTip(QStringLiteral("清除"));
        btClear->setCursor(Qt::PointingHandCursor);

        row->removeWidget(ui->xyc);
        row->addWidget(btProblems);
        row->addWidget(btOutput);
        row->addWidget(btSearch);
        row->addWidget(btClear);
        row->addStretch();
        row->addWidget(ui->xyc);
        ui->tabWidget->tabBar()->hide();
    }
    ui->dbgjl->setStyleSheet(themeSheet("bottom_header"));
}

void MainWindow::onChageViewModeAction() {
    workingsettings::setValues({{QStringLiteral("view/isNightmode"), true}});  // the one theme there is
    applyTheme();
}

void MainWindow::initWelcomePage() {
    centerStack = new QStackedWidget(ui->splitter);
    centerStack->setObjectName("centerStack");
    centerStack->setStyleSheet("QStackedWidget#centerStack { background-color: #373738; border: none; }");
    centerStack->addWidget(tabs->codeTabWidget);

    welcomePage = makeWelcomePage();
    centerStack->addWidget(welcomePage);
    ui->splitter->insertWidget(0, centerStack);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    ui->splitter->setSizes({ui->splitter->height() - 180, 180});
    centerStack->setCurrentWidget(tabs->codeTabWidget->count() == 0 ? welcomePage
                                                                    : static_cast<QWidget*>(tabs->codeTabWidget));
}

// ---- Output panel ----

void MainWindow::logInfo(QString str) {
    // Lines from worker threads take the GUI thread's queue too, so they keep their order with the lines that the
    // workers' signals queued before them, on the console as in the panel.
    if (QThread::currentThread() != qApp->thread()) {
        QMetaObject::invokeMethod(this, "logInfo", Qt::QueuedConnection, Q_ARG(QString, str));
        return;
    }
    if (batch) {
        const QByteArray line = consoleLogLine(str);
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    appendOutput({str});
}

void MainWindow::logLines(const QStringList& lines) {
    if (batch) {
        for (const QString& line : lines) logInfo(line);
        return;
    }
    appendOutput(lines);
}

void MainWindow::appendOutput(const QStringList& lines) {
    // A line that opens the bottom panel opens it on its own page (at start the panel would show "问题").
    if (ui->widget->isHidden()) showOutputPanel();
    ui->widget->show();
    showErrorCount();
    // The panel keeps its last 1000 lines: older lines of a long batch would only be pushed out again.
    const int maxLines = output->maximumBlockCount() > 0 ? output->maximumBlockCount() : lines.size();
    QTextCursor cursor = output->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (int i = qMax(0, lines.size() - maxLines); i < lines.size(); ++i) {
        QTextCharFormat format;
        format.setForeground(outputLineColor(lines.at(i)));
        cursor.insertText(lines.at(i) + "\n", format);
    }
    cursor.endEditBlock();
    QTextCharFormat plain;
    plain.setForeground(QColor(204, 204, 204));
    cursor.movePosition(QTextCursor::End);
    output->setTextCursor(cursor);
    output->setCurrentCharFormat(plain);
    output->ensureCursorVisible();
    QMetaObject::invokeMethod(this, "updateButtonUI", Qt::QueuedConnection);
}

void MainWindow::updateButtonUI() {
    // Restyling is costly; the look changes only when the panel was closed.
    const QString sheet = imageStyle(kPanelOn);
    if (ui->btInfo->styleSheet() != sheet) ui->btInfo->setStyleSheet(sheet);
}

void MainWindow::showErrorCount() {
    const int errorCount = problems->errorCount;
    if (errorCount < 1) {
        ui->lblErrorCount->setText("   ");
    } else {
        ui->lblErrorCount->setText(QStringLiteral("   ✖ %1 个错误").arg(errorCount));
        ui->lblErrorCount->setStyleSheet("color: #FF5555;");
    }
}

// ---- Panels ----

void MainWindow::on_btInfo_clicked() {
    if (ui->widget->isVisible()) {
        ui->widget->hide();
        ui->btInfo->setStyleSheet(imageStyle(kPanelOff));
        ui->lblErrorCount->setText("   ");
    } else {
        ui->widget->show();
        ui->btInfo->setStyleSheet(imageStyle(kPanelOn));
        showErrorCount();
        updateAiPanelGeometry();
    }
}

void MainWindow::on_btshowinfo_clicked() {
    ui->widget->show();
    ui->btInfo->setStyleSheet(imageStyle(kPanelOn));
    showErrorCount();
}

void MainWindow::on_btAI_clicked() {
    QWidget* panel = aiChat();
    if (panel->isVisible()) {
        panel->hide();
        ui->btAI->setStyleSheet(imageStyle(":/img/layout-sidebar-right-off.png"));
    } else {
        panel->show();
        ui->btAI->setStyleSheet(imageStyle(":/img/layout-sidebar-right.png"));
        updateAiPanelGeometry();
    }
}

void MainWindow::on_btJiankong_clicked() {
    ui->tableView->setVisible(ui->tableView->isHidden());
}
void MainWindow::on_btHelp_clicked() {
    ui->treeView->setVisible(ui->treeView->isHidden());
}
void MainWindow::on_btJieping_Click() {}
void MainWindow::on_btRpa_clicked() {}
void MainWindow::on_treeView_pressed(const QModelIndex&) {}
void MainWindow::on_treeView_doubleClicked(const QModelIndex&) {}

void MainWindow::showShellSearch() {
    const QString text = search->searchEdit()->text();
    if (text.isEmpty()) return;
    search->inputPanel()->hide();
    showSeachTreeView(text);
}

// ---- Frameless frame ----

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->cdwidget && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !ui->cdwidget->childAt(mouse->pos())) {
            on_btfangda_clicked();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    const QRect corner(width() - 20, height() - 20, 20, 20);
    if (event->button() == Qt::LeftButton && corner.contains(event->pos())) {
        resizing = true;
        event->accept();
    } else {
        resizing = false;
        dragging = true;
        dragOffset = event->globalPos() - pos();
        if (event->button() == Qt::LeftButton) {
            const QRect titleRow(ui->cdwidget->mapTo(this, ui->horizontalLayout->geometry().topLeft()),
                                 ui->horizontalLayout->geometry().size());
            if (titleRow.contains(event->pos())) {
                dragOffset = event->globalPos() - frameGeometry().topLeft();
                event->accept();
            } else {
                dragging = false;
            }
        }
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (sizeGrip->isVisible() && sizeGrip->geometry().contains(event->pos())) {
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPos();
    if (resizing) {
        const int newWidth = global.x() - x();
        const int newHeight = global.y() - y();
        if (newWidth > 400 && newHeight > 300) resize(newWidth, newHeight);
    }
    if (dragging) {
        const QPoint target = global - dragOffset;
        const int startDistance = QApplication::startDragDistance();
        if (target.manhattanLength() > startDistance) {
            move(target);
            dragOffset = global - pos();
            const QRect available = QApplication::primaryScreen()->availableGeometry();
            if (width() >= available.width() - 5 && height() >= available.height() - 5) {
                const QSize size = normalGeometry.isValid() ? normalGeometry.size() : QSize(1200, 800);
                setGeometry(global.x() - size.width() / 2, global.y() - 15, size.width(), size.height());
                dragOffset = global - frameGeometry().topLeft();
            }
            if ((pos() + dragOffset - global).manhattanLength() > startDistance) move(global - dragOffset);
        }
    }
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) {
    resizing = false;
    dragging = false;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!sizeGrip) return;
    if (windowState() & Qt::WindowMaximized) {
        sizeGrip->hide();
    } else {
        sizeGrip->setFixedSize(16, 16);
        sizeGrip->move(width() - sizeGrip->width(), height() - sizeGrip->height());
        sizeGrip->show();
        sizeGrip->raise();
    }
}

void MainWindow::on_btfangda_clicked() {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    const bool maximised = qAbs(x() - available.x()) <= 4 && qAbs(y() - available.y()) <= 4 &&
                           width() >= available.width() - 5 && height() >= available.height() - 5;
    if (!maximised) {
        normalGeometry = geometry();
        setGeometry(available);
    } else if (normalGeometry.isValid()) {
        setGeometry(normalGeometry);
    } else {
        setGeometry(available.left() + (available.width() - 1200) / 2, available.top() + (available.height() - 800) / 2,
                    1200, 800);
    }
}

void MainWindow::on_btsuoxiao_clicked() {
    setWindowState(Qt::WindowMinimized);
}

// ---- Closing ----

// A cancelled question or a save that failed keeps the window open: closing would drop the edits.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::confirmClose() {
    if (!updates->confirmStopJobs() || !exports->confirmStopJobs() || !saveModifiedTabs()) return false;
    updates->stopJobs();
    exports->stopJobsForExit();
    return true;
}

bool MainWindow::closeAndQuit() {
    if (!confirmClose()) return false;
    hide();
    ideplatform::endBatchJob(0);
    return true;
}

void MainWindow::on_btclose_clicked() {
    if (!confirmClose()) return;
    // exit() skips the end of the event loop, where the problems check is joined otherwise.
    problems->stop();
    // Nothing may use the shared blocks once the platform layer's exit hook has released them.
    runControl->shutdown();
    std::exit(1);
}

// ---- Explorer file operations ----

bool MainWindow::removeDir(const QString& path) {
    return explorer->removeTree(path);
}
