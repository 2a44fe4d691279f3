#include "platform/browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets (or with nullopt removes) an environment variable for one test and restores it after.
class EnvScope {
public:
    EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        apply(value);
    }
    ~EnvScope() { apply(previous_); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> previous_;
};

fs::path writeExecutable(const testsupport::TempDir& dir, const std::string& relative, const std::string& script) {
    fs::path file = dir.write(relative, script);
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

class BrowserLookup : public testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path first = dir.path() / "first";
    fs::path second = dir.path() / "second";
    EnvScope path{"PATH", (dir.path() / "first").string() + ":" + (dir.path() / "second").string()};
    EnvScope chrome{"CORVEX_CHROME", std::nullopt};

    fs::path fake(const fs::path& folder, const std::string& name) {
        return writeExecutable(dir, (folder.filename() / name).string(), "#!/bin/sh\n");
    }
};

TEST_F(BrowserLookup, NamesInOrderOfPreferenceThenPathOrder) {
    EXPECT_EQ(platform::findBrowser(), "");

    fake(first, "chromium-browser");
    EXPECT_EQ(platform::findBrowser(), (first / "chromium-browser").string());
    fake(second, "chromium");
    EXPECT_EQ(platform::findBrowser(), (second / "chromium").string());
    fake(second, "google-chrome-stable");
    EXPECT_EQ(platform::findBrowser(), (second / "google-chrome-stable").string());
    fake(first, "google-chrome-stable");
    EXPECT_EQ(platform::findBrowser(), (first / "google-chrome-stable").string());

    // Neither a file without execute permission nor a folder counts.
    dir.write("first/google-chrome", "#!/bin/sh\n");
    fs::create_directories(second / "google-chrome");
    EXPECT_EQ(platform::findBrowser(), (first / "google-chrome-stable").string());
    fs::remove(second / "google-chrome");
    fake(second, "google-chrome");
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
        EnvScope variable("CORVEX_CHROME", value);
        EXPECT_EQ(platform::findBrowser(), expected) << value;
    }
}

TEST(BrowserStart, RunsDetachedWithTheUrlAsItsOneArgument) {
    testsupport::TempDir dir;
    fs::path report = dir.path() / "report";
    // Reports its arguments, whether it leads its own session, and its standard input.
    fs::path browser = writeExecutable(dir, "chromium",
                                       "#!/bin/sh\n"
                                       "out=\"$(dirname \"$0\")/report\"\n"
                                       "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                       "  sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                                       "  [ \"$sid\" = \"$$\" ] && echo own-session\n"
                                       "  echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                                       "} > \"$out.tmp\"\n"
                                       "mv \"$out.tmp\" \"$out\"\n");
    const std::string url = "devtools://devtools/bundled/inspector.html?v8only=true&ws=127.0.0.1:9229/a b";

    ASSERT_TRUE(platform::startBrowser(browser.string(), url));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(report); }));
    EXPECT_EQ(testsupport::readFile(report), "[" + url + "]\nown-session\nstdin=/dev/null\n");
}

TEST(BrowserStart, ReportsWhatCannotStart) {
    testsupport::TempDir dir;
    fs::path notExecutable = dir.write("chrome", "#!/bin/sh\n");
    fs::create_directories(dir.path() / "folder");
    for (const std::string& browser :
         {std::string(), (dir.path() / "missing").string(), notExecutable.string(), (dir.path() / "folder").string()}) {
        EXPECT_FALSE(platform::startBrowser(browser, "http://127.0.0.1/")) << browser;
    }
}

}  // namespace
