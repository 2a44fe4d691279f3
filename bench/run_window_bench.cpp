// Run of a large project in the real main window (Qt on xcb, on a private Xvfb) with the real Corvex: a project made
// with 新建工程, given 500 scenes, a main.js that names a scene class and 20 MB of resources. Each round clicks Run,
// measures the longest gap between turns of the window's event loop (a 5 ms timer) until the game's line shows in the
// output panel, and clicks 结束. The first Run compiles the scenes; the later ones find nothing changed.
//   run_window_bench [rounds]   (rounds after the first; default 5)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/project_session.h"
#include "tests/ide/debug/window_with_runtime.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folders.h"
#include "tests/support/x11_application.h"

namespace fs = std::filesystem;

namespace {

const char kGameLine[] = " ran function";
constexpr int kGoalMs = 200;

// The window and its runtime as the window tests set them up, shown on the application's X server.
class RunWindow : public idedebugtest::WindowWithRuntime {
public:
    // A bench that stops early still ends its game and closes the window.
    ~RunWindow() override {
        if (window) TearDown();
    }
    bool start() {
        SetUp();
        if (HasFatalFailure() || !window) return false;
        window->resize(1200, 800);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void stop() { TearDown(); }
    void TestBody() override {}

    MainWindow& win() { return *window; }
    const testsupport::TempDir& folder() const { return dir; }
    const QString& rootPath() const { return root; }
};

struct Round {
    bool ran = false;
    qint64 longestPass = 0;
    qint64 lineAfter = 0;
};

double median(std::vector<qint64> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool waitQuiet() {
    return testsupport::processEventsUntilQuiet(120000);
}

// Clicks Run and turns the event loop until the game's line shows (at most a minute): the longest time the window's
// thread went without a turn, and when the line came.
Round runOnce(MainWindow& window) {
    QTextDocument* output = window.outputView()->document();
    Round round;
    QElapsedTimer clock;
    qint64 last = 0;
    QEventLoop loop;
    QTimer tick, limit;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        round.longestPass = std::max(round.longestPass, clock.elapsed() - last);
        last = clock.elapsed();
    });
    // Only text added after the click is searched: the panel drops its oldest lines, so positions do not last.
    QObject::connect(output, &QTextDocument::contentsChange, &loop, [&](int position, int, int added) {
        if (round.ran || added <= 0) return;
        const QTextCursor found = output->find(QString::fromLatin1(kGameLine), position);
        if (found.isNull() || found.selectionStart() >= position + added ||
            !found.block().text().endsWith(QString::fromLatin1(kGameLine)))
            return;
        round.ran = true;
        round.lineAfter = clock.elapsed();
        loop.quit();
    });
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(5);
    limit.start(60000);
    clock.start();
    window.findChild<QPushButton*>("btStar")->click();
    if (!round.ran) loop.exec();
    round.longestPass = std::max(round.longestPass, clock.elapsed() - last);
    return round;
}

int fail(const std::string& line) {
    std::fprintf(stderr, "run_window_bench: %s\n", line.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int later = argc > 1 ? std::atoi(argv[1]) : 5;
    if (later < 1) return fail("rounds must be a number of at least 1");
    const int scenes = benchSize(500, 5);
    const int functions = benchSize(20000, 100);
    const int resources = benchSize(20, 2);
    const size_t resourceBytes = benchSize<size_t>(1 << 20, 4096);

    // The IDE keeps settings in the user's folders and 新建工程 its choices in ./config.ini: both stay private.
    const std::string& own = testsupport::privateTempFolder();
    testsupport::usePrivateUserFolders(own + "/home");
    testsupport::x11Application();
    QDir::setCurrent(QString::fromStdString(own));
    QStringList boxes;
    dialogs::setInformationHandler(
        [&](QWidget*, const QString& title, const QString& text) { boxes << title + ": " + text; });
    dialogs::setQuestionHandler([](QWidget*, const QString&, const QString&) { return QMessageBox::Yes; });
    dialogs::setTextHandler([](QWidget*, const QString&, const QString&) { return QString(); });

    RunWindow bench;
    if (!bench.start()) return fail("the main window did not open on the X server");
    MainWindow& window = bench.win();
    const testsupport::TempDir& dir = bench.folder();
    const QString root = bench.rootPath();

    // 新建工程 as a user fills it in.
    CreatPro* form = window.newProjectWindow();
    window.onNewProAction();
    form->findChild<QTextEdit*>("editName")->setPlainText("Bench");
    form->findChild<QTextEdit*>("editPath")->setPlainText(root + "/games");
    form->findChild<QPushButton*>("btOk")->click();
    const fs::path project = dir.path() / "games/Bench";
    if (!window.session().proLoaded || !fs::exists(project / "Bench.gmp"))
        return fail("新建工程 made no project Bench: " + boxes.join(" | ").toStdString());

    QJsonArray names;
    for (int i = 0; i < scenes; ++i) {
        names.append(QStringLiteral("s%1.scene").arg(i));
        dir.write("games/Bench/scene/s" + std::to_string(i) + ".scene",
                  "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"title\">"
                  "<attribute name=\"Text\" value=\"" +
                      std::to_string(i) + "\"/></element></element></UI>");
    }
    QJsonObject projectFile =
        QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::readFile(project / "Bench.gmp"))).object();
    projectFile["scene"] = QJsonObject{{"name", names}};
    dir.write("games/Bench/Bench.gmp", QJsonDocument(projectFile).toJson().toStdString());
    // main.js names a scene class, so the scene check reads the names it declares.
    std::string main = "var scenes = typeof S" + std::to_string(std::min(7, scenes - 1)) + "UI;\n";
    for (int i = 0; i < functions; ++i) main += "function g" + std::to_string(i) + "(t) {\n  return t * 3 + 1;\n}\n";
    dir.write("games/Bench/main.js", main + "log('ran ' + scenes);\n");
    const std::string block(resourceBytes, 'r');
    for (int i = 0; i < resources; ++i) dir.write("games/Bench/resource/r" + std::to_string(i) + ".png", block);
    window.openPro(root + "/games/Bench/Bench.gmp");
    const int listed = window.session().proJson.value("scene").toObject().value("name").toArray().size();
    if (!window.session().proLoaded || listed != scenes)
        return fail("the project opened with " + std::to_string(listed) + " scenes listed, not " +
                    std::to_string(scenes));

    QPushButton* end = window.findChild<QPushButton*>("btEnd");
    const auto compiled = [&](int i) { return project / ("scene/s" + std::to_string(i) + ".js"); };
    std::map<int, fs::file_time_type> times;
    std::vector<Round> rounds;
    if (!waitQuiet()) return fail("the window was never quiet for a second after opening the project");
    for (int r = 0; r <= later; ++r) {
        const std::string name = "round " + std::to_string(r + 1);
        rounds.push_back(runOnce(window));
        if (!rounds.back().ran)
            return fail(name + ": no game line within 60 s; the output ends with:\n" +
                        window.outputView()->toPlainText().right(2000).toStdString());
        end->click();
        // What the Run still does after the game started is done before its files are looked at.
        if (!waitQuiet()) return fail(name + ": the window was never quiet for a second after 结束");
        for (int i = 0; i < scenes; ++i) {
            std::error_code error;
            const fs::file_time_type time = fs::last_write_time(compiled(i), error);
            if (error) return fail(name + " left no " + compiled(i).string());
            if (r == 0)
                times[i] = time;
            else if (time != times[i])
                return fail(name + " wrote " + compiled(i).string() + " again with nothing changed");
        }
    }
    bench.stop();

    std::vector<qint64> passes, lines;
    for (size_t r = 1; r < rounds.size(); ++r) {
        passes.push_back(rounds[r].longestPass);
        lines.push_back(rounds[r].lineAfter);
    }
    const qint64 laterMax = *std::max_element(passes.begin(), passes.end());
    const qint64 worst = std::max(rounds[0].longestPass, laterMax);
    std::printf("run, %d scenes, first: longest window pass %lld ms, game line after %lld ms\n", scenes,
                static_cast<long long>(rounds[0].longestPass), static_cast<long long>(rounds[0].lineAfter));
    std::printf("run, %d scenes, later (%d rounds): longest window pass median %.0f ms, max %lld ms; game line after "
                "median %.0f ms, max %lld ms\n",
                scenes, later, median(passes), static_cast<long long>(laterMax), median(lines),
                static_cast<long long>(*std::max_element(lines.begin(), lines.end())));
    std::printf("goal: no pass over %d ms: %s (longest %lld ms)\n", kGoalMs, worst > kGoalMs ? "missed" : "met",
                static_cast<long long>(worst));
    return 0;
}
