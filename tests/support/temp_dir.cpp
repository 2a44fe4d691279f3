#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/corvex-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

// A folder that cannot be removed means something still writes into it (a process the test left running): the
// test that made it fails, or, outside a test, the program ends at once.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (!ec) return;
    const std::string message = "cannot remove " + path_.string() + ": " + ec.message();
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << message;
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    writeFile(file, content);
    return file;
}

const std::string& privateTempFolder() {
    static const TempDir folder;
    static const std::string path = folder.str();
    return path;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace testsupport
