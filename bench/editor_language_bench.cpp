// Prints: keystroke to repaint on a 20,000-line script with the highlighter on (goal under 16 ms); the workspace
// check of a 100-script project: time until its rows arrive and the longest stall of the GUI thread meanwhile (goal:
// no stall over 16 ms); find in the same project.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_size.h"
#include "ide/editor/CodeHighLighter.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/search/project_search.h"
#include "ide/search/workspace_check.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The typed-in script's lines and keystrokes; the project's folders, scripts per folder and lines per script.
const int kLines = benchSize(20000, 200);
const int kKeys = benchSize(200, 10);
const int kFolders = benchSize(10, 2);
const int kScriptsPerFolder = benchSize(10, 5);
const int kScriptLines = benchSize(300, 30);

// Returns fractional milliseconds since start from the steady clock, so sub-millisecond keystroke
// times keep their precision.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString scriptText(int lines, int seed) {
    QString text;
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0)
            text += QStringLiteral("function step%1_%2(a, b) {\n").arg(seed).arg(i);
        else if (i % 10 == 9)
            text += QStringLiteral("}\n");
        else
            text += QStringLiteral("    var v%1 = game.compute(a, \"text\", [b, {k: %1}]); // note\n").arg(i);
    }
    return text;
}

void typing() {
    MycodeEdit edit;
    edit.resize(1200, 800);
    edit.show();
    edit.setText(scriptText(kLines, 0));
    // The highlighter is attached after the text is set and rehighlight runs once, so the whole
    // document is highlighted before any keystroke is timed.
    CodeHighLighter highlighter(edit.document());
    highlighter.rehighlight();
    // Puts the cursor at the middle block, 10,000 at full size.
    QTextCursor cursor(edit.document()->findBlockByNumber(kLines / 2));
    edit.setTextCursor(cursor);
    // Flushes pending layout and paint events so they don't land in the first sample.
    QApplication::processEvents();
    std::vector<double> times;
    // Each sample covers the synchronous key handling plus immediate repaints of the viewport and
    // the line-number area.
    for (int i = 0; i < kKeys; ++i) {
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&edit, &press);
        edit.viewport()->repaint();
        edit.lineNumberArea->repaint();
        times.push_back(msSince(start));
    }
    // With 200 samples the median is index 100 and p95 index 190; with 10 samples p95 is index 9,
    // the max.
    std::sort(times.begin(), times.end());
    std::printf("keystroke to repaint, %d lines, highlighter on: median %.2f ms, p95 %.2f ms, max %.2f ms\n", kLines,
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
}

// <tmp>/Demo with 100 scripts in 10 folders (at full size), every fifth one failing.
QString makeProject(const testsupport::TempDir& dir) {
    // rootNames lists the folders, and folders maps each folder name to its own list of script
    // names under "n".
    QJsonArray rootNames;
    QJsonObject folders;
    for (int f = 0; f < kFolders; ++f) {
        QJsonArray names;
        for (int s = 0; s < kScriptsPerFolder; ++s) {
            const QString name = QStringLiteral("s%1.js").arg(s);
            names.append(name);
            QString text = scriptText(kScriptLines, f * kScriptsPerFolder + s);
            // Global script index f * kScriptsPerFolder + s; every index divisible by 5 gets a
            // line that doesn't parse, 20 of 100 scripts at full size.
            if ((f * kScriptsPerFolder + s) % 5 == 0) text += QStringLiteral("var broken = (1 + ;\n");
            dir.write(QStringLiteral("Demo/f%1/%2").arg(f).arg(name).toStdString(), text.toStdString());
        }
        const QString folder = QStringLiteral("f%1").arg(f);
        rootNames.append(folder);
        folders.insert(folder, QJsonObject{{"n", names}});
    }
    const QJsonObject project{
        {"proName", "Demo"}, {"file", QJsonObject{{"n", rootNames}, {"c", folders}}}, {"scene", QJsonObject{}}};
    dir.write("Demo/Demo.gmp", QJsonDocument(project).toJson().toStdString());
    // Returns the temporary root, the folder that holds Demo, not Demo itself.
    return QString::fromStdString(dir.str());
}

void workspaceCheck(const QString& proPath) {
    WorkspaceCheck check;
    double longestStall = 0;
    auto last = Clock::now();
    // A 1 ms timer records the largest gap between its timeouts; a blocked GUI thread delays them,
    // so that gap measures the longest stall.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, msSince(last));
        last = Clock::now();
    });
    ticker.start(1);
    bool done = false;
    int rows = 0;
    QObject::connect(&check, &WorkspaceCheck::finished, [&](const QVector<ProblemRow>& found) {
        std::unique_ptr<QStandardItemModel> model(WorkspaceCheck::buildModel(found));
        rows = model->rowCount();
        done = true;
    });
    const auto start = Clock::now();
    // Resetting last to start keeps the setup above out of the stall.
    last = start;
    check.start({QStringLiteral("Demo"), proPath, QStringLiteral("Demo")}, {});
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("workspace check, %d scripts of %d lines: rows after %.1f ms (%d rows), longest GUI stall %.2f ms\n",
                kFolders * kScriptsPerFolder, kScriptLines, msSince(start), rows, longestStall);
}

void find(const QString& proPath) {
    const auto start = Clock::now();
    QJsonObject proJson;
    // searchProject also fills proJson; a null model prints 0 rows, otherwise one row is
    // subtracted from the count.
    std::unique_ptr<QStandardItemModel> model(project_search::searchProject(
        {QStringLiteral("Demo"), proPath, QStringLiteral("Demo")}, QStringLiteral("compute"), &proJson));
    std::printf("find in %d scripts: %.1f ms (%d file rows)\n", kFolders * kScriptsPerFolder, msSince(start),
                model ? model->rowCount() - 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::TempDir home;
    QDir::setCurrent(QString::fromStdString(home.str()));
    QApplication app(argc, argv);
    typing();
    testsupport::TempDir dir;
    const QString proPath = makeProject(dir);
    workspaceCheck(proPath);
    find(proPath);
    // Leaves the temporary folders before their TempDir objects are destroyed at the end of main.
    QDir::setCurrent(QDir::rootPath());
    return 0;
}
