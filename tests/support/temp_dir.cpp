#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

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

namespace {

// Removes the System V shared-memory segments and semaphores keyed to files below folder, as Qt names them: a block
// a test made outlives its process when a game still attached to it is killed after the test let go of it. A segment
// still in use goes once its last user lets go.
void removeIpcObjectsKeyedIn(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool segment = name.rfind("qipc_sharedmemory_", 0) == 0;
        const bool semaphore = name.rfind("qipc_systemsem_", 0) == 0;
        if (!segment && !semaphore) continue;
        const key_t key = ::ftok(it->path().c_str(), 'Q');
        if (key == -1) continue;
        if (segment) {
            const int id = ::shmget(key, 0, 0);
            if (id != -1) ::shmctl(id, IPC_RMID, nullptr);
        } else {
            const int id = ::semget(key, 0, 0);
            if (id != -1) ::semctl(id, 0, IPC_RMID);
        }
    }
}

}  // namespace

// A folder that cannot be removed means something still writes into it (a process the test left running): the
// test that made it fails, or, outside a test, the program ends at once.
TempDir::~TempDir() {
    removeIpcObjectsKeyedIn(path_);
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
