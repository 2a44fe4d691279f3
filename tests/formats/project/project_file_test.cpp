/*
 * Tests the project-file helpers one behaviour at a time: which names count as path components,
 * how a project's name and folder come from its file path, the text of a new project, edits to the
 * JSON file tree, and saving and reading project files, including refused ones. It also tests text
 * writes that fail, keep the file's mode or meet a link, how text reads treat a BOM, carriage
 * returns and NUL, and how script bytes are decoded. Two tests change process-wide state (the file
 * size limit with the SIGXFSZ handler, and the umask) and restore it before they end, so later
 * tests run under normal settings.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "formats/project/project_file.h"
#include "formats/project/script_text.h"
#include "formats/project/text_file.h"
#include "formats/script_encoding.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
using testsupport::readFile;
using testsupport::TempDir;

// A component is one non-empty name that is neither "." nor ".." and holds no "/" or "\\"; a
// leading dot or a space is allowed. A relative path is refused when it is empty or when any part
// is not a component.
TEST(ProjectFile, PathComponentRule) {
    const struct {
        const char* name;
        bool component;
    } cases[] = {{"main.js", true}, {"ui", true},    {".hidden", true},  {"a b.js", true},
                 {"", false},       {".", false},    {"..", false},      {"a/b.js", false},
                 {"a\\b", false},   {"/etc", false}, {"../x.js", false}, {"..\\x.js", false}};
    for (const auto& c : cases)
        EXPECT_EQ(projectfile::isPathComponent(QString::fromUtf8(c.name)), c.component) << c.name;
    EXPECT_TRUE(projectfile::isSafeRelativePath({"ui", "menu.js"}));
    EXPECT_FALSE(projectfile::isSafeRelativePath({"ui", "..", "x.js"}));
    EXPECT_FALSE(projectfile::isSafeRelativePath({}));
}

TEST(ProjectFile, NameAndLocationFromPath) {
    // The project folder is the folder that holds the file, whatever its name; the name is the file's.
    const struct {
        const char* path;
        const char* name;
        const char* location;
        const char* folder;
    } cases[] = {{"/d/Games/Demo/Demo.gmp", "Demo", "/d/Games", "/d/Games/Demo"},
                 {"/home/u/games/Space War/Space War.gmp", "Space War", "/home/u/games", "/home/u/games/Space War"},
                 {"/d/Games/Demo2/Demo.gmp", "Demo", "/d/Games", "/d/Games/Demo2"},
                 {"/d/mate game/Ms.gmp", "Ms", "/d", "/d/mate game"},
                 {"/top/Ms.gmp", "Ms", "/", "/top"},
                 // Relative paths count from the working folder (CWD here).
                 {"Duo/Duo.gmp", "Duo", "CWD", "CWD/Duo"},
                 {"./Duo2//Duo.gmp", "Duo", "CWD", "CWD/Duo2"}};
    // "CWD" in a case stands for QDir::currentPath(): the location is swapped whole, the folder
    // only in part. For example "./Duo2//Duo.gmp" gives name Duo, location CWD and folder
    // CWD/Duo2, because the "." and the doubled "/" are dropped.
    for (const auto& c : cases) {
        const auto location = projectfile::locationOf(QString::fromUtf8(c.path));
        QString expected = QString::fromUtf8(c.location);
        QString folder = QString::fromUtf8(c.folder);
        if (expected == "CWD") expected = QDir::currentPath();
        folder.replace("CWD", QDir::currentPath());
        EXPECT_EQ(location.proName, QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(location.proPath, expected) << c.path;
        EXPECT_EQ(location.folder(), folder) << c.path;
        // The project file is rebuilt as folder + "/" + name + ".gmp". So the Demo2 case gives
        // back /d/Games/Demo2/Demo.gmp even though the folder's name differs from the file's.
        EXPECT_EQ(location.projectFile(), folder + "/" + c.name + ".gmp") << c.path;
        EXPECT_FALSE(location.isEmpty()) << c.path;
    }
    // The file system's root is no project folder.
    EXPECT_TRUE(projectfile::locationOf("/Ms.gmp").isEmpty());
}

// A ".." names what the kernel makes of it: with deep/sub a link to other/x/y, deep/sub/../Mx is other/x/Mx.
TEST(ProjectFile, LocationFollowsTheKernelThroughLinks) {
    TempDir dir;
    // The root is made canonical so that a link above the temp folder cannot make the resolved
    // paths differ from the expected strings.
    const QString root = QDir(qs(dir.str())).canonicalPath();
    dir.write("other/x/Mx/Ms.gmp", "{}");
    dir.write("deep/Mx/Ms.gmp", "{}");
    QDir().mkpath(root + "/other/x/y");
    // ASSERT, because without the link the ".." cases below would test nothing.
    ASSERT_TRUE(QFile::link(root + "/other/x/y", root + "/deep/sub"));
    // Collapsing ".." as text would give deep/Mx. The expected other/x/Mx shows that deep/sub is
    // resolved through its link before ".." is applied.
    const auto location = projectfile::locationOf(root + "/deep/sub/../Mx/Ms.gmp");
    EXPECT_EQ(location.folder(), root + "/other/x/Mx");
    EXPECT_EQ(location.projectFile(), root + "/other/x/Mx/Ms.gmp");
    // A path that names a folder is no project file, though the file before its "/" is one.
    EXPECT_NE(projectfile::openFailureReason(root + "/deep/Mx/Ms.gmp/"), QString());
    // With a trailing "/", the path names a folder, so both calls refuse it even though
    // deep/Mx/Ms.gmp exists as a file.
    EXPECT_TRUE(projectfile::locationOf(root + "/deep/Mx/Ms.gmp/").isEmpty());
}

// The text must be compact and list its keys in the order proName, file, scene, with main.js as
// the only script.
TEST(ProjectFile, NewProjectTextIsCompactEscapedAndOrdered) {
    EXPECT_EQ(projectfile::newProjectText("Demo").toStdString(),
              R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    // The name holds a quote, a backslash, a newline, a tab, a non-ASCII character and a fragment
    // that would add a key "x" if it were not escaped.
    const QString hostile = QString::fromUtf8("a\"b\\c\n\t中\",\"x\":\"");
    const QByteArray text = projectfile::newProjectText(hostile);
    EXPECT_TRUE(text.startsWith(R"({"proName":"a\"b\\c\n\t中\",\"x\":\"")")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(R"(,"file":{"n":["main.js"]},"scene":{}})"));
    // Parsing the text back gives the exact name and only three keys, which shows that the hostile
    // fragment stayed inside the string.
    const QJsonObject parsed = json(text.constData());
    EXPECT_EQ(parsed.value("proName").toString(), hostile);
    EXPECT_EQ(parsed.keys(), (QStringList{"file", "proName", "scene"}));
}

namespace {

// Parts run from the root to the node. For add they name the folder that receives the name; for
// rename and remove their last part is the entry itself.
struct FolderCase {
    const char* what;
    const char* op;  // add, rename, remove
    const char* name;
    QStringList parts;
    const char* before;
    const char* after;
};

}  // namespace

TEST(ProjectFile, FolderNodeOperations) {
    // The shared fixture: the root lists folder ui, and ui's node lists img and x.js, with a child
    // node only for the folder img.
    const char* ui = R"({"n":["ui"],"c":{"ui":{"n":["img","x.js"],"c":{"img":{}}}}})";
    const FolderCase cases[] = {
        {"script goes after the leading folders",
         "add",
         "a.js",
         {"ui"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img","a.js","x.js"],"c":{"img":{}}}}})"},
        {"folder goes there too and gets a node",
         "add",
         "sub",
         {"ui"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img","sub","x.js"],"c":{"img":{},"sub":{}}}}})"},
        {"a name already listed is not added again",
         "add",
         "x.js",
         {"ui"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img","x.js"],"c":{"img":{}}}}})"},
        {"an existing folder node stays",
         "add",
         "img",
         {"ui"},
         R"({"n":["ui"],"c":{"ui":{"n":["x.js"],"c":{"img":{"n":["p.js"]}}}}})",
         R"({"n":["ui"],"c":{"ui":{"n":["img","x.js"],"c":{"img":{"n":["p.js"]}}}}})"},
        {"nested target",
         "add",
         "b.js",
         {"ui", "img"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img","x.js"],"c":{"img":{"n":["b.js"]}}}}})"},
        {"an edit adds no empty c or n that the node did not have",
         "rename",
         "game.js",
         {"main.js"},
         R"({"n":["main.js"]})",
         R"({"n":["game.js"]})"},
        {"renaming a folder keeps its place and moves its node",
         "rename",
         "view",
         {"ui"},
         R"({"n":["a.js","ui","z.js"],"c":{"ui":{"n":["m.js"]}}})",
         R"({"n":["a.js","view","z.js"],"c":{"view":{"n":["m.js"]}}})"},
        {"only the first occurrence is renamed",
         "rename",
         "b.js",
         {"a.js"},
         R"({"n":["a.js","a.js"]})",
         R"({"n":["b.js","a.js"]})"},
        {"a name that is not found changes nothing",
         "rename",
         "b.js",
         {"q.js"},
         R"({"n":["a.js"],"c":{}})",
         R"({"n":["a.js"],"c":{}})"},
        {"nested rename",
         "rename",
         "menu2.js",
         {"ui", "x.js"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img","menu2.js"],"c":{"img":{}}}}})"},
        {"removing a folder drops its node",
         "remove",
         "img",
         {"ui", "img"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["x.js"],"c":{}}}})"},
        {"removing a file",
         "remove",
         "x.js",
         {"ui", "x.js"},
         ui,
         R"({"n":["ui"],"c":{"ui":{"n":["img"],"c":{"img":{}}}}})"},
    };
    // Any op other than "add" or "rename" goes to removal.
    for (const FolderCase& c : cases) {
        const QJsonObject before = json(c.before);
        QJsonObject after;
        const QString op = QString::fromLatin1(c.op);
        if (op == "add")
            after = projectfile::addToFileTree(c.name, c.parts, before);
        else if (op == "rename")
            after = projectfile::renameInFileTree(c.name, c.parts, before);
        else
            after = projectfile::removeFromFileTree(c.name, c.parts, before);
        // Both sides are compared as compact text, so an empty "c" or "n" that an edit added would
        // show up as a difference.
        EXPECT_EQ(compact(after), compact(json(c.after))) << c.what;
    }
}

// The save writes sorted keys with four-space indents, writes an empty object as an opening and
// closing brace on two lines, and ends with a newline. The unknown key "extra" is kept, and
// reading the file back gives the same object.
TEST(ProjectFile, SaveWritesIndentedJsonAndKeepsUnknownKeys) {
    TempDir dir;
    const QString path = qs(dir.str() + "/p.gmp");
    const QJsonObject project = json(R"({"scene":{},"proName":"P","extra":[1],"file":{"n":["main.js"]}})");
    ASSERT_TRUE(projectfile::saveProjectFile(path, project));
    EXPECT_EQ(readFile(dir.str() + "/p.gmp"),
              "{\n    \"extra\": [\n        1\n    ],\n    \"file\": {\n        \"n\": [\n            \"main.js\"\n"
              "        ]\n    },\n    \"proName\": \"P\",\n    \"scene\": {\n    }\n}\n");
    QJsonObject back;
    ASSERT_EQ(projectfile::readProjectFile(path, back), projectfile::ReadStatus::Ok);
    EXPECT_EQ(back, project);
}

// Text that is no JSON object, and an object that is no project's (no "proName" string and "file" object), are
// refused alike and never rewritten.
TEST(ProjectFile, FileThatDoesNotParseIsReportedAndNeverRewritten) {
    TempDir dir;
    const struct {
        const char* text;
        const char* refusal;
    } cases[] = {
        {"{\"proName\": \"P\", ", "工程文件不是有效的 JSON 对象："},
        {"[1,2]", "工程文件不是有效的 JSON 对象："},
        {"", "工程文件不是有效的 JSON 对象："},
        {R"({"hello":"world"})", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
        {R"({"proName":"P","scene":{}})", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
        {R"({"file":{"n":["main.js"]}})", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
        {R"({"proName":7,"file":{}})", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
        {R"({"proName":"P","file":["main.js"]})", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
    };
    // Each case checks four things: NotAnObject for both bad syntax and a wrong shape, the
    // caller's object left as it was, a reason starting with the case's prefix, and a save over
    // the file that fails without touching its bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same P/P.gmp is rewritten for each case, so no earlier case's text lingers.
        const auto file = dir.write("P/P.gmp", c.text);
        QJsonObject project = json(R"({"keep":1})");
        EXPECT_EQ(projectfile::readProjectFile(qs(file.string()), project), projectfile::ReadStatus::NotAnObject);
        EXPECT_EQ(project, json(R"({"keep":1})"));
        EXPECT_TRUE(projectfile::openFailureReason(qs(file.string())).startsWith(QString::fromUtf8(c.refusal)))
            << projectfile::openFailureReason(qs(file.string())).toStdString();
        EXPECT_FALSE(projectfile::saveProjectFile(qs(file.string()), json(R"({"proName":"P","file":{}})")));
        EXPECT_EQ(readFile(file), c.text);
    }
    QJsonObject project;
    // A missing file and a folder both give OpenFailed, a status apart from NotAnObject.
    EXPECT_EQ(projectfile::readProjectFile(qs(dir.str() + "/none.gmp"), project), projectfile::ReadStatus::OpenFailed);
    EXPECT_EQ(projectfile::readProjectFile(qs(dir.str()), project), projectfile::ReadStatus::OpenFailed);
}

// A write that fails half-way (here: the file size limit) must leave the old content in place.
TEST(ProjectFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const auto file = dir.write("main.js", "old text\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going past the limit makes the write fail instead of ending the
    // test process.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // The limit is 4096 bytes per file. The 100000-character writes exceed it, and so does the
    // 5000-byte one, which is still smaller than Qt's buffer.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool savedText = textfile::saveText(qs(file.string()), QString(100000, QChar('x')));
    // Smaller than Qt's write buffer: the short write happens only when the buffer is flushed.
    const bool savedSmallText = textfile::saveText(qs(file.string()), QString(5000, QChar('z')));
    const bool savedProject =
        projectfile::saveProjectFile(qs(dir.str() + "/main.js"), QJsonObject{{"big", QString(100000, QChar('y'))}});
    // The limit and the handler are restored before any expectation, so the rest of the run writes
    // without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(savedText);
    EXPECT_FALSE(savedSmallText);
    EXPECT_FALSE(savedProject);
    EXPECT_EQ(readFile(file), "old text\n");
    // Hidden files are listed too: no temporary file may be left next to main.js after the three
    // failed writes.
    EXPECT_EQ(QDir(qs(dir.str())).entryList(QDir::Files | QDir::Hidden), QStringList{"main.js"});
}

// A write goes into the file that is there, which keeps its mode; a new one gets the mode the creation mask allows.
// A link at the path (outside any project) is neither written through nor replaced.
TEST(ProjectFile, TextWriteKeepsTheFilesModeAndNeverWritesThroughALink) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* link;  // main.js is a link to this, when given
        int mode;          // of main.js as a file, when no link
        int written;       // main.js's mode afterwards; 0: nothing written
    } cases[] = {
        {"link to the owner's file", "home/profile", 0, 0},
        {"link to nothing", "home/none", 0, 0},
        {"owner-only file", nullptr, 0600, 0600},
        {"file others may write", nullptr, 0666, 0666},
        {"no file", nullptr, -1, 0640},
    };
    // With mask 027, a new file made with mode 0666 ends up 0640 (0666 & ~027), which is the "no
    // file" case's expected mode. The old mask is put back after the loop.
    const mode_t savedMask = ::umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // An owner-only file in home stands for what a link at main.js could lead to.
        const auto profile = dir.write("home/profile", "export PATH\n");
        fs::permissions(profile, fs::perms(0600));
        const fs::path file = dir.path() / "shared/main.js";
        fs::create_directories(file.parent_path());
        // Both links are absolute. "home/none" does not exist, so that link dangles.
        if (c.link) {
            fs::create_symlink(dir.path() / c.link, file);
        } else if (c.mode >= 0) {
            testsupport::writeFile(file, "old();\n");
            fs::permissions(file, fs::perms(c.mode));
        }
        QString why;
        // writeFile returns true only when it wrote. On refusal it must give a reason that names
        // the path.
        EXPECT_EQ(textfile::writeFile(qs(file.string()), "new();\n", nullptr, &why), c.written != 0);
        // The link's target keeps its text, and the dangling link's target is never created.
        EXPECT_EQ(readFile(profile), "export PATH\n");
        EXPECT_FALSE(fs::exists(dir.path() / "home/none"));
        // Only main.js is in the folder afterwards: nothing temporary is left, and a link is not
        // swapped for a new file.
        EXPECT_EQ(QDir(qs(file.parent_path().string()))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"main.js"});
        if (c.written == 0) {
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_TRUE(why.contains(qs(file.string()))) << why.toStdString();
            continue;
        }
        // symlink_status is used so that a link at main.js does not pass as a regular file.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(readFile(file), "new();\n");
        // 0666 stays 0666 despite the 027 mask, which shows the write went into the existing file
        // rather than a new one.
        EXPECT_EQ(int(fs::status(file).permissions()), c.written);
    }
    ::umask(savedMask);
}

// 17 bytes: a 3-byte BOM, "a\r\n" and "b\r\n" (3 bytes each), a 3-byte character, a NUL and "tail"
// (4). The length is given because the literal holds a NUL.
TEST(ProjectFile, TextReadDropsBomAndCarriageReturnsAndCutsAtNul) {
    TempDir dir;
    const auto file = dir.write("a.js", std::string("\xEF\xBB\xBF"
                                                    "a\r\nb\r\n中\0tail",
                                                    17));
    QString text;
    // By default the BOM and carriage returns are dropped and the text stops at the NUL.
    ASSERT_TRUE(textfile::readText(qs(file.string()), text));
    EXPECT_EQ(text, QString::fromUtf8("a\nb\n中"));
    // With false, the NUL and "tail" are kept, while the BOM and carriage returns are still
    // dropped.
    ASSERT_TRUE(textfile::readText(qs(file.string()), text, false));
    EXPECT_EQ(text, QString::fromUtf8("a\nb\n中") + QChar(0) + "tail");
    EXPECT_FALSE(textfile::readText(qs(dir.str()), text));
    // The written bytes are exactly the UTF-8 text: no BOM is added.
    ASSERT_TRUE(textfile::saveText(qs(file.string()), QString::fromUtf8("x中\n")));
    EXPECT_EQ(readFile(file), "x中\n");
}

// Scripts are decoded only in ways that give their bytes back: UTF-8, else GB18030, else marked undecodable.
TEST(ProjectFile, ScriptBytesDecodeAsUtf8OrGbkOrNeither) {
    using scripttext::Encoding;
    // The text field is used only for the two encodings that decode; the undecodable cases leave
    // it empty.
    const struct {
        const char* name;
        QByteArray bytes;
        Encoding encoding;
        QString text;  // for the two that decode
    } cases[] = {
        {"UTF-8", "// \xE4\xB8\xAD\n", Encoding::Utf8, QString::fromUtf8("// 中\n")},
        {"GBK", "// \xD6\xD0\xCE\xC4\n", Encoding::Gbk, QString::fromUtf8("// 中文\n")},
        {"GB18030 four-byte character", "\x81\x30\x81\x30", Encoding::Gbk, QString(QChar(0x80))},
        {"byte FF", "a\xFF", Encoding::Undecodable, {}},
        {"GBK lead byte at the end", "a\xD6", Encoding::Undecodable, {}},
        {"NUL byte", QByteArray("a\0b", 3), Encoding::Undecodable, {}},
        // Latin-1 and Big5 that happen to be GBK: guessed, as the editor guesses them.
        {"Latin-1", "na\xEFve r\xF4le", Encoding::Gbk, QString::fromUtf8("na飗e r鬺e")},
        {"a surrogate in UTF-8 form", "\xED\xA0\x80", Encoding::Undecodable, {}},
    };
    for (const auto& c : cases) {
        QString text;
        // decode returns the encoding and fills the text only when the bytes decode.
        EXPECT_EQ(int(scripttext::decode(c.bytes, text)), int(c.encoding)) << c.name;
        if (c.encoding != Encoding::Undecodable) {
            EXPECT_EQ(text, c.text) << c.name;
        }
        // The runtime and the exporters read by the same rule, NUL bytes named apart.
        std::string bytes = c.bytes.toStdString();
        const scriptbytes::Encoding runtime = scriptbytes::decode(bytes);
        // A NUL byte gives HasNul whatever the editor's result; otherwise the expected result
        // follows the editor's encoding.
        const scriptbytes::Encoding expected = c.bytes.contains('\0')         ? scriptbytes::Encoding::HasNul
                                               : c.encoding == Encoding::Utf8 ? scriptbytes::Encoding::Utf8
                                               : c.encoding == Encoding::Gbk  ? scriptbytes::Encoding::Gbk
                                                                              : scriptbytes::Encoding::Undecodable;
        EXPECT_EQ(int(runtime), int(expected)) << c.name;
        if (c.encoding != Encoding::Undecodable) {
            EXPECT_EQ(QString::fromStdString(bytes), c.text) << c.name;
        }
    }
    // The file has a BOM, then GBK bytes and a CR LF. read drops the BOM and the CR and decodes
    // the rest as GBK.
    TempDir dir;
    const auto file = dir.write("a.js", "\xEF\xBB\xBF// \xD6\xD0\r\n");
    QString text;
    // The encoding starts as Utf8 so that the check below shows read overwrites it.
    Encoding encoding = Encoding::Utf8;
    ASSERT_TRUE(scripttext::read(qs(file.string()), text, encoding));
    EXPECT_EQ(int(encoding), int(Encoding::Gbk));
    EXPECT_EQ(text, QString::fromUtf8("// 中\n"));
    // A folder is not readable as a script, so read fails.
    EXPECT_FALSE(scripttext::read(qs(dir.str()), text, encoding));
}
