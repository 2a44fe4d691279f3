#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/self_probe.h"

namespace fs = std::filesystem;

namespace {

TEST(Paths, NormaliseSeparators) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"img/a.png", "img/a.png"},
        {"img\\ui\\a.png", "img/ui/a.png"},
        {"\\\\x/\\y", "//x//y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::normaliseSeparators(in), out);
}

// ".." leaves what the path before it resolves to, as the kernel goes; other links stay as named, and a path that
// the kernel would refuse stays one it refuses.
TEST(Paths, KernelAbsolutePath) {
    testsupport::TempDir dir;
    const std::string root = fs::canonical(dir.path()).string();
    fs::create_directories(root + "/other/x/y");
    fs::create_directories(root + "/deep/Mx");
    fs::create_symlink(root + "/other/x/y", root + "/deep/sub");
    fs::create_symlink(root + "/deep", root + "/alias");
    testsupport::writeFile(root + "/deep/file", "");
    const std::pair<std::string, std::string> cases[] = {
        {root + "/deep/sub/../Mx/Ms.gmp", root + "/other/x/Mx/Ms.gmp"},
        {root + "/deep/sub/../../Mx/Ms.gmp", root + "/other/Mx/Ms.gmp"},
        {root + "/alias/Mx/./Ms.gmp", root + "/alias/Mx/Ms.gmp"},
        {root + "//deep/Mx/../Mx//Ms.gmp", root + "/deep/Mx/Ms.gmp"},
        {root + "/gone/../deep/Ms.gmp", root + "/gone/../deep/Ms.gmp"},
        {root + "/deep/file/../Ms.gmp", root + "/deep/file/../Ms.gmp"},
        {root + "/deep/Mx/Ms.gmp/", root + "/deep/Mx/Ms.gmp/"},
        {root + "/deep/Mx/Ms.gmp/.", root + "/deep/Mx/Ms.gmp/"},
        {"/..", "/"},
        {"/../tmp", "/tmp"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::kernelAbsolutePath(in), out) << in;
}

// Run as a copy in a folder whose name holds a space and a backslash, reached through a symbolic
// link: the paths name the real file and its folder, and only "/" separates.
TEST(Paths, ExecutableOfTheRunningCopy) {
    if (const char* out = probe::outputFile()) {
        testsupport::writeFile(
            out, platform::executablePath() + "\n" + platform::executableDir() + "\n" + platform::dataFolder() + "\n");
        return;
    }
    testsupport::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path folder = root / "my games\\v1";
    fs::create_directories(folder);
    fs::path copy = folder / "Corvex";
    fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
    fs::create_directories(root / "bin");
    fs::create_symlink(copy, root / "bin" / "run");

    auto result = probe::run("Paths.ExecutableOfTheRunningCopy", {}, (root / "bin" / "run").string());
    ASSERT_EQ(result.process.exitCode, 0) << result.process.out << result.process.err;
    EXPECT_EQ(result.written, copy.string() + "\n" + folder.string() + "\n" + folder.string() + "/Data/\n");
}

}  // namespace
