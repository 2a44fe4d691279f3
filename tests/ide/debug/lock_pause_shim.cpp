// Preloaded into a program under test: after each System V lock the program makes, it waits until the file
// "$LOCK_PAUSE_DIR/<n>" exists (n counts the locks made, from 1), for ten seconds at most, so that a test can act in
// the gap between a lock's appearance and what the program does next.
#include <dlfcn.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

extern "C" int semget(key_t key, int count, int flags) {
    using Real = int (*)(key_t, int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "semget"));
    const int id = real(key, count, flags);
    const char* folder = std::getenv("LOCK_PAUSE_DIR");
    if (id == -1 || !(flags & IPC_CREAT) || !folder) return id;
    static int made = 0;
    const std::string mark = std::string(folder) + "/" + std::to_string(++made);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::access(mark.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) ::usleep(1000);
    return id;
}
