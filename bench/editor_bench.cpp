// Prints: the time to load a 20,000-line script into the editor and show it, the time per typed character
// (keystroke to repaint, target under 16 ms), and the time to build and show the tree of a project with 1,000 scripts
// in 50 folders. Then a project's main.js of 20,000 lines, 40,000 lines and 10 MB opened in an editor tab against
// references measured in the same interleaved rounds: a bare QTextEdit with the editor's highlighter, and one with a
// small highlighter, each made, filled and shown as a tab is. Figures: the first paint, the time until the document is
// laid out and the event loop has nothing left to do (idle), how often the tab read the file, and at 20,000 lines the
// keystrokes. Goals against the bare QTextEdit with the same highlighter: first paint, idle and keystrokes within
// 1.5x, the file read once. Then the time to close a tab, and the main window opening the project. Then, in the main
// window, the problems check after a one-character edit against one compile of the edited script (goal 1x), typing in
// bursts with the check on against the bare QTextEdit (goal 1.5x), and opening projects whose mark files hold
// 100,000 to 400,000 lines. "open", "check" and "marks [lines...]" run one part alone.
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/projects/project_tree.h"
#ifdef EDITOR_BENCH_WITH_SHELL
#include "ide/editor/editor_tabs.h"
#include "ide/editor/syntax_check.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/search/problems_panel.h"
#include "ide/shell/mainwindow.h"
#endif
#include "bench/bench_size.h"
#include "quickjs.h"
#include "tests/support/file_opens.h"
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

// One character typed and the view (and the gutter) repainted; the milliseconds it took.
double typeKey(QAbstractScrollArea* edit, QWidget* gutter, QChar key) {
    const QString c(key);
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
    QApplication::sendEvent(edit, &release);
    edit->viewport()->repaint();
    if (gutter) gutter->repaint();
    return msSince(start);
}

// kKeys characters (200) typed at the start of the middle line (10,000), each followed by a repaint of the view (and
// of the gutter).
Keystrokes typeInto(QAbstractScrollArea* edit, QWidget* gutter) {
    std::vector<double> times;
    const QString typed = QStringLiteral("abcdefghij");
    for (int i = 0; i < kKeys; ++i) {
        times.push_back(typeKey(edit, gutter, typed.at(i % typed.size())));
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

QFont editorFont() {
    QFont font(QStringLiteral("Consolas"), 12);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
    return font;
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

// Editor tabs of the project Big in a window of their own, wired as the main window wires them: the tab switch
// reaches the tabs, and every text change refreshes the modified mark.
struct TabsWindow {
    QWidget window;
    ProjectSession session;
    std::unique_ptr<EditorTabs> tabs;

    explicit TabsWindow(const testsupport::TempDir& dir) {
        window.resize(1300, 900);
        session.setLocation(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
        tabs.reset(new EditorTabs(session, &window, {}));
        tabs->codeTabWidget->resize(1300, 900);
        EditorTabs* t = tabs.get();
        QObject::connect(t->codeTabWidget, &QTabWidget::currentChanged, t, &EditorTabs::currentChanged);
        QObject::connect(t, &EditorTabs::editorCreated, t, [t](MycodeEdit* editor) {
            QObject::connect(editor, &QTextEdit::textChanged, t, QOverload<>::of(&EditorTabs::updateModifiedMark));
        });
        window.show();
        QApplication::processEvents();
    }
};

// The project Big with main.js and small.js; returns main.js's path.
QString writeBigProject(const testsupport::TempDir& dir, const std::string& mainText) {
    dir.write("Big/Big.gmp", R"({"proName":"Big","file":{"n":["main.js","small.js"]},"scene":{}})");
    dir.write("Big/small.js", "var small = 1;\n");
    return QString::fromStdString(dir.write("Big/main.js", mainText).string());
}

// Closing the 20,000-line tab in front: once with a small tab behind it that comes to the front, once as the last tab.
void closeRun(const testsupport::TempDir& dir) {
    TabsWindow shown(dir);
    EditorTabs& tabs = *shown.tabs;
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

// ---- Opening a large script: the editor tab against a bare QTextEdit, in interleaved rounds ----

// Ends a widget's first paint inside the filter, so that the time taken includes the painting.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(Clock::time_point start) : start_(start) {}
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    double ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        watched->removeEventFilter(this);
        QApplication::sendEvent(watched, event);
        ms = msSince(start_);
        return true;
    }

private:
    Clock::time_point start_;
};

struct OpenTimes {
    double firstPaintMs = 0, idleMs = 0;
    Keystrokes keys;
};

// Runs the event loop until the widget has painted, then until the document is laid out to its last line and nothing
// is left to do (a lazy layout's timers included). Both times count from start.
OpenTimes untilPaintedAndIdle(const FirstPaint& paint, QTextDocument* document, Clock::time_point start) {
    while (paint.ms < 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto laidOut = [document] {
        const QTextLayout* last = document->lastBlock().layout();
        return last && last->lineCount() > 0;
    };
    for (QApplication::processEvents(); !laidOut(); QApplication::processEvents())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    OpenTimes times;
    times.firstPaintMs = paint.ms;
    times.idleMs = msSince(start);
    return times;
}

using HighlighterFactory = std::function<void(QTextDocument*)>;

// A bare QTextEdit in the editor's font without wrapping, made in a shown window: it gets the highlighter and the
// file's text, then is shown, as a tab is. With typing, kKeys keystrokes at the middle line follow.
OpenTimes openBare(QWidget& window, const QString& file, const HighlighterFactory& highlight, bool typing) {
    const auto start = Clock::now();
    FirstPaint paint(start);
    auto edit = std::make_unique<QTextEdit>(&window);
    edit->setFont(editorFont());
    edit->setLineWrapMode(QTextEdit::NoWrap);
    edit->setGeometry(window.rect());
    highlight(edit->document());  // the document owns it
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    edit->setPlainText(QString::fromUtf8(in.readAll()));
    paint.watch(edit->viewport());
    edit->show();
    OpenTimes times = untilPaintedAndIdle(paint, edit->document(), start);
    if (typing) {
        edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(kLines / 2 - 1)));
        QApplication::processEvents();
        times.keys = typeInto(edit.get(), nullptr);
    }
    return times;
}

// The project's main.js opened in a tab; reads counts how often the file was opened meanwhile.
OpenTimes openTab(TabsWindow& shown, const QString& file, int& reads, bool typing) {
    EditorTabs& tabs = *shown.tabs;
    testsupport::FileOpenCounter opens(file.toStdString());
    const auto start = Clock::now();
    FirstPaint paint(start);
    const auto watching = QObject::connect(&tabs, &EditorTabs::editorCreated,
                                           [&paint](MycodeEdit* editor) { paint.watch(editor->viewport()); });
    tabs.openFileTab(QStringLiteral("Big/main.js"));
    QObject::disconnect(watching);
    OpenTimes times = untilPaintedAndIdle(paint, tabs.currentEdit->document(), start);
    reads = opens.watching() ? opens.opens() : -1;
    if (typing) {
        MycodeEdit* edit = tabs.currentEdit;
        edit->gotoLine(QString(), kLines / 2);
        QApplication::processEvents();
        times.keys = typeInto(edit, edit->lineNumberArea);
        edit->undo();
    }
    tabs.closeAll();
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Side {
    const char* name;
    std::vector<double> paint, idle, keyMedian, keyMean;
    void add(const OpenTimes& t) {
        paint.push_back(t.firstPaintMs);
        idle.push_back(t.idleMs);
        keyMedian.push_back(t.keys.median);
        keyMean.push_back(t.keys.mean);
    }
    void print() const {
        std::printf("  %-38s first paint %8.1f ms   idle %8.1f ms\n", name, median(paint), median(idle));
    }
};

// The script of a case: lines of bigScript, or as many as reach bytes.
QString caseScript(int lines, int bytes) {
    if (lines > 0) return bigScript(lines, false);
    QString text = bigScript(bytes / 40, false);  // ASCII lines of more than 40 characters
    text.truncate(text.lastIndexOf(QLatin1Char('\n'), bytes - 1) + 1);
    return text;
}

// First paint and idle of each size, median of the rounds, with the tab's ratios to the bare QTextEdit that has the
// same highlighter (goal 1.5x) and to one with the small highlighter; at the first size also keystrokes. Returns the
// bare editor's first paint at the first size.
double compareWithReference() {
    struct Case {
        std::string label;
        int lines, bytes;
    };
    const std::vector<Case> cases = {
        {kLinesText, kLines, 0},
        {benchCount(2 * kLines) + " lines", 2 * kLines, 0},
        {benchSmoke() ? "20 KB" : "10 MB", 0, benchSize(10 << 20, 20 << 10)},
    };
    const int rounds = benchSize(3, 1);
    double firstReferencePaint = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        const bool typing = c == 0;
        testsupport::TempDir dir;
        const std::string text = caseScript(cases[c].lines, cases[c].bytes).toStdString();
        const QString file = writeBigProject(dir, text);
        Side same{"bare QTextEdit + CodeHighLighter", {}, {}, {}, {}};
        Side small{"bare QTextEdit + small highlighter", {}, {}, {}, {}};
        Side tab{"editor tab", {}, {}, {}, {}};
        int reads = 0;
        for (int round = 0; round < rounds; ++round) {
            // Each side goes first in turn.
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + turn) % 3) {
                    case 0: {
                        TabsWindow shown(dir);
                        tab.add(openTab(shown, file, reads, typing));
                        break;
                    }
                    case 1: {
                        QWidget window;
                        window.resize(1300, 900);
                        window.show();
                        same.add(openBare(
                            window, file, [](QTextDocument* d) { new CodeHighLighter(d); }, typing));
                        break;
                    }
                    default: {
                        QWidget window;
                        window.resize(1300, 900);
                        window.show();
                        small.add(openBare(
                            window, file, [](QTextDocument* d) { new SmallHighlighter(d); }, false));
                        break;
                    }
                }
            }
        }
        std::printf("open %s (%.1f MB), median of %d rounds:\n", cases[c].label.c_str(), text.size() / 1048576.0,
                    rounds);
        small.print();
        same.print();
        tab.print();
        std::printf("  editor tab read the file %d time(s)\n", reads);
        std::printf(
            "ratio tab/reference, %s: first paint %.2fx, idle %.2fx (goal 1.5x); against the small highlighter "
            "%.2fx, %.2fx\n",
            cases[c].label.c_str(), median(tab.paint) / median(same.paint), median(tab.idle) / median(same.idle),
            median(tab.paint) / median(small.paint), median(tab.idle) / median(small.idle));
        if (typing) {
            std::printf("ratio tab/reference, %s: keystroke median %.2fx (%.2f ms / %.2f ms), mean %.2fx (goal 1.5x)\n",
                        cases[c].label.c_str(), median(tab.keyMedian) / median(same.keyMedian), median(tab.keyMedian),
                        median(same.keyMedian), median(tab.keyMean) / median(same.keyMean));
            firstReferencePaint = median(same.paint);
        }
    }
    return firstReferencePaint;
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
        const projectfile::Location location{"Big", QString::fromStdString(dir.str()), "Big"};
        auto result = projecttree::loadProject(location, proJson, currentFile, ProjectRoot(location.folder()));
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

// One tree command (a new folder at the root) on a project whose root folder node maps `members` sub-folders, as the
// IDE runs it: the project file read, edited in place and written, then the tree built again. Returns the time in
// ms, or a negative value when the command did not do what it claims.
double treeCommandMs(int members, double* fileMb) {
    testsupport::TempDir dir;
    QJsonObject subs;
    for (int i = 0; i < members; ++i) subs.insert(QStringLiteral("d%1").arg(i, 6, 10, QLatin1Char('0')), QJsonObject());
    const QJsonObject project{
        {"proName", "Big"}, {"file", QJsonObject{{"n", QJsonArray{"main.js"}}, {"c", subs}}}, {"scene", QJsonObject()}};
    const QByteArray text = QJsonDocument(project).toJson();
    *fileMb = double(text.size()) / (1 << 20);
    dir.write("Big/Big.gmp", text.toStdString());
    dir.write("Big/main.js", "");
    ProjectSession session;
    session.setLocation(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
    QString currentFile;
    if (session.load(currentFile).status != projecttree::LoadResult::Ok) return -1;

    const auto start = Clock::now();
    QString error;
    const bool changed = session.change(
        [](QJsonObject& p) {
            QJsonObject root = p.value("file").toObject();
            QJsonArray names = root.value("n").toArray();
            names.append(QStringLiteral("added"));
            QJsonObject folders = root.value("c").toObject();
            folders.insert(QStringLiteral("added"), QJsonObject());
            root.insert("n", names);
            root.insert("c", folders);
            p.insert("file", root);
            return true;
        },
        &error);
    const auto result = session.load(currentFile);
    const double ms = msSince(start);
    const QJsonObject after = session.proJson.value("file").toObject().value("c").toObject();
    if (!changed || result.status != projecttree::LoadResult::Ok || after.size() != members + 1) return -1;
    return ms;
}

bool treeCommandRun(const std::vector<int>& sizes) {
    std::vector<double> perMember;
    for (int members : sizes) {
        double mb = 0;
        const double ms = treeCommandMs(members, &mb);
        if (ms < 0) {
            std::printf("tree command, %s members: the command failed\n", benchCount(members).c_str());
            return false;
        }
        std::printf("tree command, %s members (%.1f MB project file): %.0f ms\n", benchCount(members).c_str(), mb, ms);
        perMember.push_back(ms / members);
    }
    if (sizes.size() >= 2)
        std::printf("tree command time per member, %s against %s members: %.2fx (linear: about 1)\n",
                    benchCount(sizes.back()).c_str(), benchCount(sizes.front()).c_str(),
                    perMember.back() / perMember.front());
    return true;
}

#ifdef EDITOR_BENCH_WITH_SHELL
// The same script in a tab of the main window: opening the project with its main script (against the reference's
// open of the same file), then typing, where each keystroke also refreshes the tab's modified mark against the file;
// then a theme switch.
void tabRun(double referenceOpenMs) {
    testsupport::TempDir dir;
    const QString file = writeBigProject(dir, bigScript(kLines, false).toStdString());
    // The window ends the games of the runtime beside it when a project closes: give it a folder of its own, so the
    // games that run from the build folder meanwhile go on.
    appfolder::setPath(QString::fromStdString(dir.str()));
    MainWindow window;
    window.show();
    QApplication::processEvents();
    testsupport::FileOpenCounter opens(file.toStdString());
    const auto openStart = Clock::now();
    FirstPaint paint(openStart);
    QObject::connect(&window.editorTabs(), &EditorTabs::editorCreated,
                     [&paint](MycodeEdit* editor) { paint.watch(editor->viewport()); });
    window.openPro(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
    MycodeEdit* edit = window.editorTabs().currentEdit;
    const OpenTimes open = untilPaintedAndIdle(paint, edit->document(), openStart);
    std::printf("window %-28s opening the project read main.js %d time(s)\n", kLinesText.c_str(), opens.opens());

    edit->gotoLine(QString(), kLines / 2);
    QApplication::processEvents();
    const Keystrokes keys = typeInto(edit, edit->lineNumberArea);
    std::printf(
        "window %-28s open project+tab: first paint %6.1f ms, idle %6.1f ms   keystroke mean %6.2f ms  median "
        "%6.2f ms  max %6.2f ms\n",
        kLinesText.c_str(), open.firstPaintMs, open.idleMs, keys.mean, keys.median, keys.max);
    std::printf("ratio window first paint/reference first paint %.2fx\n", open.firstPaintMs / referenceOpenMs);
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

// ---- The problems check while typing, in the main window ----

// The process's CPU and that of its ended children, where the problems check compiles.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6 + children.ru_utime.tv_sec * 1e3 + children.ru_utime.tv_usec / 1e3 +
           children.ru_stime.tv_sec * 1e3 + children.ru_stime.tv_usec / 1e3;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void untilLaidOut(QTextDocument* document) {
    const auto laidOut = [document] {
        const QTextLayout* last = document->lastBlock().layout();
        return last && last->lineCount() > 0;
    };
    while (!laidOut()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

// Runs the event loop for ms; returns the longest single pass, the longest time the window could not answer.
double runEventLoopFor(double ms) {
    const auto start = Clock::now();
    double longest = 0;
    while (msSince(start) < ms) {
        const auto pass = Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, msSince(pass));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

// What typing in bursts cost: each key (keystroke to repaint), the process's CPU per key over the whole session
// (a check that runs meanwhile included) and the longest pass of the event loop in the pauses.
struct TypingSession {
    std::vector<double> keys;
    double cpuPerKeyMs = 0, longestPassMs = 0;
};

// Bursts of ten keys at the middle line, each followed by a pause of 700 ms: the check starts 500 ms after the last
// change, so the next burst comes while it runs. idle() waits for what the session left running.
TypingSession typeInBursts(QAbstractScrollArea* edit, QWidget* gutter, const std::function<void()>& idle) {
    const int bursts = benchSize(12, 2), perBurst = 10;
    const QString typed = QStringLiteral("abcdefghij");
    TypingSession session;
    const double cpuStart = cpuMs();
    for (int b = 0; b < bursts; ++b) {
        for (int i = 0; i < perBurst; ++i) {
            session.keys.push_back(typeKey(edit, gutter, typed.at(i)));
        }
        session.longestPassMs = std::max(session.longestPassMs, runEventLoopFor(700));
    }
    if (idle) idle();
    session.cpuPerKeyMs = (cpuMs() - cpuStart) / session.keys.size();
    return session;
}

void printSession(const char* name, const TypingSession& s) {
    const Spread keys = spread(s.keys);
    std::printf(
        "  %-34s keystroke min %6.2f  median %6.2f  max %7.2f ms   CPU per key %7.2f ms   longest pause "
        "pass %7.1f ms\n",
        name, keys.min, keys.median, keys.max, s.cpuPerKeyMs, s.longestPassMs);
}

// One compile-only QuickJS compile of the whole text as a module, in this process: the peer of the problems check.
bool compilesWhole(const QByteArray& text) {
    JSRuntime* runtime = JS_NewRuntime();
    JSContext* context = JS_NewContext(runtime);
    JSValue result = JS_Eval(context, text.constData(), size_t(text.size()), "main.js",
                             JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
    const bool compiled = !JS_IsException(result);
    JS_FreeValue(context, compiled ? result : JS_GetException(context));
    JS_FreeContext(context);
    JS_FreeRuntime(runtime);
    return compiled;
}

// main.js of 40,000 lines and three scripts of 10,000 lines in the main window, the problems check on: what one check
// costs after a one-character edit against one whole QuickJS compile of main.js, then typing in bursts against a bare
// QTextEdit with the editor's highlighter typed in the same rhythm, in interleaved rounds. Every edit keeps the scripts
// valid: false when the edited script does not compile.
bool checkRun() {
    const int mainLines = 2 * kLines, otherLines = kLines / 2;
    testsupport::TempDir dir;
    dir.write("Big/Big.gmp", R"({"proName":"Big","file":{"n":["main.js","a.js","b.js","c.js"]},"scene":{}})");
    for (const char* name : {"Big/a.js", "Big/b.js", "Big/c.js"})
        dir.write(name, bigScript(otherLines, false).toStdString());
    const QString file =
        QString::fromStdString(dir.write("Big/main.js", bigScript(mainLines, false).toStdString()).string());
    appfolder::setPath(QString::fromStdString(dir.str()));
    MainWindow window;
    window.show();
    QApplication::processEvents();
    window.openPro(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
    MycodeEdit* edit = window.editorTabs().currentEdit;
    untilLaidOut(edit->document());
    // Typed into the comment that ends the middle line, so the script stays valid and is compiled whole.
    const auto toTheMiddleComment = [mainLines](QTextEdit* editor) {
        QTextCursor cursor(editor->document()->findBlockByNumber(mainLines / 2 - 1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
    };
    toTheMiddleComment(edit);
    ProblemsPanel& problems = window.problemsPanel();
    int reports = 0;
    QObject::connect(&problems, &ProblemsPanel::rowsShown, [&reports] { ++reports; });
    const auto checkIdle = [&problems] {
        while (problems.check().isRunning()) runEventLoopFor(5);
        QApplication::processEvents();
    };
    // One check now, the one that opening the project asked for.
    window.lintTimer()->stop();
    checkIdle();
    window.showErrorTreeView(QString());
    while (reports == 0) runEventLoopFor(5);

    const int rounds = benchSize(5, 1);
    std::vector<double> checkCpu, checkWall, compileCpu;
    for (int r = 0; r < rounds; ++r) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &press);
        // The key's own work (highlighting, layout, painting) done before the check is measured.
        window.lintTimer()->stop();
        checkIdle();
        runEventLoopFor(300);
        window.lintTimer()->stop();
        const int before = reports;
        const double cpu = cpuMs();
        const auto start = Clock::now();
        window.showErrorTreeView(QString());
        while (reports == before) runEventLoopFor(1);
        checkCpu.push_back(cpuMs() - cpu);
        checkWall.push_back(msSince(start));
        const QString text = edit->getText();
        const double compileStart = cpuMs();
        const bool compiled = compilesWhole(text.toUtf8());
        compileCpu.push_back(cpuMs() - compileStart);
        const SyntaxError error = checkScriptSyntax(text);
        if (!compiled || error.found || problems.errorCount != 0) {
            std::fprintf(stderr, "the edited script does not compile: %d: %s (%d problems shown)\n", error.line,
                         qPrintable(error.message), problems.errorCount);
            return false;
        }
    }
    const Spread check = spread(checkCpu), wall = spread(checkWall), compile = spread(compileCpu);
    std::printf("problems check after a one-character edit, main.js %s lines + 3 x %s lines, %d rounds:\n",
                benchCount(mainLines).c_str(), benchCount(otherLines).c_str(), rounds);
    std::printf("  check CPU      min %7.1f  median %7.1f  max %7.1f ms (wall median %.1f ms)\n", check.min,
                check.median, check.max, wall.median);
    std::printf("  one whole QuickJS compile of main.js, CPU  min %7.1f  median %7.1f  max %7.1f ms\n", compile.min,
                compile.median, compile.max);
    std::printf("ratio check/compile of the edited file: %.2fx (goal 1x)\n", check.median / compile.median);

    // Typing with the check on against the bare editor, each side first in turn.
    QWidget bareWindow;
    bareWindow.resize(1300, 900);
    bareWindow.show();
    const int typingRounds = benchSize(3, 1);
    std::vector<double> tabMedian, bareMedian, tabCpu, bareCpu, tabMean, bareMean;
    for (int r = 0; r < typingRounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((r + turn) % 2 == 0) {
                toTheMiddleComment(edit);
                QApplication::processEvents();
                const TypingSession s = typeInBursts(edit, edit->lineNumberArea, checkIdle);
                printSession("window tab, check on", s);
                tabMedian.push_back(spread(s.keys).median);
                tabMean.push_back(std::accumulate(s.keys.begin(), s.keys.end(), 0.0) / s.keys.size());
                tabCpu.push_back(s.cpuPerKeyMs);
            } else {
                QTextEdit bare(&bareWindow);
                bare.setFont(editorFont());
                bare.setLineWrapMode(QTextEdit::NoWrap);
                bare.setGeometry(bareWindow.rect());
                new CodeHighLighter(bare.document());
                QFile in(file);
                in.open(QIODevice::ReadOnly);
                bare.setPlainText(QString::fromUtf8(in.readAll()));
                bare.show();
                untilLaidOut(bare.document());
                toTheMiddleComment(&bare);
                QApplication::processEvents();
                const TypingSession s = typeInBursts(&bare, nullptr, {});
                printSession("bare QTextEdit + CodeHighLighter", s);
                bareMedian.push_back(spread(s.keys).median);
                bareMean.push_back(std::accumulate(s.keys.begin(), s.keys.end(), 0.0) / s.keys.size());
                bareCpu.push_back(s.cpuPerKeyMs);
            }
        }
    }
    std::printf(
        "ratio window tab with the check/reference, %s lines: keystroke median %.2fx, mean %.2fx (goal 1.5x); CPU per "
        "key %.2fx\n",
        benchCount(mainLines).c_str(), median(tabMedian) / median(bareMedian), median(tabMean) / median(bareMean),
        median(tabCpu) / median(bareCpu));
    window.lintTimer()->stop();
    checkIdle();
    edit->document()->setModified(false);
    while (edit->document()->isUndoAvailable()) edit->undo();
    window.closePro();
    return true;
}

// A project whose "debug" and "bookmark" files each hold n lines of main.js (20,000 lines): the main window opening it,
// until main.js is painted and laid out; min, median and max of the rounds.
void markFilesRun(const std::vector<int>& sizes) {
    const int rounds = benchSize(3, 1);
    for (int n : sizes) {
        testsupport::TempDir dir;
        writeBigProject(dir, bigScript(kLines, false).toStdString());
        std::string lines, bookmarks = ",", entries;
        lines.reserve(size_t(n) * 8);
        for (int i = 1; i <= n; ++i) {
            lines += (i > 1 ? "," : "") + std::to_string(i);
            bookmarks += (i > 1 ? "," : "") + std::to_string(i);
            entries += (i > 1 ? ",\"main.js," : "\"main.js,") + std::to_string(i) + "\"";
        }
        dir.write("Big/debug", "{\n    \"main.js\": \"" + lines + "\"\n}\n");
        dir.write("Big/bookmark", "{\"arr\":[" + entries + "],\"data\":{\"main.js\":\"" + bookmarks + "\"}}\n");
        appfolder::setPath(QString::fromStdString(dir.str()));
        std::vector<double> paints, idles;
        int shown = 0;
        for (int r = 0; r < rounds; ++r) {
            MainWindow window;
            window.show();
            QApplication::processEvents();
            const auto start = Clock::now();
            FirstPaint paint(start);
            QObject::connect(&window.editorTabs(), &EditorTabs::editorCreated,
                             [&paint](MycodeEdit* editor) { paint.watch(editor->viewport()); });
            window.openPro(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
            const OpenTimes open = untilPaintedAndIdle(paint, window.editorTabs().currentEdit->document(), start);
            paints.push_back(open.firstPaintMs);
            idles.push_back(open.idleMs);
            shown = window.editorTabs().currentEdit->debugLines.toVector().size() +
                    window.editorTabs().currentEdit->bookMarkLines.toVector().size();
            window.lintTimer()->stop();
            window.problemsPanel().check().wait();
            window.closePro();
        }
        const Spread paint = spread(paints), idle = spread(idles);
        std::printf(
            "mark files of %s lines each (%.1f MB), main.js %s, %d rounds: open project first paint min %.1f  "
            "median %.1f  max %.1f ms; idle min %.1f  median %.1f  max %.1f ms; marks shown %d\n",
            benchCount(n).c_str(), (lines.size() + bookmarks.size() + entries.size()) / 1048576.0, kLinesText.c_str(),
            rounds, paint.min, paint.median, paint.max, idle.min, idle.median, idle.max, shown);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef EDITOR_BENCH_WITH_SHELL
    // "check": only the problems check while typing; "marks [n...]": only opening projects with large mark files.
    if (argc > 1 && std::strcmp(argv[1], "check") == 0) return checkRun() ? 0 : 1;
    if (argc > 1 && std::strcmp(argv[1], "marks") == 0) {
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty()) sizes = {benchSize(100000, 100), benchSize(200000, 200), benchSize(400000, 400)};
        markFilesRun(sizes);
        return 0;
    }
#endif
    // "tree [members...]": only one tree command on projects of that many folder members.
    if (argc > 1 && std::strcmp(argv[1], "tree") == 0) {
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty()) sizes = {benchSize(40000, 400), benchSize(160000, 1600)};
        return treeCommandRun(sizes) ? 0 : 1;
    }
    // "open" runs only the comparison of the opening.
    const bool openOnly = argc > 1 && std::strcmp(argv[1], "open") == 0;
    if (!openOnly) {
        typingRun(kLinesText.c_str(), false);
        typingRun((kLinesText + " with data URL").c_str(), true);
        projectTreeRun();
        if (!treeCommandRun({benchSize(40000, 400), benchSize(160000, 1600)})) return 1;
    }
    const double referenceOpenMs = compareWithReference();
    if (openOnly) return 0;
    {
        testsupport::TempDir dir;
        writeBigProject(dir, bigScript(kLines, false).toStdString());
        closeRun(dir);
    }
#ifdef EDITOR_BENCH_WITH_SHELL
    tabRun(referenceOpenMs);
    if (!checkRun()) return 1;
    markFilesRun({benchSize(100000, 100), benchSize(200000, 200), benchSize(400000, 400)});
#else
    (void)referenceOpenMs;
#endif
    return 0;
}
