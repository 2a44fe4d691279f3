// The scene compiler: the worked example byte for byte, a table of scene shapes, the scene list of a project, and
// the compiled class run by Node against recording stand-ins of the script API.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "formats/project/project_file.h"
#include "ide/scene/scene_compiler.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Folder of fixture files, taken from the IDESCENE_FIXTURES macro; the worked scene and its
// expected compiled script are both read from below it.
const QString kFixtures = QStringLiteral(IDESCENE_FIXTURES);

// Gives the file's bytes, or the text <missing> when it cannot be opened, so a failed expectation
// shows that marker instead of an empty value.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The constructor body compiled from the children of the scene element.
QString body(const QString& sceneChildren) {
    // Each call parses a fresh document, so the cases of a table do not share any state.
    QDomDocument document;
    // The children are wrapped in a UI root and a Scene element named scene; that name is why the
    // expected head assigns this.scene.
    EXPECT_TRUE(document.setContent("<UI><element type=\"Scene\" name=\"scene\">" + sceneChildren + "</element></UI>"));
    SceneCompiler compiler;
    // compileDocument writes no file and reports no lines; it only returns the class text for the
    // given class name.
    const QString script = compiler.compileDocument(document, "MainUI");
    // Everything the compiler writes for the children comes between this head and the closing
    // tail, indented by two tabs.
    const QString head = "class MainUI{\n\tconstructor() {\n\t\tthis.scene = new Scene();\n";
    const QString tail = "\t}\n}";
    // When the script does not have this frame, the failure prints the whole script, and the slice
    // below is then not meaningful.
    EXPECT_TRUE(script.startsWith(head) && script.endsWith(tail)) << script.toStdString();
    // Strips the head and tail. For a scene whose children give no calls, the script is exactly
    // head plus tail, so the body is empty, as the bare-scene case expects.
    return script.mid(head.size(), script.size() - head.size() - tail.size());
}

// Runs the script, then `new <className>()`, under Node with stand-ins that record every call as one line:
// "<Class>#<n>.<method>\t<arguments as JSON>", objects made by the stand-ins written as "@<Class>#<n>".
QStringList runUnderNode(const QString& script, const QString& className) {
    // A fresh temporary folder per run holds the generated run.js.
    testsupport::TempDir dir;
    // Each stub constructor returns a Proxy whose every property read is a recording function, so
    // any setter name is accepted and logged. One shared counter numbers objects in creation order
    // across all classes (Scene#1, Sprite#2, Label#3). The WeakMap lets show() write a stub object
    // passed as an argument as "@id". getTexture returns "texture:" plus its path, so texture
    // calls show the path they were given.
    const std::string harness = R"JS(
const calls = [];
const ids = new WeakMap();
let count = 0;
const show = (a) => (ids.has(a) ? '@' + ids.get(a) : a);
function stub(cls) {
    return function () {
        const id = cls + '#' + (++count);
        calls.push('new ' + id);
        const proxy = new Proxy({}, {
            get: (t, p) => (...args) => { calls.push(id + '.' + String(p) + '\t' + JSON.stringify(args.map(show))); }
        });
        ids.set(proxy, id);
        return proxy;
    };
}
for (const cls of ['Scene', 'Node', 'Sprite', 'Label', 'Edit', 'ProgressBar', 'ScrollView', 'Slide'])
    globalThis[cls] = stub(cls);
globalThis.game = { getResource: () => ({ getTexture: (p) => 'texture:' + p }) };
)JS";
    // The script comes after the harness so that its classes see the stubs as globals. Only the
    // joined calls are written to stdout, and JSON.stringify escapes line breaks inside arguments,
    // so each call stays on one line.
    dir.write("run.js", harness + script.toStdString() + "\nnew " + className.toStdString() +
                            "();\nprocess.stdout.write(calls.join('\\n'));\n");
    // If Node exits with a non-zero code, stderr is printed with the failure; a script that does
    // not load, such as one with a syntax error, ends up here.
    const testsupport::ProcessResult result = testsupport::runProcess({"node", (dir.path() / "run.js").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return QString::fromStdString(result.out).split('\n');
}

}  // namespace

// Compiles a whole project holding one scene, then compares the written script with the fixture
// byte for byte.
TEST(SceneCompiler, WorkedExampleIsWrittenByteForByte) {
    testsupport::TempDir dir;
    const QString project = QString::fromStdString(dir.str());
    // compileProject reads scenes from the scene folder under the project folder, so the fixture
    // is copied there.
    QDir().mkpath(project + "/worked/scene");
    QFile::copy(kFixtures + "/worked/scene/Main.scene", project + "/worked/scene/Main.scene");
    QStringList lines;
    // The callback receives every progress and error line the compiler reports, in order.
    SceneCompiler compiler([&](const QString& line) { lines << line; });
    // The project JSON lists scenes under scene.name; only the entries listed there are compiled.
    const QJsonObject proJson{{"scene", QJsonObject{{"name", QJsonArray{"Main.scene"}}}}};
    EXPECT_TRUE(compiler.compileProject(proJson, {"worked", project, "worked"}));
    // The script is written next to its scene, named after it with .js in place of .scene.
    EXPECT_EQ(readAll(project + "/worked/scene/Main.js"), readAll(kFixtures + "/Main.js.expected"));
    // Exactly one line is reported, naming Main.scene, and there are no error lines.
    EXPECT_EQ(lines, QStringList({"正在解析Main.scene"}));
}

// Runs the worked example's class under the recording stubs rather than comparing its text.
TEST(SceneCompiler, WorkedExampleRunsTheExpectedCalls) {
    SceneCompiler compiler;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(readAll(kFixtures + "/worked/scene/Main.scene")));
    const QStringList calls = runUnderNode(compiler.compileDocument(document, "MainUI"), "MainUI");
    // The order for each node is: construct, setName, addNode on its parent element's object, then
    // Size and Position, then the setters of its kind. The label is attached to the sprite, not to
    // the scene.
    EXPECT_EQ(calls, QStringList({
                         "new Scene#1",
                         "Scene#1.setColor\t[1,0,0,1]",
                         "new Sprite#2",
                         "Sprite#2.setName\t[\"sprite_\"]",
                         "Scene#1.addNode\t[\"@Sprite#2\"]",
                         "Sprite#2.setSize\t[100,50]",
                         "Sprite#2.setPosition\t[10,20]",
                         "Sprite#2.setTexture\t[\"texture:img/hero.png\"]",
                         "new Label#3",
                         "Label#3.setName\t[\"label_\"]",
                         "Sprite#2.addNode\t[\"@Label#3\"]",
                         "Label#3.setSize\t[0,0]",
                         "Label#3.setPosition\t[0,0]",
                         "Label#3.setText\t[\"Hi\"]",
                     }));
}

TEST(SceneCompiler, TextsWithQuotesBackslashesAndLineBreaksArriveUnchanged) {
    // Holds quotes, backslashes, a real line break, a carriage return, the two Unicode line
    // separators, a closing script tag and a CJK letter; each must come back unchanged.
    const QString text = QString::fromUtf8("say \"hi\" \\n \\ path\nnext\r\u2028\u2029</script> 中");
    QDomDocument document;
    QDomElement root = document.createElement("UI");
    document.appendChild(root);
    QDomElement scene = document.createElement("element");
    scene.setAttribute("type", "Scene");
    scene.setAttribute("name", "scene");
    root.appendChild(scene);
    QDomElement label = document.createElement("element");
    label.setAttribute("type", "Label");
    // This name must stay inside one string literal. If it escaped, the extra call would show up
    // as an eighth recorded line or a Node error.
    label.setAttribute("name", "odd name\");evil(\"");
    scene.appendChild(label);
    // The attributes are appended in this order: Text, Font, FontSize, Size. Size has one part,
    // and FontSize is not a number.
    for (const auto& [name, value] :
         {std::pair<QString, QString>{"Text", text}, {"Font", "f\"\\.ttf"}, {"FontSize", "12);evil("}, {"Size", "3"}}) {
        QDomElement attribute = document.createElement("attribute");
        attribute.setAttribute("name", name);
        attribute.setAttribute("value", value);
        label.appendChild(attribute);
    }
    SceneCompiler compiler;
    const QStringList calls = runUnderNode(compiler.compileDocument(document, "MainUI"), "MainUI");
    // Seven calls: two constructions, setName, addNode, setText, setSize and setFont. There is no
    // setPosition because there is no Position attribute, and setFont comes last although Font was
    // given second.
    ASSERT_EQ(calls.size(), 7) << calls.join('\n').toStdString();
    // The arguments are parsed back from JSON, so the comparisons below are on decoded values, not
    // on escaped text.
    auto arguments = [&](int i) { return QJsonDocument::fromJson(calls[i].section('\t', 1).toUtf8()).array(); };
    EXPECT_EQ(arguments(2).at(0).toString(), "odd name\");evil(\"");  // setName
    EXPECT_EQ(arguments(4).at(0).toString(), text);
    EXPECT_EQ(calls[5], "Label#2.setSize\t[3,0]");  // a missing part is 0
    EXPECT_EQ(calls[6].section('\t', 0, 0), "Label#2.setFont");
    EXPECT_EQ(arguments(6), QJsonArray({"f\"\\.ttf", 0}));  // a size that is no number is 0
}

// Node names are identifiers with Unicode letters; the game reaches them as this.<name>.
TEST(SceneCompiler, UnicodeNodeNamesArePropertiesOfTheScene) {
    // The scene is built from XML text here, so the names pass through the XML parser as well.
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QByteArray("<UI><element type=\"Scene\" name=\"scene\"><element type=\"Sprite\" name=\"开始\">"
                   "<element type=\"Label\" name=\"标签\"/></element></element></UI>")));
    SceneCompiler compiler;
    const QString script = compiler.compileDocument(document, "MainUI");
    // Checks the emitted text itself: the child is attached through its parent's property, named
    // with the Unicode identifier.
    EXPECT_TRUE(script.contains(QString::fromUtf8("\t\tthis.开始.addNode(this.标签);\n"))) << script.toStdString();
    // A subclass reaches the sprite as a property. The stub takes any method name, so setText on a
    // Sprite is recorded like any other call.
    const QStringList calls = runUnderNode(
        script +
            QString::fromUtf8("\nclass Main extends MainUI { constructor() { super(); this.开始.setText('go'); } }"),
        "Main");
    // mid(2) skips "new Scene#1" and "new Sprite#2".
    EXPECT_EQ(calls.mid(2), QStringList({"Sprite#2.setName\t[\"开始\"]", "Scene#1.addNode\t[\"@Sprite#2\"]",
                                         "new Label#3", "Label#3.setName\t[\"标签\"]",
                                         "Sprite#2.addNode\t[\"@Label#3\"]", "Sprite#2.setText\t[\"go\"]"}));
}

TEST(SceneCompiler, SceneShapes) {
    struct Case {
        const char* what;
        QString children;
        QString expected;
    };
    // The two tabs that indent every line of the constructor body.
    const QString t = "\t\t";
    // What the expected texts show. The scene's own Name and Size, and empty Color or Texture
    // values, write nothing. In "#80ff0000" the first pair is alpha: 0x80 / 255 = 0.501961. "#0f0"
    // is the short form, a colour name is taken, and an unreadable one gives 0,0,0,1. A Font
    // without FontSize writes no setFont. TextColor #010203 gives 1/255 = 0.00392157 for red.
    // Opacity and Event give no line at all.
    const std::vector<Case> cases = {
        {"bare scene", "<attribute name=\"Name\" value=\"scene\"/><attribute name=\"Size\" value=\"800 600\"/>", ""},
        {"empty values", "<attribute name=\"Color\" value=\"\"/><attribute name=\"Texture\" value=\"\"/>", ""},
        {"scene texture", "<attribute name=\"Texture\" value=\"bg.png\"/>",
         t + "this.scene.setBg(game.getResource().getTexture(\"bg.png\"));\n"},
        {"colours",
         "<attribute name=\"Color\" value=\"#80ff0000\"/><attribute name=\"Color\" value=\"#0f0\"/>"
         "<attribute name=\"Color\" value=\"nonsense\"/><attribute name=\"Color\" value=\"blue\"/>",
         t + "this.scene.setColor(1,0,0,0.501961);\n" + t + "this.scene.setColor(0,1,0,1);\n" + t +
             "this.scene.setColor(0,0,0,1);\n" + t + "this.scene.setColor(0,0,1,1);\n"},
        {"font without size", "<element type=\"Label\" name=\"l\"><attribute name=\"Font\" value=\"a.ttf\"/></element>",
         t + "this.l = new Label();\n" + t + "this.l.setName(\"l\");\n" + t + "this.scene.addNode(this.l);\n"},
        {"font after the other setters",
         "<element type=\"Edit\" name=\"e\"><attribute name=\"FontSize\" value=\"20\"/>"
         "<attribute name=\"Font\" value=\"a.ttf\"/><attribute name=\"TextColor\" value=\"#010203\"/></element>",
         t + "this.e = new Edit();\n" + t + "this.e.setName(\"e\");\n" + t + "this.scene.addNode(this.e);\n" + t +
             "this.e.setTextColor(0.00392157,0.00784314,0.0117647,1);\n" + t + "this.e.setFont(\"a.ttf\",20);\n"},
        {"unknown kinds are nodes", "<element type=\"ListView\" name=\"a\"/><element type=\"Gadget\" name=\"b\"/>",
         t + "this.a = new Node();\n" + t + "this.a.setName(\"a\");\n" + t + "this.scene.addNode(this.a);\n" + t +
             "this.b = new Node();\n" + t + "this.b.setName(\"b\");\n" + t + "this.scene.addNode(this.b);\n"},
        {"nameless node: children made but not attached",
         "<element type=\"Node\" name=\"\"><attribute name=\"Size\" value=\"1 1\"/>"
         "<element type=\"Sprite\" name=\"s\"><attribute name=\"Position\" value=\"5 6\"/></element></element>",
         t + "this.s = new Sprite();\n" + t + "this.s.setName(\"s\");\n" + t + "this.s.setPosition(5,6);\n"},
        {"bar and content setters",
         "<element type=\"ProgressBar\" name=\"p\"><attribute name=\"MaxValue\" value=\"9\"/>"
         "<attribute name=\"BGColor\" value=\"#000000\"/><attribute name=\"BarColor\" value=\"#ffffff\"/>"
         "<attribute name=\"BGTexture\" value=\"b.png\"/><attribute name=\"BarTexture\" value=\"c.png\"/>"
         "<attribute name=\"ContentSize\" value=\"7 8\"/><attribute name=\"Opacity\" value=\"0.5\"/>"
         "<Event name=\"E_TEXTCHANGED\" value=\"onText\"/></element>",
         t + "this.p = new ProgressBar();\n" + t + "this.p.setName(\"p\");\n" + t + "this.scene.addNode(this.p);\n" +
             t + "this.p.setMax(9);\n" + t + "this.p.setBgColor(0,0,0,1);\n" + t + "this.p.setBarColor(1,1,1,1);\n" +
             t + "this.p.setBgTexture(game.getResource().getTexture(\"b.png\"));\n" + t +
             "this.p.setBarTexture(game.getResource().getTexture(\"c.png\"));\n" + t + "this.p.setContentSize(7,8);\n"},
        {"other tags attach their children to the scene",
         "<element type=\"Node\" name=\"n\"><group><element type=\"Slide\" name=\"g\"/></group></element>",
         t + "this.n = new Node();\n" + t + "this.n.setName(\"n\");\n" + t + "this.scene.addNode(this.n);\n" + t +
             "this.g = new Slide();\n" + t + "this.g.setName(\"g\");\n" + t + "this.scene.addNode(this.g);\n"},
    };
    // Each case runs its own compile; the failure names the case by its what text.
    for (const Case& c : cases) EXPECT_EQ(body(c.children), c.expected) << c.what;
}

TEST(SceneCompiler, SceneListOfAProject) {
    testsupport::TempDir dir;
    const QString project = QString::fromStdString(dir.str());
    // The smallest scene: a Scene element with no children, which compiles to a class that only
    // creates the scene.
    const std::string scene = "<UI><element type=\"Scene\" name=\"scene\"/></UI>";
    dir.write("p/scene/main.scene", scene);
    dir.write("p/scene/Third.scene", scene);
    dir.write("p/scene/x.scene", scene);
    // Lies outside the scene folder; the refused "../secret.scene" entry would reach it.
    dir.write("p/secret.scene", scene);
    // A stale script that no case compiles over. Every listing of Third.scene comes after an entry
    // that fails, and the check at the end of each case confirms it is untouched.
    dir.write("p/scene/Third.js", "old");
    // These scripts sit in the project folder, not in scene, so they never appear in the
    // scene-folder listings compared below.
    dir.write("p/x.js", "class X extends XUI {}\n");
    dir.write("p/main.js", "class Main extends MainUI {}\n");
    dir.write("p/Main.js", "class Main extends MainUI {}\n");
    struct Case {
        const char* what;
        QJsonObject proJson;
        bool ok;
        QStringList lines;
        QStringList scripts;  // files in p/scene after the compile, sorted
    };
    // Builds a project JSON whose scene.name is the given array.
    auto list = [](QJsonArray names) { return QJsonObject{{"scene", QJsonObject{{"name", names}}}}; };
    // The scene folder's files before any compile, in QDir::Name order.
    const QStringList scenes = {"Third.js", "Third.scene", "main.scene", "x.scene"};
    const std::vector<Case> cases = {
        {"no scene object", QJsonObject{}, true, {}, scenes},
        {"empty list", list({}), true, {}, scenes},
        {"a refused entry ends the compile",
         list({"../secret.scene", "main.scene"}),
         false,
         {"错误：场景名称无效（须为 JavaScript 标识符）：../secret.scene"},
         scenes},
        {"a missing scene ends the compile",
         list({"main.scene", "gone.scene", "Third.scene"}),
         false,
         {"正在解析main.scene", "正在解析gone.scene",
          "错误：场景编译失败：" + project + "/p/scene/gone.scene（无法打开（No such file or directory））"},
         {"Third.js", "Third.scene", "main.js", "main.scene", "x.scene"}},
        // Both scripts would declare one class: the second scene ends the compile, naming both and the scripts that
        // are there to delete.
        {"one scene's class is another's compiled class",
         QJsonObject{{"file", QJsonObject{{"n", QJsonArray{"x.js"}}}},
                     {"scene", QJsonObject{{"name", QJsonArray{"x.scene", "xUI.scene"}},
                                           {"path", QJsonObject{{"xUI.scene", "src/./xUI.js"}}}}}},
         false,
         {"正在解析x.scene",
          "错误：场景文件 scene/x.scene 与 scene/xUI.scene 都声明类 XUI，请在工程树中删除脚本 x.js，该场景随之移除"},
         {"Third.js", "Third.scene", "main.scene", "x.js", "x.scene"}},
        {"scenes that differ only by case",
         QJsonObject{{"file", QJsonObject{{"n", QJsonArray{"main.js", "Main.js"}}}},
                     {"scene", QJsonObject{{"name", QJsonArray{"main.scene", "x.scene", "Main.scene"}}}}},
         false,
         {"正在解析main.scene", "正在解析x.scene",
          "错误：场景文件 scene/main.scene 与 scene/Main.scene 都声明类 Main，"
          "请在工程树中删除其中一个场景的脚本（main.js 或 Main.js），该场景随之移除"},
         {"Third.js", "Third.scene", "main.js", "main.scene", "x.js", "x.scene"}},
    };
    for (const Case& c : cases) {
        // Only main.js is removed between cases. x.js, written by the class-clash case, stays,
        // which is why the last case lists it.
        QFile::remove(project + "/p/scene/main.js");
        QStringList lines;
        SceneCompiler compiler([&](const QString& line) { lines << line; });
        // The compiler stops at the first failing entry. Entries before it keep their written
        // scripts, and entries after it are never opened.
        EXPECT_EQ(compiler.compileProject(c.proJson, {"p", project, "p"}), c.ok) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        // The listing shows which scenes were compiled before the failure. For example, in the
        // missing-scene case main.js exists but Third.js still holds "old".
        EXPECT_EQ(QDir(project + "/p/scene").entryList(QDir::Files, QDir::Name), c.scripts) << c.what;
        EXPECT_EQ(readAll(project + "/p/scene/Third.js"), "old") << c.what;
    }
    // The refused entry wrote no script beside the file it pointed at.
    EXPECT_FALSE(QFile::exists(project + "/p/secret.js"));
    // After the last case, main.js holds a compiled class, written by the case-only case before
    // Main.scene failed.
    EXPECT_TRUE(readAll(project + "/p/scene/main.js").startsWith("class MainUI{\n"));
}

// Two scene files that declare one class, found among hundreds of others: the refused one names the first scene file
// before it that declares one of its classes, with that class, and every scene before it is compiled.
TEST(SceneCompiler, AClassTwoScenesDeclareIsFoundInALongList) {
    testsupport::TempDir dir;
    const QString project = QString::fromStdString(dir.str());
    const std::string scene = "<UI><element type=\"Scene\" name=\"scene\"/></UI>";
    QStringList filler;
    // Three hundred scenes that clash with nothing; each of them compiles and reports one progress
    // line.
    for (int i = 0; i < 300; ++i) {
        dir.write("p/scene/s" + std::to_string(i) + ".scene", scene);
        filler << QString("s%1.scene").arg(i);
    }
    // fo declares Fo and FoUI, foUI declares FoUI and FoUIUI, and foUIUI declares FoUIUI and
    // FoUIUIUI.
    for (const char* name : {"fo", "foUI", "foUIUI", "a"}) dir.write(std::string("p/scene/") + name + ".scene", scene);
    // foUI declares FoUI, which fo declares too, and FoUIUI, which foUIUI declares too.
    const struct {
        const char* what;
        QStringList entries;
        QString refused;
    } cases[] = {
        {"the earlier of two scenes clashing on either class", filler + QStringList{"foUIUI", "fo", "foUI"},
         "错误：场景文件 scene/foUIUI.scene 与 scene/foUI.scene 都声明类 FoUIUI"},
        {"the same two listed the other way round", filler + QStringList{"fo", "foUIUI", "foUI"},
         "错误：场景文件 scene/fo.scene 与 scene/foUI.scene 都声明类 FoUI"},
        {"one scene listed first and last", QStringList{"a"} + filler + QStringList{"a"},
         "错误：场景文件 scene/a.scene 与 scene/a.scene 都声明类 A"},
    };
    // With foUIUI listed before fo, foUI clashes with both, and the earlier of the two, foUIUI, is
    // named with FoUIUI. Listed the other way round, fo is named with FoUI. A scene listed twice
    // clashes with itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonArray names;
        // Entries without a suffix get .scene; the filler entries already have it.
        for (const QString& entry : c.entries) names.append(entry.endsWith(".scene") ? entry : entry + ".scene");
        QStringList lines;
        SceneCompiler compiler([&](const QString& line) { lines << line; });
        const QJsonObject proJson{{"scene", QJsonObject{{"name", names}}}};
        EXPECT_FALSE(compiler.compileProject(proJson, {"p", project, "p"}));
        // One line per entry: a progress line for each scene that compiles, then the error in
        // place of the refused scene's progress line.
        EXPECT_EQ(lines.size(), c.entries.size());
        EXPECT_EQ(lines.filter("正在解析").size(), c.entries.size() - 1);
        // value() returns an empty string when there are no lines at all, so the comparison fails
        // instead of reading out of range.
        EXPECT_EQ(lines.value(lines.size() - 1), c.refused);
    }
}

TEST(SceneCompiler, ASceneThatDoesNotParseIsNamedWithItsPathLineAndReason) {
    testsupport::TempDir dir;
    const QString project = QString::fromStdString(dir.str());
    dir.write("p/scene/bad.scene", "<UI>\n  <element type=\"Scene\" name=\"scene\">\n</UI>\n");
    QStringList lines;
    SceneCompiler compiler([&](const QString& line) { lines << line; });
    // The progress line is reported before parsing, so it comes before the error line.
    EXPECT_FALSE(compiler.compileProject(QJsonObject{{"scene", QJsonObject{{"name", QJsonArray{"bad.scene"}}}}},
                                         {"p", project, "p"}));
    // The error line carries the full path of the scene, plus the line, column and message the XML
    // reader reports.
    EXPECT_EQ(lines, QStringList({"正在解析bad.scene",
                                  "错误：场景编译失败：" + project +
                                      "/p/scene/bad.scene（第 3 行，第 5 列：Opening and ending tag mismatch.）"}));
}

// A scene name is part of class names with its first letter raised (<Name>UI here, <Name> in the scene's own class
// script), so only a name that gives an identifier that is no reserved word is accepted; anything else fails the
// compile before a script is written.
TEST(SceneCompiler, SceneNamesAreIdentifiers) {
    // Each name is checked twice: by projectfile::isSceneName directly, and through a full project
    // compile whose result must agree with it.
    const struct {
        const char* name;
        bool accepted;
        const char* clash = nullptr;  // why the scene's class cannot take the name a game script finds defined
    } cases[] = {
        {"main", true},
        {"game", false, "类 Game 与引擎定义的 Game 同名"},
        {"Scene", false, "类 Scene 与引擎定义的 Scene 同名"},
        {"vec2", false, "类 Vec2 与引擎定义的 Vec2 同名"},
        {"bulletConeTwist", false, "类 BulletConeTwist 与引擎定义的 BulletConeTwist 同名"},
        {"textrue", false, "类 Textrue 与引擎定义的 Textrue 同名"},
        {"map", false, "类 Map 与 JavaScript 定义的 Map 同名"},
        {"math", false, "类 Math 与 JavaScript 定义的 Math 同名"},
        {"object", false, "类 Object 与 JavaScript 定义的 Object 同名"},
        {"weakRef", false, "类 WeakRef 与 JavaScript 定义的 WeakRef 同名"},
        {"json", true},    // Json: the language's is JSON
        {"regexp", true},  // Regexp: the language's is RegExp
        {"log", true},     // Log, LogUI: the engine's is log
        {"game2", true},
        {"Level_2", true},
        {"$hud", true},
        {"_", true},
        {"关卡一", true},
        {"café", true},
        {"e\u0301t\u00e9", true},  // a combining mark after the first character
        {"a\u200db", true},        // a joiner inside
        {"\U0001d49cbc", true},    // a letter outside the basic plane
        {"my-level", false},
        {"my level", false},
        {"x{}log('PWN');class y", false},
        {"a;b", false},
        {"a'b", false},
        {"f(x)", false},
        {"1st", false},
        {"", false},
        {"a.b", false},
        {"../x", false},
        {"class", true},  // Class, ClassUI
        {"default", true},
        {"new", true},
        {"\U00010428x", true},  // a lower-case letter outside the basic plane is raised too
        {"\u0345x", true},      // a mark whose upper case is a letter
        {"\u0301a", false},     // a mark cannot start an identifier
        {"a\u2e2f", false},
        {"a\u00a0b", false},
        {"a\tb", false},
        {"a\uffffb", false},
    };
    for (const auto& c : cases) {
        // The names are UTF-8 byte strings, including characters outside the basic plane, so they
        // are decoded explicitly.
        const QString name = QString::fromUtf8(c.name);
        const QString entry = name + ".scene";
        SCOPED_TRACE(entry.toStdString());
        // The accepted column covers both the identifier rule and the clashes with engine and
        // language names.
        EXPECT_EQ(projectfile::isSceneName(name), c.accepted);

        testsupport::TempDir dir;
        const QString project = QString::fromStdString(dir.str());
        QDir().mkpath(project + "/p/scene");
        QFile scene(project + "/p/scene/" + entry);
        // A file is only written for names without a slash, so "../x.scene" never creates a file
        // outside the scene folder. The empty name still writes ".scene".
        if (!entry.contains('/') && scene.open(QIODevice::WriteOnly))
            scene.write("<UI><element type=\"Scene\" name=\"scene\"/></UI>");
        scene.close();
        QStringList lines;
        SceneCompiler compiler([&](const QString& line) { lines << line; });
        const QJsonObject proJson{{"scene", QJsonObject{{"name", QJsonArray{entry}}}}};
        EXPECT_EQ(compiler.compileProject(proJson, {"p", project, "p"}), c.accepted);
        const QStringList scripts = QDir(project + "/p/scene").entryList({"*.js"}, QDir::Files);
        if (!c.accepted) {
            // The scene has no script of its own to delete.
            const QString repair;
            // A name that is an identifier but clashes gets the message naming the scene file and
            // the reason. Every other refused name gets the invalid-name message.
            const QString expected =
                c.clash ? QStringLiteral("错误：场景文件 scene/%1 不可用：%2").arg(entry, QString::fromUtf8(c.clash)) +
                              repair
                        : "错误：场景名称无效（须为 JavaScript 标识符）：" + entry + repair;
            EXPECT_EQ(lines, QStringList({expected}));
            // A refused name fails before any script is written, so the folder holds no .js file.
            EXPECT_TRUE(scripts.isEmpty()) << scripts.join(' ').toStdString();
            continue;
        }
        // The compiled class and the scene's own class that extends it run under Node.
        ASSERT_EQ(scripts, QStringList({name + ".js"}));
        // className gives the first letter raised plus UI, for example "main.scene" gives MainUI.
        // Dropping the last two characters gives the scene's own class, Main.
        const QString base = SceneCompiler::className(entry);
        const QString own = base.chopped(2);
        // A subclass with the own class name must load and construct. A class named by a reserved
        // word would be a syntax error, and Node would exit non-zero.
        const QStringList calls = runUnderNode(QString::fromUtf8(readAll(project + "/p/scene/" + scripts[0])) +
                                                   "\nclass " + own + " extends " + base + " {}",
                                               own);
        // The scene has no children or attributes, so constructing it records only the scene
        // itself.
        EXPECT_EQ(calls, QStringList({"new Scene#1"}));
    }
}

// Numbers go into the class as plain decimals: a leading zero ("08", "010") is an error in the class's strict code.
TEST(SceneCompiler, NumbersAreWrittenAsDecimals) {
    // Worked readings from the table: "-007 +5" gives -7,5; "1e3 .5" gives 1000,0.5; an
    // overflowing 1e999 and the hex "0x10" both give 0; "-0" is written as 0; a 20-digit integer
    // comes out rounded to a double, printed as 12345678901234567000; and 1e-7 is written as
    // 1e-07.
    const struct {
        const char* property;
        const char* value;
        const char* setter;
    } cases[] = {
        {"Size", "08 10", "setSize(8,10)"},
        {"Position", "-007 +5", "setPosition(-7,5)"},
        {"MaxValue", "010", "setMax(10)"},
        {"ContentSize", "1e3 .5", "setContentSize(1000,0.5)"},
        {"ContentSize", "2.50 00.125", "setContentSize(2.5,0.125)"},
        {"Size", "5. 1e999", "setSize(5,0)"},
        {"Position", "0x10 -0", "setPosition(0,0)"},
        {"MaxValue", "12345678901234567890", "setMax(12345678901234567000)"},
        {"MaxValue", "1e-7", "setMax(1e-07)"},
    };
    QString all;
    for (const auto& c : cases) {
        const QString node = QStringLiteral(
                                 "<element type=\"ProgressBar\" name=\"n\"><attribute name=\"%1\" "
                                 "value=\"%2\"/></element>")
                                 .arg(c.property, c.value);
        // Every case is a ProgressBar, so MaxValue, Size, Position and ContentSize all go through
        // the same node kind.
        const QString compiled = body(node);
        // The case's setter must be the last line of the body, after construction, naming and
        // attaching.
        EXPECT_TRUE(compiled.endsWith(QStringLiteral("\t\tthis.n.%1;\n").arg(c.setter))) << compiled.toStdString();
        // Every case reuses the name n; the combined scene is only used to check that the whole
        // class loads and runs.
        all += node;
    }
    // The font size too, and the whole class is accepted by strict code.
    all +=
        "<element type=\"Label\" name=\"l\"><attribute name=\"Font\" value=\"a.ttf\"/>"
        "<attribute name=\"FontSize\" value=\"012\"/></element>";
    QDomDocument document;
    // The nine progress bars and the label are all children of the one scene.
    ASSERT_TRUE(document.setContent("<UI><element type=\"Scene\" name=\"scene\">" + all + "</element></UI>"));
    SceneCompiler compiler;
    // JavaScript class bodies are always strict code, where literals such as 08 or 010 are syntax
    // errors, so a script that still held one would make Node exit with an error.
    const QStringList calls = runUnderNode(compiler.compileDocument(document, "MainUI"), "MainUI");
    // The label is the last object created, so its number is the count of constructions: 1 scene +
    // 9 progress bars + 1 label = Label#11. Its FontSize "012" arrives as 12.
    EXPECT_EQ(calls.last(), "Label#" + QString::number(calls.filter("new ").size()) + ".setFont\t[\"a.ttf\",12]");
    // The first progress bar is object 2, and its Size "08 10" arrives as 8 and 10.
    EXPECT_TRUE(calls.contains("ProgressBar#2.setSize\t[8,10]")) << calls.join('\n').toStdString();
}
