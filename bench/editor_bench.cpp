// Prints: the time to load a 20,000-line script into the editor and show it, the time per typed character
// (keystroke to repaint, target under 16 ms), and the time to build and show the tree of a project with 1,000 scripts
// in 50 folders. Then the same script opened in a tab through the editor tabs, with the highlighter on, against a
// reference measured in the same run: Qt's plain-text editor with a small highlighter, opening the same file and
// taking the same keystrokes. Goals: opening under 1 s and within 4x of the reference, a keystroke within 2x. Then
// the time to close that tab.
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/projects/project_tree.h"
#ifdef EDITOR_BENCH_WITH_SHELL
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/shell/mainwindow.h"
#endif
#include "bench/bench_size.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The big script's lines and the keystrokes typed into it; the project tree's folders, scripts per folder and rounds.
const int kLines = benchSize(20000, 200);
const int kKeys = benchSize(200, 10);
const int kFolders = benchSize(50, 5);
const int kScriptsPerFolder = benchSize(20, 4);
const int kTreeRounds = benchSize(10, 2);
// "20,000 lines"
const std::string kLinesText = benchCount(kLines) + " lines";

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString bigScript(int lines, bool withDataUrlText) {
    QString text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        if (withDataUrlText && i == lines / 3)
            text += QStringLiteral("var icon = \"data:image/png;base64,iVBORw0KGgo\";\n");
        else
            text += QStringLiteral("    var value%1 = game.compute(%1, \"text\"); // note\n").arg(i);
    }
    return text;
}

struct Keystrokes {
    double mean = 0, median = 0, max = 0;
};

// kKeys characters (200) typed at the start of the middle line (10,000), each followed by a repaint of the view (and
// of the gutter).
Keystrokes typeInto(QAbstractScrollArea* edit, QWidget* gutter) {
    std::vector<double> times;
    const QString typed = QStringLiteral("abcdefghij");
    for (int i = 0; i < kKeys; ++i) {
        const QString c(typed.at(i % typed.size()));
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(edit, &release);
        edit->viewport()->repaint();
        if (gutter) gutter->repaint();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    Keystrokes result;
    for (double t : times) result.mean += t;
    result.mean /= times.size();
    result.median = times[times.size() / 2];
    result.max = times.back();
    return result;
}

// The reference's highlighter: keywords, numbers, strings and line comments.
class SmallHighlighter : public QSyntaxHighlighter {
public:
    explicit SmallHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        keyword.setForeground(Qt::blue);
        number.setForeground(Qt::darkGreen);
        string.setForeground(Qt::darkRed);
        comment.setForeground(Qt::gray);
    }

protected:
    void highlightBlock(const QString& text) override {
        static const QRegularExpression words(QStringLiteral("\\b(var|function|return|if|else|for|while|new)\\b"));
        static const QRegularExpression numbers(QStringLiteral("\\b\\d+\\b"));
        static const QRegularExpression strings(QStringLiteral("\"[^\"]*\""));
        mark(text, words, keyword);
        mark(text, numbers, number);
        mark(text, strings, string);
        const int slashes = text.indexOf(QLatin1String("//"));
        if (slashes >= 0) setFormat(slashes, text.size() - slashes, comment);
    }

private:
    void mark(const QString& text, const QRegularExpression& pattern, const QTextCharFormat& format) {
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(match.capturedStart(), match.capturedLength(), format);
        }
    }
    QTextCharFormat keyword, number, string, comment;
};

struct Opening {
    double openMs = 0;
    Keystrokes keys;
};

// Qt's plain-text editor with the small highlighter, in the editor's font and size: reads the file, shows it
// highlighted, then takes the keystrokes.
Opening referenceRun(const QString& file) {
    QPlainTextEdit edit;
    QFont font(QStringLiteral("Consolas"), 12);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
    edit.setFont(font);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(1200, 800);
    edit.show();
    QApplication::processEvents();
    SmallHighlighter highlighter(edit.document());

    Opening result;
    const auto openStart = Clock::now();
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    edit.setPlainText(QString::fromUtf8(in.readAll()));
    QApplication::processEvents();
    edit.viewport()->repaint();
    result.openMs = msSince(openStart);

    edit.setTextCursor(QTextCursor(edit.document()->findBlockByNumber(kLines / 2 - 1)));
    QApplication::processEvents();
    result.keys = typeInto(&edit, nullptr);
    return result;
}

void typingRun(const char* label, bool withDataUrlText) {
    MycodeEdit edit;
    edit.resize(1200, 800);
    edit.show();
    QApplication::processEvents();

    const auto loadStart = Clock::now();
    edit.setText(bigScript(kLines, withDataUrlText));
    edit.viewport()->repaint();
    edit.lineNumberArea->repaint();
    QApplication::processEvents();
    const double loadMs = msSince(loadStart);

    edit.gotoLine(QString(), kLines / 2);
    QApplication::processEvents();
    const Keystrokes keys = typeInto(&edit, edit.lineNumberArea);
    std::printf("editor %-28s load+show %8.1f ms   keystroke mean %6.2f ms  median %6.2f ms  max %6.2f ms\n", label,
                loadMs, keys.mean, keys.median, keys.max);
}

// Editor tabs of the project Big in a window of their own; the tab switch reaches the tabs as in the main window.
struct TabsWindow {
    QWidget window;
    ProjectSession session;
    std::unique_ptr<EditorTabs> tabs;

    explicit TabsWindow(const testsupport::TempDir& dir) {
        window.resize(1300, 900);
        session.setLocation(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
        tabs.reset(new EditorTabs(session, &window, {}));
        tabs->codeTabWidget->resize(1300, 900);
        QObject::connect(tabs->codeTabWidget, &QTabWidget::currentChanged, tabs.get(), &EditorTabs::currentChanged);
    }
};

// The script opened through the editor tabs, wired as the window wires them: the tab switch reaches the tabs, and
// every text change refreshes the modified mark. Opening ends when the tab is painted with its colours.
Opening tabsRun(const testsupport::TempDir& dir) {
    TabsWindow shown(dir);
    EditorTabs& tabs = *shown.tabs;
    QObject::connect(&tabs, &EditorTabs::editorCreated, &tabs, [&tabs](MycodeEdit* editor) {
        QObject::connect(editor, &QTextEdit::textChanged, &tabs, QOverload<>::of(&EditorTabs::updateModifiedMark));
    });
    shown.window.show();
    QApplication::processEvents();

    Opening result;
    const auto openStart = Clock::now();
    tabs.openFileTab(QStringLiteral("Big/main.js"));
    QApplication::processEvents();
    MycodeEdit* edit = tabs.currentEdit;
    edit->viewport()->repaint();
    edit->lineNumberArea->repaint();
    result.openMs = msSince(openStart);

    edit->gotoLine(QString(), kLines / 2);
    QApplication::processEvents();
    result.keys = typeInto(edit, edit->lineNumberArea);
    edit->undo();
    tabs.closeAll();
    return result;
}

// Closing the 20,000-line tab in front: once with a small tab behind it that comes to the front, once as the last tab.
void closeRun(const testsupport::TempDir& dir) {
    TabsWindow shown(dir);
    EditorTabs& tabs = *shown.tabs;
    shown.window.show();
    QApplication::processEvents();
    double ms[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        if (run == 0) tabs.openFileTab(QStringLiteral("Big/small.js"));
        tabs.openFileTab(QStringLiteral("Big/main.js"));
        QApplication::processEvents();
        tabs.currentEdit->viewport()->repaint();
        const auto start = Clock::now();
        tabs.closeTab(tabs.codeTabWidget->currentIndex());
        QApplication::processEvents();
        ms[run] = msSince(start);
        if (run == 0) tabs.closeAll();
    }
    std::printf("editor tab, %s: close with a tab behind it %6.1f ms, close as the last tab %6.1f ms\n",
                kLinesText.c_str(), ms[0], ms[1]);
}

// The reference's open time, for the window's open below.
double compareWithReference() {
    testsupport::TempDir dir;
    dir.write("Big/Big.gmp", R"({"proName":"Big","file":{"n":["main.js","small.js"]},"scene":{}})");
    dir.write("Big/main.js", bigScript(kLines, false).toStdString());
    dir.write("Big/small.js", "var small = 1;\n");
    const Opening reference = referenceRun(QString::fromStdString(dir.str() + "/Big/main.js"));
    const Opening tab = tabsRun(dir);
    std::printf(
        "reference: QPlainTextEdit + small highlighter, %s: open %8.1f ms   keystroke mean %6.2f ms  "
        "median %6.2f ms  max %6.2f ms\n",
        kLinesText.c_str(), reference.openMs, reference.keys.mean, reference.keys.median, reference.keys.max);
    std::printf(
        "editor tab, highlighter on, %s:       open %8.1f ms   keystroke mean %6.2f ms  "
        "median %6.2f ms  max %6.2f ms\n",
        kLinesText.c_str(), tab.openMs, tab.keys.mean, tab.keys.median, tab.keys.max);
    std::printf(
        "ratio tab/reference: open %.2fx (goal under 1 s and 4x), keystroke median %.2fx, mean %.2fx (goal 2x)\n",
        tab.openMs / reference.openMs, tab.keys.median / reference.keys.median, tab.keys.mean / reference.keys.mean);
    closeRun(dir);
    return reference.openMs;
}

void projectTreeRun() {
    testsupport::TempDir dir;
    QJsonArray rootNames;
    QJsonObject subs;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("folder%1").arg(f, 2, 10, QLatin1Char('0'));
        QJsonArray names;
        for (int s = 0; s < kScriptsPerFolder; ++s) {
            const QString script = QStringLiteral("script%1.js").arg(s);
            names.append(script);
            dir.write(("Big/" + folder + "/" + script).toStdString(), "// script\n");
        }
        rootNames.append(folder);
        subs.insert(folder, QJsonObject{{"n", names}});
    }
    rootNames.append(QStringLiteral("main.js"));
    dir.write("Big/main.js", "");
    const QJsonObject project{
        {"proName", "Big"}, {"file", QJsonObject{{"n", rootNames}, {"c", subs}}}, {"scene", QJsonObject()}};
    dir.write("Big/Big.gmp", QJsonDocument(project).toJson().toStdString());

    QTreeView view;
    view.resize(300, 800);
    view.show();
    QApplication::processEvents();
    const int rounds = kTreeRounds;
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        QJsonObject proJson;
        QString currentFile;
        auto result = projecttree::loadProject(QString::fromStdString(dir.str()), "Big", proJson, currentFile);
        QStandardItemModel* model = result.model.release();
        QAbstractItemModel* old = view.model();
        view.setModel(model);
        view.expand(model->index(0, 0));
        view.viewport()->repaint();
        total += msSince(start);
        if (old) delete old;
    }
    delete view.model();
    std::printf("project tree %s scripts in %d folders: load and show %.1f ms (mean of %d)\n",
                benchCount(kFolders * kScriptsPerFolder).c_str(), kFolders, total / rounds, rounds);
}

#ifdef EDITOR_BENCH_WITH_SHELL
// The same script in a tab of the main window: opening the project with its main script (against the reference's
// open of the same file), then typing, where each keystroke also refreshes the tab's modified mark against the file;
// then a theme switch.
void tabRun(double referenceOpenMs) {
    testsupport::TempDir dir;
    dir.write("Big/Big.gmp", R"({"proName":"Big","file":{"n":["main.js"]},"scene":{}})");
    dir.write("Big/main.js", bigScript(kLines, false).toStdString());
    // The window ends the games of the runtime beside it when a project closes: give it a folder of its own, so the
    // games that run from the build folder meanwhile go on.
    appfolder::setPath(QString::fromStdString(dir.str()));
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const auto openStart = Clock::now();
    window.openPro(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
    QApplication::processEvents();
    window.editorTabs().currentEdit->viewport()->repaint();
    const double openMs = msSince(openStart);

    MycodeEdit* edit = window.editorTabs().currentEdit;
    edit->gotoLine(QString(), kLines / 2);
    QApplication::processEvents();
    const Keystrokes keys = typeInto(edit, edit->lineNumberArea);
    std::printf("window %-28s open project+tab %6.1f ms   keystroke mean %6.2f ms  median %6.2f ms  max %6.2f ms\n",
                kLinesText.c_str(), openMs, keys.mean, keys.median, keys.max);
    std::printf("ratio window open/reference open %.2fx\n", openMs / referenceOpenMs);
    // A theme switch re-colours the script in front.
    const auto themeStart = Clock::now();
    window.applyTheme();
    QApplication::processEvents();
    edit->viewport()->repaint();
    std::printf("window %-28s theme switch    %6.1f ms\n", kLinesText.c_str(), msSince(themeStart));
    // Leave without the save question.
    edit->undo();
    window.closePro();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    typingRun(kLinesText.c_str(), false);
    typingRun((kLinesText + " with data URL").c_str(), true);
    projectTreeRun();
    const double referenceOpenMs = compareWithReference();
#ifdef EDITOR_BENCH_WITH_SHELL
    tabRun(referenceOpenMs);
#else
    (void)referenceOpenMs;
#endif
    return 0;
}
