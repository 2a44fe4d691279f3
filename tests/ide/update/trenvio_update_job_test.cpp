// The real Trenvio's "/ua" job against a loopback HTTPS update server.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/ide/update/hostile_server.h"
#include "tests/ide/update/update_server.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using updatetest::kManifestPath;
using updatetest::makeZip;
using updatetest::md5Hex;
using updatetest::UpdateServer;
using updatetest::ZipEntry;

namespace {

const char kRed[] = "\33[1;31m[ERROR] ";

// Trenvio runs from a copy in the sandbox, so the Android environment lands beside that copy; the update host and the
// certificate to trust come from the working folder's config.ini and the environment.
class UpdateSandbox : public testsupport::TrenvioSandbox {
public:
    explicit UpdateSandbox(const UpdateServer& server) : UpdateSandbox(server.port()) {}
    explicit UpdateSandbox(int port) {
        testsupport::writeFile(root() / "work/config.ini", "[update]\nhost=127.0.0.1:" + std::to_string(port) + "\n");
    }
    ProcessResult runUa(const std::map<std::string, std::string>& env = {}) const {
        testsupport::ProcessOptions options = this->options(std::chrono::milliseconds(60000));
        options.env.insert(env.begin(), env.end());
        options.env["TRENVIO_UPDATE_CA_FILE"] = updatetest::certificateFile();
        return testsupport::runProcess(command({"/ua"}), options);
    }
};

// What the job left in its temporary folder besides the IDE's own private folder of the user ("corvex-<uid>").
std::vector<std::string> leftovers(const fs::path& tmp) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp)) {
        const std::string name = entry.path().filename().string();
        if (name != "corvex-" + std::to_string(::geteuid())) names.push_back(name);
    }
    return names;
}

std::string manifest(const UpdateServer& server, const std::string& package) {
    return "{\"version\": \"1.1.6.0\", \"download_url\": \"" + server.url("/pkg/setup") +
           "\", \"download_CreateAndroid\": \"" + server.url("/pkg/CreateAndroid.zip") +
           "\", \"version_CreateAndroid_md5\": \"" + md5Hex(package) + "\", \"version_CreateAndroid_size\": \"" +
           std::to_string(package.size()) + "\"}";
}

TEST(TrenvioUpdateJob, DownloadsWithAProgressLineInstallsAndThenOnlyUnpacksAgain) {
    std::string big(600000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string package = makeZip({{ZipEntry::Dir, "CreateAndroid/", ""},
                                         {ZipEntry::File, "CreateAndroid/platform/www.txt", "web"},
                                         {ZipEntry::File, "CreateAndroid/big.bin", big}});
    UpdateServer server;
    std::atomic<int> downloads{0};
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server, package), "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        res.set_content(package, "application/zip");
    });
    server.start();
    UpdateSandbox box(server);
    testsupport::writeFile(box.bin() / "CreateAndroid/stale.txt", "stale");

    const ProcessResult first = box.runUa();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("] 100%  ("), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("\rDownloading: [==============================] 100%"), std::string::npos);
    EXPECT_NE(first.err.find("初始化安卓打包环境完成"), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find(kRed), std::string::npos) << first.err;
    EXPECT_EQ(downloads.load(), 1);
    EXPECT_EQ(testsupport::readFile(box.bin() / "CreateAndroid/platform/www.txt"), "web");
    EXPECT_FALSE(fs::exists(box.bin() / "CreateAndroid/stale.txt"));
    EXPECT_EQ(testsupport::readFile(box.bin() / "CreateAndroid.zip"), package);

    // The local package is current now: no download, the spinner while it is unpacked again.
    testsupport::writeFile(box.bin() / "CreateAndroid/stale.txt", "stale");
    const ProcessResult second = box.runUa();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(downloads.load(), 1);
    EXPECT_EQ(second.err.find("Downloading:"), std::string::npos);
    EXPECT_NE(second.err.find("已是最新，不用重复下载"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("已重新解压，并初始化安卓打包环境"), std::string::npos) << second.err;
    EXPECT_FALSE(fs::exists(box.bin() / "CreateAndroid/stale.txt"));
    // Nothing is left in the temporary folder.
    EXPECT_EQ(leftovers(box.tmp()), std::vector<std::string>());
}

TEST(TrenvioUpdateJob, FailuresEndWithARedLineAndExitCodeOne) {
    const std::string package = makeZip({{ZipEntry::File, "CreateAndroid/a.txt", "a"}});
    struct Case {
        const char* name;
        std::function<void(UpdateServer&)> routes;
        std::map<std::string, std::string> env;
        std::string line;
    };
    const auto answer = [](const std::string& body, int status = 200) {
        return [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        };
    };
    const Case cases[] = {
        {"manifest answers 500",
         [&](UpdateServer& s) { s.routes().Get(kManifestPath, answer(manifest(s, package), 500)); },
         {},
         "更新失败: "},
        {"package digest differs",
         [&](UpdateServer& s) {
             s.routes().Get(kManifestPath, answer(manifest(s, package + "x")));
             s.routes().Get("/pkg/CreateAndroid.zip", answer(package));
         },
         {},
         "文件校验失败"},
        {"manifest trickles for ever",
         [&](UpdateServer& s) { s.trickle(kManifestPath, "{", ' ', 20); },
         {{"TRENVIO_UPDATE_MANIFEST_DEADLINE_MS", "1500"}},
         "更新失败: 检查更新超时"},
        {"package goes on past the manifest's size",
         [&](UpdateServer& s) {
             s.routes().Get(kManifestPath, answer(manifest(s, package)));
             s.flood("/pkg/CreateAndroid.zip", std::string(65536, 'z'));
         },
         {},
         "更新失败: 安装包超过 " + std::to_string(package.size()) + " 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        c.routes(server);
        server.start();
        UpdateSandbox box(server);
        testsupport::writeFile(box.bin() / "CreateAndroid/old.txt", "old");
        const auto started = std::chrono::steady_clock::now();
        const ProcessResult result = box.runUa(c.env);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(std::string(kRed) + c.line), std::string::npos) << result.err;
        EXPECT_EQ(testsupport::readFile(box.bin() / "CreateAndroid/old.txt"), "old");
        EXPECT_FALSE(fs::exists(box.bin() / "CreateAndroid.zip"));
        EXPECT_EQ(leftovers(box.tmp()), std::vector<std::string>());
    }
}

// A server that sends headers or a package without end can neither crash the job nor drive its memory up: the job
// fails with a clear line, keeps the old environment and closes the connection.
TEST(TrenvioUpdateJob, EndlessAnswersFailWithBoundedMemory) {
    struct Case {
        const char* name;
        hostile::Answer answer;
        bool onManifest;
        std::map<std::string, std::string> env;
        std::string line;
    };
    const Case cases[] = {
        {"endless manifest headers", hostile::Answer::EndlessHeaders, true, {}, "更新失败: Response header larger"},
        {"endless chunked package",
         hostile::Answer::EndlessChunks,
         false,
         {{"TRENVIO_UPDATE_MAX_PACKAGE_BYTES", "134217728"}},
         "更新失败: 安装包超过 134217728 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile::HostileServer server(updatetest::certificateFile(), updatetest::keyFile());
        server.serve(kManifestPath, "{\"version\": \"1.1.6.0\", \"download_url\": \"" + server.url("/pkg/setup") +
                                        "\", \"download_CreateAndroid\": \"" + server.url("/pkg/CreateAndroid.zip") +
                                        "\"}");
        server.misbehave(c.onManifest ? kManifestPath : "/pkg/CreateAndroid.zip", c.answer);
        server.start();
        UpdateSandbox box(server.port());
        testsupport::writeFile(box.bin() / "CreateAndroid/old.txt", "old");
        const ProcessResult result = box.runUa(c.env);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(std::string(kRed) + c.line), std::string::npos) << result.err;
        EXPECT_EQ(testsupport::readFile(box.bin() / "CreateAndroid/old.txt"), "old");
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.outcome().done; }));
        EXPECT_TRUE(server.outcome().clientClosed);
    }
    // The largest of the jobs above (and of anything else this test ran) at its peak.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak resident set in KiB";
}

}  // namespace
