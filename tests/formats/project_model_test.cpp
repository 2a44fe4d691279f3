// The project file model and the export script assembler on hostile or unusual project files.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <filesystem>
#include <string>

#include "formats/project/ProMgr.h"
#include "formats/project/project_file.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"

using testsupport::readFile;
using testsupport::TempDir;

namespace {

QString qs(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The JSON object of a file's bytes as the project reader takes them (byte-order mark and CR LF dropped), whatever
// its members.
bool readObject(const std::filesystem::path& path, QJsonObject& object) {
    QByteArray bytes = QByteArray::fromStdString(readFile(path));
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8());
    object = document.object();
    return document.isObject();
}

std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

// Listed entries that resolve outside the project folder through symbolic links are never read: like missing files
// they stop the load, each named. Links that stay inside are followed.
TEST(ProMgrLinks, FilesResolvingOutsideTheProjectAreNeverRead) {
    TempDir dir;
    dir.write("outside/secret.js", "SECRET");
    dir.write("P/real/inner.js", "inner");
    dir.write("P/ok.js", "ok");
    const auto project = dir.path() / "P";
    std::filesystem::create_symlink(dir.path() / "outside/secret.js", project / "link.js");
    std::filesystem::create_directory_symlink(dir.path() / "outside", project / "lib");
    std::filesystem::create_symlink("real/inner.js", project / "alias.js");
    std::filesystem::create_directory(project / "scene");
    std::filesystem::create_symlink(dir.path() / "outside/secret.js", project / "scene/A.js");
    std::filesystem::create_symlink(dir.path() / "outside/secret.js", project / "main.js");
    dir.write("P/P.gmp", R"({"proName":"P","scene":{"name":["A.scene"]},)"
                         R"("file":{"n":["link.js","lib","ok.js","alias.js"],"c":{"lib":{"n":["secret.js"]}}}})");

    ProMgr manager;
    manager.loadPro(qs(project / "P.gmp"));
    EXPECT_EQ(manager.getScript().toStdString(), "");
    EXPECT_EQ(manager.getFailure().toStdString(),
              "错误：工程列出的脚本 P/scene/A.js 无法打开（链接到工程之外），游戏无法运行\n"
              "错误：工程列出的脚本 P/link.js 无法打开（链接到工程之外），游戏无法运行\n"
              "错误：工程列出的脚本 P/lib/secret.js 无法打开（链接到工程之外），游戏无法运行\n"
              "错误：工程列出的脚本 P/main.js 无法打开（链接到工程之外），游戏无法运行");

    // Links that stay inside are read; a scene not compiled yet is left out, said once.
    std::filesystem::remove(project / "scene/A.js");
    std::filesystem::remove(project / "main.js");
    dir.write("P/main.js", "m");
    dir.write("P/P.gmp", R"({"proName":"P","scene":{"name":["A.scene"]},"file":{"n":["ok.js","alias.js"]}})");
    manager.loadPro(qs(project / "P.gmp"));
    EXPECT_EQ(manager.getFailure().toStdString(), "");
    EXPECT_EQ(manager.getNotices(), QStringList{"提示：场景脚本 P/scene/A.js 不存在（场景尚未编译），已跳过"});
    EXPECT_EQ(manager.getScript().toStdString(), "ok\ninner\nm\n");
    EXPECT_EQ(compact(manager.getLineMap()), R"({"alias.js":"2,3","main.js":"3,4","ok.js":"1,2"})");
}

// Joining stops at the runtime's limit; the result is then empty rather than a truncated program. A file larger on disk
// than the limit is refused unread, named.
TEST(ProMgrLimit, ProjectsJoiningBeyondTheLimitGiveNoScript) {
    TempDir dir;
    dir.write("P/P.gmp", R"({"proName":"P","file":{"n":["big.js","big.js","big.js"]}})");
    // 101 bytes, 99 characters (a two-byte letter, CR LF read as LF), 100 with the line end behind it.
    dir.write("P/big.js", std::string(97, 'x') + "\xC3\xA9\r\n");
    dir.write("P/main.js", "m");
    const int whole = 3 * 100 + 2;
    const struct {
        int limit;
        bool tooLarge;
        int length;
        const char* failure;
    } cases[] = {{whole, false, whole, ""},
                 {whole - 1, true, 0, ""},
                 {150, true, 0, ""},
                 {101, true, 0, ""},
                 {100, false, 0, "错误：P/big.js 有 0.0 MB，超过游戏能运行的 0 MB，游戏无法运行"},
                 {0, false, 0, "错误：P/big.js 有 0.0 MB，超过游戏能运行的 0 MB，游戏无法运行"}};
    for (const auto& c : cases) {
        ProMgr manager;
        manager.setMaxScriptLength(c.limit);
        manager.loadPro(qs(dir.path() / "P/P.gmp"));
        EXPECT_EQ(manager.isTooLarge(), c.tooLarge) << c.limit;
        EXPECT_EQ(manager.getScript().size(), c.length) << c.limit;
        EXPECT_EQ(manager.getLineMap().isEmpty(), c.length == 0) << c.limit;
        EXPECT_EQ(manager.getFailure(), c.failure) << c.limit;
    }
}

TEST(ProMgrLimit, FileLargerThanAnyScriptIsNotRead) {
    TempDir dir;
    dir.write("P/P.gmp", R"({"proName":"P","file":{"n":["huge.js"]}})");
    dir.write("P/main.js", "m");
    std::filesystem::resize_file(dir.write("P/huge.js", "x"), qint64{3} << 30);  // sparse
    ProMgr manager;
    manager.loadPro(qs(dir.path() / "P/P.gmp"));
    EXPECT_EQ(manager.getFailure(), "错误：P/huge.js 有 3072.0 MB，超过游戏能运行的 512 MB，游戏无法运行");
    EXPECT_TRUE(manager.getScript().isEmpty());
}

TEST(ProjectFileSceneMember, AddedWithoutChangingAnythingElse) {
    const std::string indentedDemo =
        "{\n    \"file\": {\n        \"n\": [\n            \"main.js\"\n        ]\n    },\n    \"proName\": \"Demo\",\n"
        "    \"scene\": {\n    }\n}\n";
    const struct {
        const char* name;
        std::string before;
        projectfile::SceneAdded kind;
        std::string after;
    } cases[] = {
        // Values that Qt's writer keeps exactly: the file is saved in the indented form.
        {"plain", R"({"proName":"Demo","file":{"n":["main.js"]}})", projectfile::SceneAdded::Rewritten, indentedDemo},
        {"numbers written differently", R"({"a":1.50,"b":2e3,"c":-0.0,"d":9007199254740992})",
         projectfile::SceneAdded::Rewritten,
         "{\n    \"a\": 1.5,\n    \"b\": 2000,\n    \"c\": 0,\n    \"d\": 9007199254740992,\n    \"scene\": {\n    "
         "}\n}\n"},
        {"empty object", "{}", projectfile::SceneAdded::Rewritten, "{\n    \"scene\": {\n    }\n}\n"},
        // Values it would change: the member goes into the text as it stands.
        {"invalid UTF-8 in a name", "{\"file\":{\"n\":[\"caf\xE9.js\"]}}", projectfile::SceneAdded::Inserted,
         "{\"file\":{\"n\":[\"caf\xE9.js\"]},\"scene\":{}}"},
        {"integer above 2^53", R"({"id":9007199254740993, "file":{"n":[]}})", projectfile::SceneAdded::Inserted,
         R"({"id":9007199254740993, "file":{"n":[]},"scene":{}})"},
        {"byte-order mark", "\xEF\xBB\xBF{\"file\":{\"n\":[]}}", projectfile::SceneAdded::Inserted,
         "\xEF\xBB\xBF{\"file\":{\"n\":[]},\"scene\":{}}"},
        {"duplicate keys", R"({"a":1,"a":2})", projectfile::SceneAdded::Inserted, R"({"a":1,"a":2,"scene":{}})"},
        {"indented with CR LF", "{\r\n    \"id\": 12345678901234567890\r\n}\r\n", projectfile::SceneAdded::Inserted,
         "{\r\n    \"id\": 12345678901234567890,\r\n    \"scene\": {\r\n    }\r\n}\r\n"},
        {"empty object laid out over lines", "\xEF\xBB\xBF{\n}\n", projectfile::SceneAdded::Inserted,
         "\xEF\xBB\xBF{\n    \"scene\": {\n    }\n}\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir.write("Demo.gmp", c.before);
        QJsonObject project;
        ASSERT_TRUE(readObject(path, project)) << c.name;
        const QJsonObject expected = [&] {
            QJsonObject o = project;
            o.insert("scene", QJsonObject());
            return o;
        }();
        EXPECT_EQ(projectfile::addSceneMember(qs(path), project), c.kind) << c.name;
        EXPECT_EQ(project, expected) << c.name;
        EXPECT_EQ(readFile(path), c.after) << c.name;
    }
}

TEST(ProjectFileSceneMember, FileThatIsGoneIsNotCreated) {
    TempDir dir;
    QJsonObject project{{"proName", "Demo"}};
    EXPECT_EQ(projectfile::addSceneMember(qs(dir.path() / "Demo.gmp"), project), projectfile::SceneAdded::InMemoryOnly);
    EXPECT_TRUE(project.value("scene").isObject());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Demo.gmp"));
}

// Opening a project must not stop it from running: a script whose name is not valid UTF-8 still loads in Corvex
// after the IDE added the missing member.
TEST(ProjectFileSceneMember, ProjectStillRunsAfterTheMemberWasAdded) {
    TempDir dir;
    const auto path = dir.write("game.gmp", "{\"proName\":\"game\",\"file\":{\"n\":[\"caf\xE9.js\"]}}");
    dir.write("caf\xE9.js", "log('latin');");
    dir.write("main.js", "log('main');");
    QJsonObject project;
    ASSERT_EQ(projectfile::readProjectFile(qs(path), project), projectfile::ReadStatus::Ok);
    projectfile::addSceneMember(qs(path), project);
    const testsupport::ProcessResult r = testsupport::runCorvex({path.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, path.string() + "\n latin\n main\n");
    EXPECT_EQ(r.err, "");
}
