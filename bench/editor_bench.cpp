// Prints: the time to load a 20,000-line script into the editor and show it, the time per typed character
// (keystroke to repaint, target under 16 ms), and the time to build and show the tree of a project with 1,000 scripts
// in 50 folders.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ide/editor/MycodeEdit.h"
#include "ide/projects/project_tree.h"
#ifdef EDITOR_BENCH_WITH_SHELL
#include "ide/platform/dialogs.h"
#include "ide/editor/editor_tabs.h"
#include "ide/shell/mainwindow.h"
#endif
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void typingRun(const char* label, bool withDataUrlText) {
    MycodeEdit edit;
    edit.resize(1200, 800);
    edit.show();
    QApplication::processEvents();

    const auto loadStart = Clock::now();
    edit.setText(bigScript(20000, withDataUrlText));
    edit.viewport()->repaint();
    edit.lineNumberArea->repaint();
    QApplication::processEvents();
    const double loadMs = msSince(loadStart);

    edit.gotoLine(QString(), 10000);
    QApplication::processEvents();
    std::vector<double> times;
    const QString typed = QStringLiteral("abcdefghij");
    for (int i = 0; i < 200; ++i) {
        const QString c(typed.at(i % typed.size()));
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(&edit, &release);
        edit.viewport()->repaint();
        edit.lineNumberArea->repaint();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("editor %-28s load+show %8.1f ms   keystroke mean %6.2f ms  median %6.2f ms  max %6.2f ms\n", label,
                loadMs, sum / times.size(), times[times.size() / 2], times.back());
}

void projectTreeRun() {
    testsupport::TempDir dir;
    QJsonArray rootNames;
    QJsonObject subs;
    for (int f = 0; f < 50; ++f) {
        const QString folder = QStringLiteral("folder%1").arg(f, 2, 10, QLatin1Char('0'));
        QJsonArray names;
        for (int s = 0; s < 20; ++s) {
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
    const int rounds = 10;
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
    std::printf("project tree 1,000 scripts in 50 folders: load and show %.1f ms (mean of %d)\n", total / rounds,
                rounds);
}

#ifdef EDITOR_BENCH_WITH_SHELL
// The same script in a tab of the main window: opening the project with its main script, then typing, where each
// keystroke also refreshes the tab's modified mark against the file.
void tabRun() {
    testsupport::TempDir dir;
    dir.write("Big/Big.gmp", R"({"proName":"Big","file":{"n":["main.js"]},"scene":{}})");
    dir.write("Big/main.js", bigScript(20000, false).toStdString());
    MainWindow window;
    window.show();
    QApplication::processEvents();
    const auto openStart = Clock::now();
    window.openPro(QString::fromStdString(dir.str() + "/Big/Big.gmp"));
    QApplication::processEvents();
    window.editorTabs().currentEdit->viewport()->repaint();
    const double openMs = msSince(openStart);

    MycodeEdit* edit = window.editorTabs().currentEdit;
    edit->gotoLine(QString(), 10000);
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        const QString c(QChar('a' + i % 10));
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(edit, &release);
        edit->viewport()->repaint();
        edit->lineNumberArea->repaint();
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("tab    %-28s open project+tab %6.1f ms   keystroke mean %6.2f ms  median %6.2f ms  max %6.2f ms\n",
                "20,000 lines", openMs, sum / times.size(), times[times.size() / 2], times.back());
    // Leave without the save question.
    edit->undo();
    window.closePro();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    typingRun("20,000 lines", false);
    typingRun("20,000 lines with data URL", true);
    projectTreeRun();
#ifdef EDITOR_BENCH_WITH_SHELL
    tabRun();
#endif
    return 0;
}
