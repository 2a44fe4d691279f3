// The real Cordova 13 from npm creates the project the Android job works on. Skipped where it is not installed
// (CORVEX_CORDOVA names the cordova command, else it is looked up on the search path).
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(CordovaCreate, RealCordovaMakesConfigAndWww) {
    QString cordova = qEnvironmentVariable("CORVEX_CORDOVA");
    if (cordova.isEmpty()) cordova = QStandardPaths::findExecutable(QStringLiteral("cordova"));
    if (cordova.isEmpty())
        GTEST_SKIP() << "npm's cordova@13 is not installed (set CORVEX_CORDOVA or put cordova on PATH)";
    testsupport::TempDir dir;
    testsupport::ProcessOptions options;
    options.cwd = dir.str();
    options.env = {{"CI", "true"}, {"CORDOVA_TELEMETRY_OFF", "1"}, {"HOME", dir.str()}, {"LC_ALL", "C.UTF-8"}};
    const auto result = testsupport::runProcess(
        {cordova.toStdString(), "create", "MyApp", "com.example.myapp", "Droid", "--noprompt"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string config = testsupport::readFile(dir.path() / "MyApp/config.xml");
    EXPECT_NE(config.find("id=\"com.example.myapp\""), std::string::npos) << config;
    EXPECT_NE(config.find("</widget>"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path() / "MyApp/www/index.html"));
}
