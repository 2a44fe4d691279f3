// Every example tagged js in the AI assistant's knowledge base runs to its end in the real Corvex, window and all;
// the examples that draw show what they say, and the examples copied from the help document run as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/engine/scene/window_pixels.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/ports.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using scenetest::Rgb;
using scenetest::WindowPixels;

namespace {

std::vector<std::string> jsExamples(const std::string& doc) {
    std::vector<std::string> blocks;
    const std::string open = "```js\n", close = "\n```";
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at)) {
        const size_t from = at + open.size();
        const size_t to = doc.find(close, from);
        if (to == std::string::npos) break;
        blocks.push_back(doc.substr(from, to - from));
        at = to + close.size();
    }
    return blocks;
}

// Runs examples as the main.js of a project beside a private copy of Corvex, under a private Xvfb. The data folder
// holds what the examples load: img/icon.png and fonts/DejaVuSans.ttf.
class ExampleRunner {
public:
    ExampleRunner() : corvex(copyCorvexTo(dir)) {
        const std::filesystem::path data = dir.path() / "Data";
        std::filesystem::create_directories(data / "img");
        std::filesystem::create_directories(data / "fonts");
        std::filesystem::copy_file(fixturesDir() + "/images/icon_2x3.png", data / "img" / "icon.png");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   data / "fonts" / "DejaVuSans.ttf");
    }
    bool ok() const { return xvfb.ok(); }
    const std::string& display() const { return xvfb.display(); }
    const TempDir& folder() const { return dir; }
    // Starts the example with no frame limit; the caller closes it.
    std::unique_ptr<Process> start(const std::string& script) {
        return std::make_unique<Process>(std::vector<std::string>{corvex, writeMainOnlyProject(dir, script)},
                                         options(0));
    }
    ProcessResult run(const std::string& script, int frames) {
        Process game({corvex, writeMainOnlyProject(dir, script)}, options(frames));
        return game.wait();
    }
    // Runs the example until it has logged `last` (drawn frames outnumber updates by a varying factor), at most
    // 30 s; returns what it logged.
    std::string logsUntil(const std::string& script, const std::string& last) {
        Process game({corvex, writeMainOnlyProject(dir, script)}, options(100000));
        waitUntil([&] { return game.outSoFar().find(last) != std::string::npos || !game.running(); },
                  std::chrono::seconds(30));
        game.kill(SIGKILL);
        return game.wait().out;
    }

private:
    ProcessOptions options(int frames) const {
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        if (frames > 0) options.env["CORVEX_TEST_FRAMES"] = std::to_string(frames);
        options.env["ALSOFT_DRIVERS"] = "null";
        options.env["LC_ALL"] = "C.UTF-8";
        return options;
    }

    XvfbServer xvfb;
    TempDir dir;
    std::string corvex;
};

const std::vector<std::string>& referenceExamples() {
    static const std::vector<std::string> examples = jsExamples(readFile(AI_KNOWLEDGE_BASE));
    return examples;
}

// 0 .. n - 1: each example, and each drawing case, is a test of its own, so that one test runs one game.
std::vector<size_t> indicesUpTo(size_t n) {
    std::vector<size_t> indices(n);
    for (size_t i = 0; i < n; ++i) indices[i] = i;
    return indices;
}

TEST(KnowledgeBaseExamples, TheReferenceHoldsItsExamples) {
    EXPECT_GE(referenceExamples().size(), 10u);
}

class KnowledgeBaseExample : public ::testing::TestWithParam<size_t> {};

TEST_P(KnowledgeBaseExample, RunsInCorvex) {
    const std::string& example = referenceExamples()[GetParam()];
    SCOPED_TRACE(example.substr(0, example.find('\n')));
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    ProcessResult result = runner.run(example, 5);
    EXPECT_EQ(result.exitCode, 1) << example << "\nstderr:\n" << result.err;
    EXPECT_EQ(result.err.find("Uncaught"), std::string::npos) << result.err;
    // After the project's path, standard output holds the example's own log lines (" text") and nothing the
    // engine prints for its developers.
    std::istringstream lines(result.out.substr(result.out.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind(' ', 0), 0u) << "printed: " << line;
}

INSTANTIATE_TEST_SUITE_P(Reference, KnowledgeBaseExample, ::testing::ValuesIn(indicesUpTo(referenceExamples().size())));

// The example whose first line is `first`, or an empty text.
std::string exampleStarting(const std::string& doc, const std::string& first) {
    for (const std::string& example : jsExamples(doc))
        if (example.rfind(first + "\n", 0) == 0) return example;
    return std::string();
}

// The classes whose calls ignore a wrong argument list (Corvex throws nothing for them) are named so in the reference's
// general rule on argument types, and their own sections say that such calls do nothing and throw nothing; a class
// that throws is not named there.
TEST(KnowledgeBaseExamples, WhatAWrongArgumentListDoesIsWhatTheReferenceSays) {
    const struct {
        const char* name;
        const char* call;
    } cases[] = {
        {"Audio", "new Audio().playMusic(5)"},
        {"Http", "new Http().post('http://127.0.0.1:1/x', {score: 10})"},
        {"SocketIO", "var io = new SocketIO(); io.connectIO('http://127.0.0.1:1'); io.emitMsg('move', {seq: 1})"},
        {"Node", "new Node().setPosition('a', 1)"},
    };
    std::string script;
    for (const auto& c : cases)
        script += std::string("try { ") + c.call + "; log('" + c.name + " silent'); } catch (e) { log('" + c.name +
                  " threw ' + e.name); }\n";
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    const ProcessResult result = runner.run(script, 5);
    const std::string doc = readFile(AI_KNOWLEDGE_BASE);
    const size_t ruleAt = doc.find("- 参数类型不对时抛出 `TypeError`");
    ASSERT_NE(ruleAt, std::string::npos);
    const std::string rule = doc.substr(ruleAt, doc.find("\n- ", ruleAt + 1) - ruleAt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool silent = result.out.find(std::string(" ") + c.name + " silent\n") != std::string::npos;
        ASSERT_TRUE(silent || result.out.find(std::string(" ") + c.name + " threw TypeError\n") != std::string::npos)
            << result.out << result.err;
        EXPECT_EQ(rule.find(std::string("`") + c.name + "`") != std::string::npos, silent) << rule;
        const size_t sectionAt = doc.find(std::string("\n## ") + c.name + "\n");
        ASSERT_NE(sectionAt, std::string::npos);
        const std::string section = doc.substr(sectionAt, doc.find("\n## ", sectionAt + 1) - sectionAt);
        const bool says = section.find("参数不对的调用什么也不做") != std::string::npos &&
                          section.find("也不抛出异常") != std::string::npos;
        EXPECT_EQ(says, silent) << section.substr(0, 200);
    }
}

// What the reference says of the physics world holds in Corvex: a setSpeed(100, 0) body crosses about 600 px a
// second, setSpeed after the body exists changes only what getSpeed returns, removeBody holds a body where it is,
// and two boxes' rectangles tell when one has landed on the other.
TEST(KnowledgeBaseExamples, PhysicsStatementsHoldInCorvex) {
    const std::string doc = readFile(AI_KNOWLEDGE_BASE);
    EXPECT_NE(doc.find("`setSpeed(100, 0)` 的物体在屏幕上起初约每秒移动 600 像素"), std::string::npos);
    EXPECT_NE(doc.find("`getSpeed()` 返回最后一次用 `setSpeed` 设置的值"), std::string::npos);
    const std::string speed = exampleStarting(
        doc, "// setSpeed(100, 0) 在屏幕上约每秒 600 像素；getSpeed 返回设置的值；removeBody 让物体停住");
    const std::string contact = exampleStarting(doc, "// 没有碰撞事件：每帧比较矩形，相距不到 1 像素就算接触");
    ASSERT_FALSE(speed.empty());
    ASSERT_FALSE(contact.empty());

    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    const std::string moving = runner.logsUntil(speed, "停住不动");
    const std::string said = "每秒约移动 ";
    const size_t at = moving.find(said);
    ASSERT_NE(at, std::string::npos) << moving;
    const int pixels = std::atoi(moving.c_str() + at + said.size());
    EXPECT_GE(pixels, 500) << moving;  // damping slows it a little from the start
    EXPECT_LE(pixels, 620) << moving;
    EXPECT_NE(moving.find("getSpeed().x = 0\n"), std::string::npos) << moving;
    EXPECT_NE(moving.find("停住不动: true"), std::string::npos) << moving;

    EXPECT_NE(runner.logsUntil(contact, "落地了").find("落地了"), std::string::npos);
}

// ---- What the drawing examples show ----

struct Rect {
    int x, y, w, h;
};

// Something a snapshot shows: what it is, and what the snapshot shows instead (empty when it holds).
struct Look {
    std::string what;
    std::function<std::string(const WindowPixels&)> unmet;
};

Look colourAt(const std::string& what, int x, int y, Rgb colour, int tolerance = 4) {
    return {what, [=](const WindowPixels& p) {
                return scenetest::near(p.at(x, y), colour, tolerance) ? std::string() : scenetest::describe(p.at(x, y));
            }};
}

int pixelsNear(const WindowPixels& p, const Rect& r, const Rgb& colour, int tolerance) {
    int count = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) count += scenetest::near(p.at(x, y), colour, tolerance);
    return count;
}

// At least `atLeast` pixels of the rectangle are near the colour: text, or a moving body somewhere in a band.
Look shownIn(const std::string& what, const Rect& r, Rgb colour, int atLeast) {
    return {what, [=](const WindowPixels& p) {
                const int found = pixelsNear(p, r, colour, 60);
                return found >= atLeast ? std::string() : std::to_string(found) + " pixels";
            }};
}

// No pixel of the rectangle is near the colour (a label's background that must not show).
Look absentIn(const std::string& what, const Rect& r, Rgb colour) {
    return {what, [=](const WindowPixels& p) {
                const int found = pixelsNear(p, r, colour, 10);
                return found == 0 ? std::string() : std::to_string(found) + " pixels";
            }};
}

struct DrawingCase {
    std::string first;             // the example's first line
    std::vector<Look> looks;       // all of them hold in one snapshot
    int clickX = -1, clickY = -1;  // then a click here,
    std::string typed;             // these keys typed,
    std::vector<Look> afterClick;  // and these hold
};

DrawingCase shows(const std::string& first, std::vector<Look> looks) {
    DrawingCase c;
    c.first = first;
    c.looks = std::move(looks);
    return c;
}

DrawingCase showsThenAfterClick(const std::string& first, std::vector<Look> looks, int x, int y,
                                const std::string& typed, std::vector<Look> after) {
    DrawingCase c = shows(first, std::move(looks));
    c.clickX = x;
    c.clickY = y;
    c.typed = typed;
    c.afterClick = std::move(after);
    return c;
}

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kDark{26, 26, 38}, kYellow{255, 255, 0};

std::vector<DrawingCase> drawingCases() {
    return {
        shows("// 打开 640 x 360 的窗口，显示一个红色方块，并让它每帧旋转",
              {colourAt("the box's centre is red", 320, 180, {255, 51, 51}),
               colourAt("the scene is dark", 20, 20, kDark)}),
        shows("// 物理：绿色的方块（碰撞形状是球）受重力下落，落在静止的白色地面上",
              {colourAt("the ground is white", 320, 450, kWhite),
               shownIn("the green square has come down onto the ground", {300, 395, 40, 45}, {51, 204, 51}, 1400)}),
        shows("// setSpeed(100, 0) 在屏幕上约每秒 600 像素；getSpeed 返回设置的值；removeBody 让物体停住",
              {colourAt("the scene is dark", 5, 5, kDark),
               shownIn("the white puck is in its row", {0, 102, 640, 16}, kWhite, 200)}),
        shows("// 没有碰撞事件：每帧比较矩形，相距不到 1 像素就算接触",
              {colourAt("the ground is white", 320, 450, kWhite),
               shownIn("the white box has landed on the ground", {300, 400, 40, 40}, kWhite, 1500)}),
        // The image's texels are blended into their neighbours when stretched.
        shows("// 显示图片 img/icon.png（拉伸到 64 x 64），点击时打印",
              {colourAt("the image's top-left texel is red", 184, 128, {255, 0, 0}, 20),
               colourAt("the scene is white", 20, 20, kWhite)}),
        shows("// Label：深色场景上的黄色文字，背景透明，点击加分",
              {shownIn("the yellow text", {20, 20, 200, 40}, kYellow, 60),
               absentIn("no white box behind the text", {20, 20, 200, 40}, kWhite),
               colourAt("the scene shows inside the label", 210, 24, {26, 26, 77})}),
        showsThenAfterClick("// 浅灰色输入框，下面是标签 OK：点击输入框输入文字，点击 OK 打印输入的文字",
                            {colourAt("the edit box is light grey", 330, 96, {217, 217, 217}),
                             shownIn("the black OK", {50, 130, 60, 32}, kBlack, 30)},
                            200, 96, "hello", {shownIn("the typed text", {56, 80, 200, 32}, kBlack, 40)}),
        shows("// 连接 Socket.IO 4 服务器：连上后发送 join，收到 chat 时打印（需要服务器，见下）",
              {colourAt("the empty scene is white", 200, 100, kWhite)}),
        shows("// 连接状态：重连尝试时显示 \"connecting…\"，重新连上时显示 \"back\"",
              {colourAt("the empty scene is white", 200, 100, kWhite)}),
        shows("// 约束：白色的重物用点对点约束挂在静止的锚点下",
              {colourAt("the anchor is white", 320, 50, kWhite), colourAt("the scene is dark", 20, 460, kDark)}),
        showsThenAfterClick("// 场景切换：两个场景各有一个白色标题，按下鼠标就切换",
                            {colourAt("the menu scene", 380, 280, {26, 26, 77}),
                             shownIn("the menu's title", {20, 20, 300, 40}, kWhite, 60)},
                            200, 200, "",
                            {colourAt("the level scene", 380, 280, {26, 77, 26}),
                             shownIn("the level's title", {20, 20, 300, 40}, kWhite, 60)}),
        shows("// 方向键移动白色方块",
              {colourAt("the white square", 316, 236, kWhite), colourAt("the scene is dark", 20, 20, kDark)}),
    };
}

// Takes snapshots until every look holds (bounded); returns the looks that did not.
// The game's window once it is shown, or 0 when the game ended first. Bounded more loosely than
// X11Client::waitForWindow: a loaded machine starts a game slowly.
unsigned long shownWindow(X11Client& x, Process& game) {
    unsigned long window = 0;
    waitUntil(
        [&] {
            const std::vector<unsigned long> windows = x.windowsOfPid(game.pid());
            if (!windows.empty() && x.isViewable(windows.front())) window = windows.front();
            return window != 0 || !game.running();
        },
        std::chrono::seconds(40));
    return window;
}

std::string unmetLooks(const std::string& display, unsigned long window, const std::vector<Look>& looks) {
    std::string unmet;
    waitUntil(
        [&] {
            const WindowPixels p = WindowPixels::grab(display, window);
            unmet = p.empty() ? "no snapshot" : "";
            for (const Look& look : looks) {
                const std::string instead = p.empty() ? std::string() : look.unmet(p);
                if (!instead.empty()) unmet += look.what + " (" + instead + "); ";
            }
            return unmet.empty();
        },
        std::chrono::seconds(20));
    return unmet;
}

// Every example that runs a frame loop is in the table above.
TEST(KnowledgeBaseExamples, EveryDrawingExampleHasAPixelCheck) {
    const std::vector<DrawingCase> cases = drawingCases();
    for (const std::string& example : referenceExamples()) {
        if (example.find("game.run();") == std::string::npos) continue;
        const std::string first = example.substr(0, example.find('\n'));
        bool listed = false;
        for (const DrawingCase& c : cases) listed = listed || c.first == first;
        EXPECT_TRUE(listed) << "an example that draws has no pixel check:\n" << example;
    }
}

// Each of them shows on screen what it says: text where it says text, the picture or bodies where it says so.
class KnowledgeBaseDrawing : public ::testing::TestWithParam<size_t> {};

TEST_P(KnowledgeBaseDrawing, ShowsWhatItSays) {
    const DrawingCase c = drawingCases()[GetParam()];
    SCOPED_TRACE(c.first);
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    X11Client x(runner.display());
    ASSERT_TRUE(x.ok());
    const std::string example = exampleStarting(readFile(AI_KNOWLEDGE_BASE), c.first);
    ASSERT_FALSE(example.empty()) << "no example starts with this line";
    std::unique_ptr<Process> game = runner.start(example);
    const unsigned long window = shownWindow(x, *game);
    ASSERT_NE(window, 0u) << game->errSoFar();
    EXPECT_EQ(unmetLooks(runner.display(), window, c.looks), "");
    if (c.clickX >= 0) {
        ProcessOptions options;
        options.env["DISPLAY"] = runner.display();
        const std::string w = std::to_string(window);
        runProcess(
            {"xdotool", "mousemove", "--window", w, std::to_string(c.clickX), std::to_string(c.clickY), "click", "1"},
            options);
        if (!c.typed.empty()) {
            x.ping(window);  // the click has been read before the keys come
            runProcess({"xdotool", "windowfocus", w}, options);
            runProcess({"xdotool", "type", "--window", w, c.typed}, options);
        }
        EXPECT_EQ(unmetLooks(runner.display(), window, c.afterClick), "") << "after the click";
    }
    x.requestClose(window);
    const ProcessResult result = game->wait();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err.find("Uncaught"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Reference, KnowledgeBaseDrawing, ::testing::ValuesIn(indicesUpTo(drawingCases().size())));

// ---- The Socket.IO examples against the reference's own server ----

// The reference's Socket.IO 4 server (the javascript block that starts with its require), listening on `port`, run
// with the socket.io package of the test peers.
class ReferenceServer {
public:
    ReferenceServer(const TempDir& dir, int port) {
        const std::string doc = readFile(AI_KNOWLEDGE_BASE);
        const std::string open = "```javascript\nconst { Server } = require(\"socket.io\");\n";
        const size_t at = doc.find(open);
        if (at == std::string::npos) return;
        std::string code = doc.substr(at + 14, doc.find("\n```", at + 14) - at - 14);
        code = std::regex_replace(code, std::regex("require\\(\"socket\\.io\"\\)"),
                                  "require(\"" CORVEX_PEERS_DIR "/node_modules/socket.io\")");
        code = std::regex_replace(code, std::regex("new Server\\(3000\\)"), "new Server(" + std::to_string(port) + ")");
        dir.write("server.js", code);
        ProcessOptions options;
        options.timeout = std::chrono::milliseconds(120000);
        process = std::make_unique<Process>(std::vector<std::string>{"node", dir.str() + "/server.js"}, options);
    }
    bool started() const { return process != nullptr; }
    void stop() {
        process->kill(SIGKILL);
        process->wait();
    }

private:
    std::unique_ptr<Process> process;
};

std::string onPort(std::string example, int port) {
    return std::regex_replace(example, std::regex("127\\.0\\.0\\.1:3000"), "127.0.0.1:" + std::to_string(port));
}

// The first Socket.IO example, as written but for the port, talks to the server the reference gives.
TEST(KnowledgeBaseExamples, FirstSocketIoExampleTalksToTheReferencesServer) {
    const std::string doc = readFile(AI_KNOWLEDGE_BASE);
    const size_t section = doc.find("\n## SocketIO\n");
    ASSERT_NE(section, std::string::npos);
    const std::string example = jsExamples(doc.substr(section)).at(0);
    ASSERT_NE(example.find("io.connectIO(\"http://127.0.0.1:3000\""), std::string::npos) << example;

    TempDir serverDir;
    const int port = closedPort();
    ReferenceServer server(serverDir, port);
    ASSERT_TRUE(server.started());
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    const std::string logged = runner.logsUntil(onPort(example, port), "收到: ");
    EXPECT_NE(logged.find(" 已连接: true\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" 收到: 欢迎 玩家1\n"), std::string::npos) << logged;
    server.stop();
}

// What the reference says of the connection events holds: while the server is down, "reconnect" comes before each
// attempt and "connect_error" with an empty text after it; only "connect" says the connection is back.
TEST(KnowledgeBaseExamples, ConnectionEventsExampleShowsConnectingThenBack) {
    const std::string example = exampleStarting(readFile(AI_KNOWLEDGE_BASE),
                                                "// 连接状态：重连尝试时显示 \"connecting…\"，重新连上时显示 \"back\"");
    ASSERT_FALSE(example.empty());
    TempDir serverDir;
    const int port = closedPort();
    auto server = std::make_unique<ReferenceServer>(serverDir, port);
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    std::unique_ptr<Process> game = runner.start(onPort(example, port));
    const auto loggedCount = [&](const std::string& line) {
        const std::string out = game->outSoFar();
        size_t n = 0;
        for (size_t at = out.find(" " + line + "\n"); at != std::string::npos; at = out.find(" " + line + "\n", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return loggedCount("connected") == 1; }, std::chrono::seconds(20))) << game->outSoFar();
    server->stop();
    // Two attempts while the server is down (the first after about 1 s, the second about 2 s later).
    ASSERT_TRUE(waitUntil([&] { return loggedCount("connect_error: \"\"") >= 2; }, std::chrono::seconds(20)))
        << game->outSoFar();
    server = std::make_unique<ReferenceServer>(serverDir, port);
    ASSERT_TRUE(waitUntil([&] { return loggedCount("back") == 1; }, std::chrono::seconds(30))) << game->outSoFar();
    game->kill(SIGKILL);
    const std::string out = game->wait().out;

    // After the loss: attempts, each "connecting…" then "connect_error", until one ends in "back".
    std::istringstream lines(out.substr(out.find(" disconnected\n") + 14));
    std::string line, sequence;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] == ' ') sequence += line.substr(1) + "|";
    EXPECT_TRUE(std::regex_match(sequence, std::regex("(connecting…\\|connect_error: \"\"\\|)+connecting…\\|back\\|")))
        << sequence;
    server->stop();
}

// ---- Examples copied from the help document ----

std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') out += c;
    return out;
}

// A line without its indentation, every run of blanks as one blank.
std::string singleBlanks(const std::string& line) {
    std::string out;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t' || c == '\f' || c == '\r';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The text of each js example as the help document's text layer gives it (pdftotext), found by its first line and
// taken for as many non-empty lines as the example has; empty when the first line is not found.
std::vector<std::string> examplesFromPdfText(const std::string& pdfText, const std::vector<std::string>& examples) {
    std::vector<std::string> pdfLines;
    std::istringstream in(pdfText);
    for (std::string line; std::getline(in, line);) {
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        pdfLines.push_back(line);
    }
    std::vector<std::string> copied;
    size_t from = 0;
    for (const std::string& example : examples) {
        std::vector<std::string> lines;
        std::istringstream ex(example);
        for (std::string line; std::getline(ex, line);)
            if (!withoutBlanks(line).empty()) lines.push_back(line);
        size_t at = from;
        while (at < pdfLines.size() && withoutBlanks(pdfLines[at]) != withoutBlanks(lines.front())) ++at;
        std::string text;
        size_t taken = 0;
        for (; at < pdfLines.size() && taken < lines.size(); ++at) {
            if (withoutBlanks(pdfLines[at]).empty()) continue;
            text += pdfLines[at] + "\n";
            ++taken;
        }
        if (taken == lines.size()) from = at;
        copied.push_back(taken == lines.size() ? text : std::string());
    }
    return copied;
}

// Every js example copied out of help.pdf keeps its lines (nothing wrapped into the next line, nothing cut) and
// runs in Corvex as it does from the reference.
TEST(KnowledgeBaseExamples, ExamplesCopiedFromTheHelpDocumentRun) {
    const std::string bin = corvexBinary().substr(0, corvexBinary().rfind('/'));
    const ProcessResult text = runProcess({"pdftotext", "-enc", "UTF-8", bin + "/help.pdf", "-"});
    ASSERT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils): " << text.err;
    const std::vector<std::string>& examples = referenceExamples();
    const std::vector<std::string> copied = examplesFromPdfText(text.out, examples);

    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    for (size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE(examples[i].substr(0, examples[i].find('\n')));
        ASSERT_FALSE(copied[i].empty()) << "not found in the help document's text";
        std::istringstream a(examples[i]), b(copied[i]);
        std::string written, shown;
        bool sameTokens = true;  // the same text but for indentation and the width of blanks
        while (std::getline(a, written)) {
            if (withoutBlanks(written).empty()) continue;
            std::getline(b, shown);
            EXPECT_EQ(withoutBlanks(shown), withoutBlanks(written)) << "copied:\n" << copied[i];
            sameTokens = sameTokens && singleBlanks(shown) == singleBlanks(written);
        }
        // Such a copy runs as the reference's own text does (RunInCorvex); any other is run here.
        if (sameTokens) continue;
        const ProcessResult result = runner.run(copied[i], 5);
        EXPECT_EQ(result.exitCode, 1) << "copied:\n" << copied[i] << "\nstderr:\n" << result.err;
        EXPECT_EQ(result.err.find("Uncaught"), std::string::npos) << "copied:\n" << copied[i] << "\n" << result.err;
    }
}

}  // namespace

// ---- The font-subsetting command ----

// The reference's pyftsubset command, run as written on Debian's Chinese font with a list of two characters, makes a
// font that draws them, digits and ASCII that the list leaves out.
TEST(KnowledgeBaseExamples, FontSubsettingCommandWorksOnDebiansFonts) {
    const std::string doc = readFile(AI_KNOWLEDGE_BASE);
    const std::regex quoted("`(pyftsubset [^`]*)`");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(doc, found, quoted)) << "the reference gives no pyftsubset command";
    const std::string command = found[1];
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    runner.folder().write("用到的字.txt", "得分\n");
    ProcessOptions options;
    options.cwd = runner.folder().str();
    options.timeout = std::chrono::milliseconds(120000);
    const ProcessResult made = runProcess({"sh", "-c", command}, options);
    ASSERT_EQ(made.exitCode, 0) << command << "\n" << made.err;
    std::filesystem::copy_file(runner.folder().path() / "cn.ttf", runner.folder().path() / "Data/fonts/cn.ttf");

    X11Client x(runner.display());
    ASSERT_TRUE(x.ok());
    std::unique_ptr<Process> game = runner.start(
        "game.initSize(600, 100);\n"
        "var scene = new Scene();\n"
        "scene.setColor(0.1, 0.1, 0.15);\n"
        "['得分', '2024', 'Score'].forEach(function (text, i) {\n"
        "    var label = new Label();\n"
        "    label.setFont('fonts/cn.ttf', 32);\n"
        "    label.setSize(180, 50);\n"
        "    label.setColor(1, 1, 1, 0);\n"
        "    label.setTextColor(1, 1, 1);\n"
        "    label.setPosition(20 + 200 * i, 20);\n"
        "    label.setText(text);\n"
        "    scene.addNode(label);\n"
        "});\n"
        "game.pushScene(scene);\n"
        "game.run();\n");
    const unsigned long window = shownWindow(x, *game);
    ASSERT_NE(window, 0u) << game->errSoFar();
    EXPECT_EQ(unmetLooks(runner.display(), window,
                         {shownIn("the listed Chinese", {20, 20, 180, 50}, kWhite, 60),
                          shownIn("the digits", {220, 20, 180, 50}, kWhite, 60),
                          shownIn("the ASCII letters", {420, 20, 180, 50}, kWhite, 60)}),
              "");
    x.requestClose(window);
    const ProcessResult result = game->wait();
    EXPECT_EQ(result.err.find("FREETYPE"), std::string::npos) << result.err;
}
