// Find and replace across a fixture project, and the problems list of the workspace check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QThread>
#include <cerrno>
#include <filesystem>
#include <memory>

#include <QTreeView>

#include "ide/editor/syntax_check.h"
#include "ide/search/ColorDelegate.h"
#include "ide/search/problems_panel.h"
#include "ide/search/project_search.h"
#include "ide/search/workspace_check.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture project copied into a temporary folder: <tmp>/Demo/...
struct FixtureProject {
    FixtureProject() {
        std::filesystem::copy(std::string(FIXTURES_DIR) + "/editor_project", dir.str(),
                              std::filesystem::copy_options::recursive);
        proPath = QString::fromStdString(dir.str());
        root = proPath + QStringLiteral("/Demo");
    }
    QString read(const QString& relative) const {
        QFile file(root + QLatin1Char('/') + relative);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    testsupport::TempDir dir;
    QString proPath;
    QString root;
};

// Every row as text, children indented by two blanks.
// The window's check of a project, started and waited for: its rows; false when it reported none (the project file
// could not be read).
bool checkProject(const QString& proPath, const QString& proName, const QHash<QString, QString>& openTexts,
                  QVector<ProblemRow>* rows) {
    const projectfile::Location project{proName, proPath, proName};
    WorkspaceCheck check;
    bool reported = false;
    QObject::connect(&check, &WorkspaceCheck::finished, [&](const QVector<ProblemRow>& found) {
        *rows = found;
        reported = true;
    });
    check.start(project, openTexts);
    check.wait();
    QCoreApplication::processEvents();  // the report is queued to this thread
    return reported;
}

QStringList rowTexts(const QStandardItemModel& model) {
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QStandardItem* item = model.item(i);
        rows << item->text();
        for (int j = 0; j < item->rowCount(); ++j) rows << QStringLiteral("  ") + item->child(j)->text();
    }
    return rows;
}

TEST(ProjectSearch, RowsOfEveryListedFile) {
    FixtureProject project;
    QJsonObject proJson;
    std::unique_ptr<QStandardItemModel> model(project_search::searchProject(
        {QStringLiteral("Demo"), project.proPath, QStringLiteral("Demo")}, QStringLiteral("score"), &proJson));
    ASSERT_TRUE(model);
    EXPECT_EQ(proJson.value("proName").toString(), "Demo");
    const QStringList expected = {
        project.root + "/main.js",
        "  1:        var &c(&cscorec&)c& = 0;",
        "  2:        var label = \"&c(&cscorec&)c&: \" + score;",
        "  2:       var label = \"score : \" + &c(&cscorec&)c&;",
        "  3:        if (&c(&cscorec&)c& > 1 {",
        project.root + "/util.js",
        "  1:        var &c(&cscorec&)c&score = 1;",
        "  1:       var score &c(&cscorec&)c& = 1;",
        "共搜索到6处",
    };
    EXPECT_EQ(rowTexts(*model), expected);
}

TEST(ProjectSearch, EdgeCases) {
    FixtureProject project;
    QJsonObject proJson;
    // Case matters; nothing found leaves only the summary.
    std::unique_ptr<QStandardItemModel> none(
        project_search::searchProject({"Demo", project.proPath, "Demo"}, "SCORE", &proJson));
    EXPECT_EQ(rowTexts(*none), QStringList({"共搜索到0处"}));
    // A text spanning a line break marks the file but gives no hit rows.
    std::unique_ptr<QStandardItemModel> spanning(
        project_search::searchProject({"Demo", project.proPath, "Demo"}, "{\n}", &proJson));
    EXPECT_EQ(rowTexts(*spanning), QStringList({project.root + "/main.js", "共搜索到0处"}));
    // An empty search text is refused, whoever calls.
    QStandardItemModel model;
    EXPECT_EQ(project_search::findInFolder(project.root, proJson.value("file").toObject(), model.invisibleRootItem(),
                                           QString()),
              0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(project_search::searchProject({"Demo", project.proPath, "Demo"}, QString(), &proJson), nullptr);
    EXPECT_EQ(project_search::searchProject({"Missing", project.proPath, "Missing"}, "score", &proJson), nullptr);
    // Occurrences never overlap.
    QStandardItemModel pairs;
    QFile::remove(project.root + "/util.js");
    QFile util(project.root + "/util.js");
    ASSERT_TRUE(util.open(QIODevice::WriteOnly));
    util.write("aaaa\n");
    util.close();
    EXPECT_EQ(
        project_search::findInFolder(project.root, proJson.value("file").toObject(), pairs.invisibleRootItem(), "aa"),
        2);
}

TEST(ProjectSearch, ReplaceAllTouchesOnlyListedFiles) {
    FixtureProject project;
    QJsonObject proJson;
    std::unique_ptr<QStandardItemModel> model(
        project_search::searchProject({"Demo", project.proPath, "Demo"}, "score", &proJson));
    int failures = 0;
    project_search::replaceInFolder(project.root, proJson.value("file").toObject(), "score", "", [&] { ++failures; });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(project.read("main.js"), "var  = 0;\nvar label = \": \" + ;\nif ( > 1 {\n}\n");
    EXPECT_EQ(project.read("util.js"), "var  = 1;\n");
    EXPECT_EQ(project.read("unlisted.js"), "var score = 1;\n");
    EXPECT_EQ(project.read("ui/menu.js"), "// menu\nvar items = [1, 2;\n");
}

TEST(ProjectSearch, TabPathStripsOnlyTheLeadingProjectPath) {
    EXPECT_EQ(project_search::tabPathFor("/p", "/p/Demo/ui/p/a.js"), "Demo/ui/p/a.js");
    EXPECT_EQ(project_search::tabPathFor("/p", "/p//Demo/main.js"), "Demo/main.js");
    EXPECT_EQ(project_search::tabPathFor("/p/", "/p/Demo/main.js"), "Demo/main.js");
}

TEST(WorkspaceCheck, ProblemRowsOfRootAndSubFolderScripts) {
    FixtureProject project;
    QVector<ProblemRow> rows;
    ASSERT_TRUE(checkProject(project.proPath, "Demo", {}, &rows));
    std::unique_ptr<QStandardItemModel> model(WorkspaceCheck::buildModel(rows));
    EXPECT_EQ(rowTexts(*model), QStringList({
                                    project.root + "/ui/menu.js",
                                    "      2:     [语法错误]: 缺少右中括号 ']'",
                                    project.root + "/main.js",
                                    "      3:     [语法错误]: 缺少右括号 ')'",
                                    "共有2处错误",
                                }));
}

TEST(WorkspaceCheck, OpenTabTextWinsOnlyForTheSameFile) {
    FixtureProject project;
    QVector<ProblemRow> rows;
    // An unsaved fix in the tab of main.js; another project's main.js must not stand in for it.
    QHash<QString, QString> open = {
        {QDir::cleanPath(project.root + "/main.js"), "var fixed = 1;\n"},
        {QDir::cleanPath(project.proPath + "/Other/main.js"), "var broken = (;\n"},
    };
    ASSERT_TRUE(checkProject(project.proPath, "Demo", open, &rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].filePath, project.root + "/ui/menu.js");
    open.remove(QDir::cleanPath(project.root + "/main.js"));
    open.insert(QDir::cleanPath(project.root + "/ui/menu.js"), "var items = [1, 2];\n");
    ASSERT_TRUE(checkProject(project.proPath, "Demo", open, &rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].filePath, project.root + "/main.js");
    std::unique_ptr<QStandardItemModel> clean(WorkspaceCheck::buildModel({}));
    EXPECT_EQ(rowTexts(*clean), QStringList({"未在工作区检测到问题"}));
    EXPECT_FALSE(checkProject(project.proPath, "Missing", {}, &rows));
}

// A project file damaged while the project is open fails the search and the check and keeps the open project's object.
TEST(ProjectSearch, DamagedProjectFileKeepsTheOpenProject) {
    FixtureProject project;
    QFile gmp(project.root + "/Demo.gmp");
    ASSERT_TRUE(gmp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    gmp.write("{\"proName\": \"Demo\", \"file\": ");
    gmp.close();
    const QJsonObject open{{"proName", "Demo"}, {"file", QJsonObject{{"n", QJsonArray{"main.js"}}}}};
    QJsonObject proJson = open;
    EXPECT_EQ(project_search::searchProject({"Demo", project.proPath, "Demo"}, "score", &proJson), nullptr);
    EXPECT_EQ(proJson, open);
    QVector<ProblemRow> rows;
    EXPECT_FALSE(checkProject(project.proPath, "Demo", {}, &rows));
    EXPECT_EQ(proJson, open);
}

TEST(WorkspaceCheck, RunsInTheBackgroundAndKeepsOnlyTheNewestResult) {
    FixtureProject project;
    WorkspaceCheck check;
    QSignalSpy spy(&check, &WorkspaceCheck::finished);
    check.start({"Demo", project.proPath, "Demo"}, {});
    check.start({"Demo", project.proPath, "Demo"}, {{QDir::cleanPath(project.root + "/main.js"), "var ok = 1;"}});
    ASSERT_TRUE(spy.wait(10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QVector<ProblemRow>>().size(), 1);
}

// Each check compiles only the scripts whose text changed since the last one: a tab's text, a tab closed (its file
// counts again) or a file rewritten on disk.
TEST(WorkspaceCheck, CompilesOnlyTheScriptsWhoseTextChanged) {
    FixtureProject project;
    WorkspaceCheck check;
    QSignalSpy spy(&check, &WorkspaceCheck::finished);
    const QString main = QDir::cleanPath(project.root + "/main.js");
    const auto run = [&](const QHash<QString, QString>& open) {
        check.start({"Demo", project.proPath, "Demo"}, open);
        EXPECT_TRUE(spy.wait(10000));
        QStringList failing;
        for (const ProblemRow& row : spy.takeLast().at(0).value<QVector<ProblemRow>>())
            failing << row.filePath.mid(project.root.size() + 1);
        return std::make_pair(check.compiledScripts(), failing);
    };
    using Result = std::pair<int, QStringList>;
    EXPECT_EQ(run({}), Result(3, {"ui/menu.js", "main.js"}));
    EXPECT_EQ(run({}), Result(0, {"ui/menu.js", "main.js"}));
    EXPECT_EQ(run({{main, "var fixed = 1;"}}), Result(1, {"ui/menu.js"}));
    EXPECT_EQ(run({{main, "var fixed = 1;"}}), Result(0, {"ui/menu.js"}));
    EXPECT_EQ(run({{main, "var fixed = (1;"}}), Result(1, {"ui/menu.js", "main.js"}));
    EXPECT_EQ(run({}), Result(1, {"ui/menu.js", "main.js"}));  // the tab closed: the file on disk again
    project.dir.write("Demo/ui/menu.js", "var items = [1, 2];\n");
    EXPECT_EQ(run({}), Result(1, {"main.js"}));
}

// Waits, bounded, until a check's compile runs in its process.
bool untilACompileRuns(const WorkspaceCheck& check) {
    QElapsedTimer timer;
    timer.start();
    while (syntaxCheckProcesses() == 0 && check.isRunning() && timer.elapsed() < 20000) QThread::yieldCurrentThread();
    return syntaxCheckProcesses() > 0;
}

// No process of a check is left, running or unreaped.
void expectNoCheckProcessLeft() {
    EXPECT_EQ(syntaxCheckProcesses(), 0);
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A check that a newer one supersedes, or that typing cancels, stops inside its compile, reports nothing and keeps no
// result for the script it did not finish.
TEST(WorkspaceCheck, ASupersededCheckStopsInsideItsCompile) {
    FixtureProject project;
    QString longScript;
    for (int i = 0; i < 20000; ++i) longScript += QStringLiteral("var v%1 = [%1, {a: %1}];\n").arg(i);
    // The other scripts' tabs are empty, so the only compile is the long script's.
    const QHash<QString, QString> open{{QDir::cleanPath(project.root + "/main.js"), longScript + "var broken = (;"},
                                       {QDir::cleanPath(project.root + "/ui/menu.js"), QString()},
                                       {QDir::cleanPath(project.root + "/util.js"), QString()}};
    WorkspaceCheck check;
    QSignalSpy spy(&check, &WorkspaceCheck::finished);
    for (bool byStart : {false, true}) {
        check.start({"Demo", project.proPath, "Demo"}, open);
        ASSERT_TRUE(untilACompileRuns(check)) << byStart;
        if (byStart)
            check.start({"Demo", project.proPath, "Demo"}, {});
        else
            check.cancel();
        check.wait();
        QCoreApplication::processEvents();
        expectNoCheckProcessLeft();
        EXPECT_EQ(spy.count(), byStart ? 1 : 0) << byStart;
        spy.clear();
    }
    // The long script was never finished, so it is compiled now, and only it.
    check.start({"Demo", project.proPath, "Demo"}, open);
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(check.compiledScripts(), 1);
    const QVector<ProblemRow> rows = spy.at(0).at(0).value<QVector<ProblemRow>>();
    ASSERT_EQ(rows.size(), 1);
    const SyntaxError error = checkScriptSyntax(open.value(QDir::cleanPath(project.root + "/main.js")));
    EXPECT_EQ(error.line, 20001);
    EXPECT_EQ(rows[0].diagnostic, diagnosticLine(error.line, problemMessage(error.message)));
}

// The owning window lives until exit(): the end of the event loop ends a running compile, joins the check and starts
// no new one.
TEST(WorkspaceCheck, EndOfTheEventLoopJoinsTheCheckAndStartsNoMore) {
    FixtureProject project;
    QString longScript;
    for (int i = 0; i < 200000; ++i) longScript += QStringLiteral("var v%1 = %1;\n").arg(i);
    const QHash<QString, QString> open{{QDir::cleanPath(project.root + "/main.js"), longScript + "var broken = (;"}};
    WorkspaceCheck check;
    check.start({"Demo", project.proPath, "Demo"}, open);
    ASSERT_TRUE(untilACompileRuns(check));
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(check.isRunning());
    expectNoCheckProcessLeft();
    check.start({"Demo", project.proPath, "Demo"}, open);
    EXPECT_FALSE(check.isRunning());
}

TEST(ProblemsPanel, RefreshKeepsExpandedFilesAndLocatesProblems) {
    FixtureProject project;
    QTreeView tree;
    ColorDelegate delegate;
    ProblemsPanel panel(&tree, &delegate);
    QSignalSpy spy(&panel, &ProblemsPanel::rowsShown);
    auto refresh = [&] {
        panel.refresh({"Demo", project.proPath, "Demo"}, {}, "x");
        return spy.wait(10000);
    };
    ASSERT_TRUE(refresh());
    EXPECT_EQ(panel.errorCount, 2);
    EXPECT_EQ(delegate.highlightText, "x");
    QAbstractItemModel* model = tree.model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(tree.isExpanded(model->index(0, 0)));
    EXPECT_FALSE(tree.isExpanded(model->index(1, 0)));
    tree.expand(model->index(1, 0));
    ASSERT_TRUE(refresh());
    model = tree.model();
    tree.collapse(model->index(1, 0));
    ASSERT_TRUE(refresh());
    model = tree.model();
    EXPECT_TRUE(tree.isExpanded(model->index(1, 0)));  // once seen expanded, always expanded

    QString tabPath;
    int line = -1;
    ASSERT_TRUE(panel.problemAt(model->index(0, 0, model->index(1, 0)), project.proPath, &tabPath, &line));
    EXPECT_EQ(tabPath, "Demo/main.js");
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(panel.problemAt(model->index(1, 0), project.proPath, &tabPath, &line));
    EXPECT_FALSE(panel.problemAt(model->index(2, 0), project.proPath, &tabPath, &line));
}

}  // namespace

namespace {

// Search, replace-all and the workspace check see only entries that stay inside the project folder: names that are
// no single component and links out are skipped, a link to a file inside is used.
TEST(ProjectSearch, NothingOutsideTheProjectIsReadOrWritten) {
    testsupport::TempDir dir;
    const std::filesystem::path demo = dir.path() / "Demo";
    dir.write("outside/x.js", "var score = ;\n");
    dir.write("Demo/lib/in.js", "var score = 2;\n");
    std::filesystem::create_symlink(dir.path() / "outside/x.js", demo / "out.js");
    std::filesystem::create_symlink("lib/in.js", demo / "in.js");
    std::filesystem::create_directory_symlink(dir.path() / "outside", demo / "linked");
    const QJsonObject node{{"n", QJsonArray{"../outside/x.js", "out.js", "in.js", "linked",
                                            "/" + QString::fromStdString((dir.path() / "outside").string())}},
                           {"c", QJsonObject{{"linked", QJsonObject{{"n", QJsonArray{"x.js"}}}}}}};
    const QString root = QString::fromStdString(demo.string());

    QStandardItemModel model;
    EXPECT_EQ(project_search::findInFolder(root, node, model.invisibleRootItem(), "score"), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0)->text(), root + "/in.js");

    dir.write("Demo/Demo.gmp", QJsonDocument(QJsonObject{{"proName", "Demo"}, {"file", node}}).toJson().toStdString());
    QVector<ProblemRow> problems;
    ASSERT_TRUE(checkProject(QString::fromStdString(dir.str()), "Demo", {}, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.value(0).filePath.toStdString();

    project_search::replaceInFolder(root, node, "score", "hit", {});
    EXPECT_EQ(testsupport::readFile(dir.path() / "outside/x.js"), "var score = ;\n");
    EXPECT_TRUE(std::filesystem::is_symlink(demo / "out.js"));
    EXPECT_EQ(testsupport::readFile(demo / "lib/in.js"), "var hit = 2;\n");
}

}  // namespace
