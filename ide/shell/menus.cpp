#include "ide/shell/menus.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include <functional>

#include "ide/shell/mainwindow.h"

namespace {

const char* const kComboStyle =
    "QComboBox { background-color: rgb(96, 96, 96); border-radius: 6px; padding: 3px 16px 1px 8px;"
    " font-family: 'Segoe UI', 'Microsoft YaHei'; font-size: 9pt; max-width: 110px; margin-top: 4px;"
    " margin-bottom: 2px; color: rgb(136, 136, 136); }"
    "QComboBox:focus:!hover { color: rgb(136, 136, 136); }"
    "QComboBox:hover, QComboBox:on { background-color: rgba(0, 0, 0, 40); color: white; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 14px;"
    " border-left-width: 0px; }"
    "QComboBox QAbstractItemView { background-color: rgb(96, 96, 96); border: 1px solid #454545; color: #cccccc;"
    " font-family: 'Segoe UI', 'Microsoft YaHei'; outline: 0px; }"
    "QComboBox QAbstractItemView::item { padding: 4px 10px; min-height: 22px; }"
    "QComboBox QAbstractItemView::item:selected { background-color: rgba(0, 0, 0, 60); color: white; }";

const char* const kMenuBarStyle =
    "QMenuBar QPushButton { border: none; padding: 0px; margin-right: 5px; }"
    "QMenuBar { background-color: rgb(96, 96, 96); padding: 2px; font-family: 'Segoe UI', 'Microsoft YaHei';"
    " font-size: 10pt; }"
    "QMenuBar::item { background: transparent; padding: 5px 12px; border-radius: 6px; }"
    "QMenuBar::item:selected { background-color: rgba(0, 0, 0, 40); }"
    "QMenuBar::item:pressed { background-color: rgba(0, 0, 0, 60); }"
    "QMenu { background-color: rgb(96, 96, 96); border: 1px solid #454545; color: #cccccc; }"
    "QMenu::item { padding: 4px 30px; margin: 1px 4px; background: transparent; border: 1px solid transparent; }"
    "QMenu::item:selected { background-color: rgba(0, 0, 0, 60); color: white; border-radius: 6px; }"
    "QMenu::separator { height: 1px; background: #454545; margin: 4px 0px; }"
    "QMenu::icon { padding-left: 15px; }";

// What an entry or key does to the window; empty for entries the window connects itself.
using Slot = std::function<void(MainWindow*)>;

// One menu entry; an empty text is a separator.
struct Entry {
    const char* text;
    Slot slot;
    const char* key = nullptr;
    const char* icon = nullptr;
};

void connectSlot(QAction* action, MainWindow* window, const Slot& slot) {
    QObject::connect(action, &QAction::triggered, window, [window, slot] { slot(window); });
}

QAction* addEntry(QMenu* menu, MainWindow* window, const Entry& entry) {
    if (!entry.text) return menu->addSeparator();
    QAction* action = menu->addAction(QString::fromUtf8(entry.text));
    if (entry.icon) action->setIcon(QIcon(QString::fromLatin1(entry.icon)));
    if (entry.key) action->setShortcut(QKeySequence(QString::fromLatin1(entry.key)));
    if (entry.slot) connectSlot(action, window, entry.slot);
    return action;
}

QMenu* addMenu(QMenuBar* bar, MainWindow* window, const char* title, std::initializer_list<Entry> entries,
               QList<QAction*>* made = nullptr) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(title));
    for (const Entry& entry : entries) {
        QAction* action = addEntry(menu, window, entry);
        if (made) made->append(action);
    }
    return menu;
}

}  // namespace

TitleMenus buildTitleMenus(MainWindow* window) {
    TitleMenus menus;
    auto* bar = new QMenuBar(window);
    menus.menuBar = bar;

    auto* logo = new QPushButton(bar);
    logo->setFlat(true);
    logo->setIcon(QIcon(QStringLiteral(":img/logo.png")));
    logo->setIconSize(QSize(24, 24));
    logo->setFixedSize(30, 30);
    logo->setStyleSheet("QPushButton { border: none; padding: 0px; }");
    bar->setCornerWidget(logo, Qt::TopLeftCorner);

    auto* combo = new QComboBox(bar);
    combo->addItem(QStringLiteral("编译配置[Debug]"));
    combo->addItem(QStringLiteral("编译配置[Release]"));
    combo->setCurrentIndex(0);
    combo->setStyleSheet(kComboStyle);
    bar->setCornerWidget(combo, Qt::TopRightCorner);
    QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), window,
                     &MainWindow::onBuildConfigChanged);
    menus.buildConfigCombo = combo;
    bar->setStyleSheet(kMenuBarStyle);

    QMenu* file = addMenu(bar, window, "文件(&F)",
                          {{"新建工程", &MainWindow::onNewProAction, "Ctrl+N", ":/img/new.png"},
                           {"打开工程", &MainWindow::onOpenProAction, "Ctrl+O", ":/img/openfile.png"},
                           {"关闭工程", &MainWindow::closePro},
                           {nullptr, nullptr}});
    menus.newFileAction = addEntry(file, window, {"新建文件", &MainWindow::onNewFileAction});
    addEntry(file, window, {"打开文件", &MainWindow::onOpenFileAction});
    addEntry(file, window, {"保存文件", &MainWindow::onSaveFileAction, "Ctrl+S"});
    addEntry(file, window, {"另存为...", &MainWindow::onSaveFileAsAction, "Ctrl+Shift+S"});
    menus.recentSeparator = file->addSeparator();
    for (int i = 0; i < 10; ++i) {
        auto* recent = new QAction(window);
        recent->setVisible(false);
        connectSlot(recent, window, &MainWindow::openRecentFile);
        file->addAction(recent);
        menus.recentProjectActions.append(recent);
    }
    file->addSeparator();
    addEntry(file, window, {"退出", &MainWindow::close});

    QList<QAction*> edit;
    addMenu(bar, window, "编辑(&E)",
            {{"剪切     Ctrl+X", nullptr, nullptr, ":/img/cut.png"},
             {"复制     Ctrl+C", nullptr, nullptr, ":/img/copy.png"},
             {"粘贴     Ctrl+V", nullptr, nullptr, ":/img/paste.png"},
             {nullptr, nullptr},
             {"文件搜索     Ctrl+F", &MainWindow::showSeachView},
             {"全局搜索     Ctrl+Shift+F", &MainWindow::showSeachAllView},
             {nullptr, nullptr},
             {"设置书签     Ctrl+k", nullptr, nullptr, ":/img/bookmark.png"},
             {"查找书签     F2", &MainWindow::seachBookMark}},
            &edit);
    menus.cutAction = edit.at(0);
    menus.copyAction = edit.at(1);
    menus.pasteAction = edit.at(2);
    menus.bookmarkAction = edit.at(7);

    addMenu(bar, window, "查看(&V)",
            {{"切换面板     Alt+2", &MainWindow::on_btInfo_clicked},
             {"辅助侧栏     Ctrl+I", &MainWindow::on_btAI_clicked}});
    addMenu(bar, window, "调试(&D)",
            {{"游戏调试     F5", &MainWindow::on_btDebug_clicked, nullptr, ":/img/debug.png"},
             {"游戏运行     Ctrl+F5", &MainWindow::on_btStar_clicked, nullptr, ":/img/run.png"}});
    addMenu(bar, window, "构建(&B)",
            {{"Linux 应用 (程序文件夹)", &MainWindow::daochugongcheng},
             {"网页 Web (.html)", &MainWindow::daochuWeb},
             {nullptr, nullptr},
             {"微信小游戏", &MainWindow::daochuWeixin},
             {nullptr, nullptr},
             {"安卓应用 (.apk)", &MainWindow::daochuAndroid},
             {nullptr, nullptr},
             {"一键生成全平台应用", &MainWindow::daochuAll}});
    addMenu(bar, window, "帮助(&H)",
            {{"游戏市场", &MainWindow::onhelpMarketAction},
             {nullptr, nullptr},
             {"开发文档", &MainWindow::onhelpAPIAction},
             {"帮助文档", &MainWindow::onhelpPdfAction},
             {nullptr, nullptr},
             {"更新最新版本", &MainWindow::onhelpAutoUpdaterSetup},
             {"更新游戏源码", &MainWindow::onhelpAutoUpdaterExample},
             {nullptr, nullptr},
             {"更新安卓打包环境", &MainWindow::onhelpAutoUpdaterCreateAndroid},
             {nullptr, nullptr},
             {"关于", &MainWindow::onhelpAboutAction, nullptr, ":/img/about.png"}});

    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->adjustSize();
    bar->setFixedWidth(bar->sizeHint().width() + 40);
    return menus;
}

void installWindowShortcuts(MainWindow* window) {
    const struct {
        const char* key;
        const char* button;  // clicks this button of the window
        Slot slot;           // or calls this slot
    } keys[] = {
        {"Shift+F5", "btStar", nullptr},
        {"F5", "btDebug", nullptr},
        {"Ctrl+Shift+F9", nullptr, &MainWindow::on_btDelDebug},
        {"Alt+S", "btJieping", nullptr},
        {"Alt+R", "btRpa", nullptr},
        {"Esc", nullptr, &MainWindow::on_xyc_clicked},
        {"Ctrl+F", nullptr, &MainWindow::showSeachView},
        {"Ctrl+Shift+F", nullptr, &MainWindow::showSeachAllView},
        {"F2", nullptr, &MainWindow::seachBookMark},
        {"Alt+2", nullptr, &MainWindow::on_btshowinfo_clicked},
        {"Ctrl+I", nullptr, &MainWindow::on_btAI_clicked},
    };
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.key)), window);
        shortcut->setContext(Qt::WindowShortcut);
        if (key.slot) {
            QObject::connect(shortcut, &QShortcut::activated, window, [window, slot = key.slot] { slot(window); });
        } else if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(key.button))) {
            QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        }
    }
}
