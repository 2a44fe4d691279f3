/*
 * Tests three parts of browser support. findBrowser picks a Chrome-family executable from
 * CORVEX_CHROME or PATH. DevToolsBrowser starts one over a debugging pipe and reports how it ends.
 * startBrowser refuses paths it cannot run. Fixtures change environment variables through
 * EnvScope, so each test sees only its own PATH, TMPDIR and flags, and they build executables with
 * writeExecutable inside a temporary folder. The session tests run a shell script that plays the
 * browser's side of the pipe and leaves files recording what it received, which the assertions
 * then read.
 */
#include "platform/browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets (or with nullopt removes) an environment variable for one test and restores it after.
class EnvScope {
public:
    EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into previous_ before apply runs, because setenv may replace the
        // storage that getenv's pointer refers to.
        if (const char* old = std::getenv(name)) previous_ = old;
        apply(value);
    }
    // Restores the earlier value, or removes the variable when there was none, so a variable a
    // test introduced does not reach later tests.
    ~EnvScope() { apply(previous_); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Kept as a pointer, so the name must outlive the scope; every use here passes a string
    // literal.
    const char* name_;
    std::optional<std::string> previous_;
};

fs::path writeExecutable(const testsupport::TempDir& dir, const std::string& relative, const std::string& script) {
    fs::path file = dir.write(relative, script);
    // Replaces all permission bits with read, write and execute for the owner only, which makes
    // the file count as executable.
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

class BrowserLookup : public testing::Test {
protected:
    // Members initialise in declaration order, so dir exists before first, second and the PATH
    // built from it.
    testsupport::TempDir dir;
    fs::path first = dir.path() / "first";
    fs::path second = dir.path() / "second";
    // PATH holds only these two folders, searched first then second.
    EnvScope path{"PATH", (dir.path() / "first").string() + ":" + (dir.path() / "second").string()};
    // Removes any CORVEX_CHROME from the outer environment so the lookup goes through PATH.
    EnvScope chrome{"CORVEX_CHROME", std::nullopt};

    fs::path fake(const fs::path& folder, const std::string& name) {
        // dir.write takes a path relative to dir, so only the folder's last component is kept:
        // first with chromium-browser becomes "first/chromium-browser".
        return writeExecutable(dir, (folder.filename() / name).string(), "#!/bin/sh\n");
    }
};

TEST_F(BrowserLookup, NamesInOrderOfPreferenceThenPathOrder) {
    // With no candidate in either folder the result is the empty string.
    EXPECT_EQ(platform::findBrowser(), "");

    fake(first, "chromium-browser");
    EXPECT_EQ(platform::findBrowser(), (first / "chromium-browser").string());
    fake(second, "chromium");
    // chromium in the later folder beats chromium-browser in the earlier one, so preference among
    // names outranks PATH order.
    EXPECT_EQ(platform::findBrowser(), (second / "chromium").string());
    fake(second, "google-chrome-stable");
    EXPECT_EQ(platform::findBrowser(), (second / "google-chrome-stable").string());
    fake(first, "google-chrome-stable");
    // With the same name in both folders, the earlier PATH entry wins.
    EXPECT_EQ(platform::findBrowser(), (first / "google-chrome-stable").string());

    // Neither a file without execute permission nor a folder counts.
    dir.write("first/google-chrome", "#!/bin/sh\n");
    fs::create_directories(second / "google-chrome");
    EXPECT_EQ(platform::findBrowser(), (first / "google-chrome-stable").string());
    // The empty folder is removed so an executable of the same name can take its place.
    fs::remove(second / "google-chrome");
    fake(second, "google-chrome");
    // google-chrome now wins over google-chrome-stable even though it lies in the later folder.
    EXPECT_EQ(platform::findBrowser(), (second / "google-chrome").string());
}

TEST_F(BrowserLookup, EnvironmentVariableWins) {
    fake(first, "google-chrome");
    fake(second, "my-browser");
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/elsewhere/chrome", "/opt/elsewhere/chrome"},  // taken as given, even when missing
        {"my-browser", (second / "my-browser").string()},    // a bare name is looked up on PATH
        {"not-installed", "not-installed"},
        {"", (first / "google-chrome").string()},  // empty counts as unset
    };
    for (const auto& [value, expected] : cases) {
        // Each iteration's scope ends with the loop body, returning the variable to unset before
        // the next case.
        EnvScope variable("CORVEX_CHROME", value);
        EXPECT_EQ(platform::findBrowser(), expected) << value;
    }
}

// A stand-in browser speaking the pipe protocol: it records its arguments, its session and the command it got on
// descriptor 3, answers on descriptor 4 with reply (a printf format), then waits for the pipe to close.
fs::path writeFakeBrowser(const testsupport::TempDir& dir, const std::string& reply) {
    // The script writes its records one folder above its own, at the top of dir. The command is
    // read up to a NUL byte. The final cat returns only at end of file on descriptor 3, so
    // "closed" appears only after the other side closes the pipe.
    return writeExecutable(dir, "bin/chromium",
                           "#!/bin/bash\n"
                           "out=\"$(dirname \"$0\")/..\"\n"
                           "printf '%s\\n' \"$@\" > \"$out/args\"\n"
                           "cut -d' ' -f6 /proc/$$/stat > \"$out/session\"\n"
                           "IFS= read -r -d '' command <&3\n"
                           "printf '%s' \"$command\" > \"$out/command\"\n" +
                               reply +
                               "\n"
                               "cat <&3 > /dev/null\n"
                               "echo closed > \"$out/closed\"\n");
}

class BrowserSession : public testing::Test {
protected:
    testsupport::TempDir dir;
    // Puts the profile folder under dir/tmp so profileLeft can tell whether it was removed.
    EnvScope tmp{"TMPDIR", (dir.path() / "tmp").string()};
    // The leading, trailing and doubled spaces check that the flags are split on whitespace with
    // empty pieces dropped.
    EnvScope flags{"CORVEX_CHROME_FLAGS", std::string(" --headless=new  --lang=fr ")};

    // Runs after the member initialisers, so TMPDIR already names this folder.
    void SetUp() override { fs::create_directories(dir.path() / "tmp"); }
    bool profileLeft() { return !fs::is_empty(dir.path() / "tmp"); }
};

TEST_F(BrowserSession, OpensThePageThroughThePipeOnAPrivateProfileThatGoesWithIt) {
    // The reply is NUL-terminated like the command and is written to descriptor 4.
    fs::path browser = writeFakeBrowser(dir, "printf '{\"id\":1,\"result\":{\"targetId\":\"T\"}}\\0' >&4");
    const std::string url = "devtools://devtools/bundled/js_app.html?v8only=true&ws=127.0.0.1:9229/a\"b\\c";

    platform::DevToolsBrowser session;
    ASSERT_TRUE(session.start(browser.string(), url));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.opened(); })) << session.problem();
    EXPECT_FALSE(session.gone());
    EXPECT_EQ(testsupport::readFile(dir.path() / "command"),
              R"({"id":1,"method":"Target.createTarget","params":{"url":")"
              R"(devtools://devtools/bundled/js_app.html?v8only=true&ws=127.0.0.1:9229/a\"b\\c"}})");
    std::string args = testsupport::readFile(dir.path() / "args");
    std::smatch profile;
    ASSERT_TRUE(std::regex_search(args, profile, std::regex("^--user-data-dir=(.*/corvex-devtools-[^/\n]+)\n")))
        << args;
    EXPECT_TRUE(fs::is_directory(profile[1].str())) << args;
    EXPECT_NE(args.find("\n--remote-debugging-pipe\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n--disable-background-networking\n"), std::string::npos) << args;
    // --no-sandbox appears exactly when the test runs as root.
    EXPECT_EQ(args.find("\n--no-sandbox\n") != std::string::npos, geteuid() == 0) << args;
    // The extra flags come last, as given.
    EXPECT_EQ(args.substr(args.size() - 26), "\n--headless=new\n--lang=fr\n") << args;
    // A session of its own: our terminal's Ctrl+C reaches only us, and the browser follows its pipe.
    EXPECT_NE(std::stoi(testsupport::readFile(dir.path() / "session")), getsid(0));

    session.close();
    // Read without waiting, so close has returned only after the script saw the pipe close and
    // wrote the file.
    EXPECT_EQ(testsupport::readFile(dir.path() / "closed"), "closed\n");
    EXPECT_TRUE(session.gone());
    // The profile folder may be removed after close returns, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !profileLeft(); }));
}

TEST_F(BrowserSession, ReportsABrowserThatEndsOrRefusesThePage) {
    const std::pair<std::string, std::string> cases[] = {
        {"exit 3", "ended with status 3"},
        {"kill -9 $$", "ended by signal 9"},
        {"printf '{\"id\":1,\"error\":{\"code\":-32000,\"message\":\"no\"}}\\0' >&4",
         R"(refused to open the debugger: {"id":1,"error":{"code":-32000,"message":"no"}})"},
    };
    for (const auto& [reply, problem] : cases) {
        // Each case rewrites the same bin/chromium in the shared folder.
        fs::path browser = writeFakeBrowser(dir, reply);
        platform::DevToolsBrowser session;
        ASSERT_TRUE(session.start(browser.string(), "devtools://devtools/bundled/js_app.html")) << reply;
        ASSERT_TRUE(testsupport::waitUntil([&] { return session.gone(); })) << reply;
        EXPECT_FALSE(session.opened()) << reply;
        EXPECT_EQ(session.problem(), "The browser " + browser.string() + " " + problem) << reply;
        // close is still needed after the browser has gone; the profile folder is expected to
        // vanish only then.
        session.close();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !profileLeft(); })) << reply;
    }
}

TEST(BrowserStart, ReportsWhatCannotStart) {
    testsupport::TempDir dir;
    fs::path notExecutable = dir.write("chrome", "#!/bin/sh\n");
    fs::create_directories(dir.path() / "folder");
    for (const std::string& browser :
         {std::string(), (dir.path() / "missing").string(), notExecutable.string(), (dir.path() / "folder").string()}) {
        // Covers an empty path, a missing file, a file never given execute permission and a
        // folder.
        EXPECT_FALSE(platform::startBrowser(browser, "http://127.0.0.1/")) << browser;
    }
}

}  // namespace
