// Stand-in runtime for the run control tests: records its arguments in "<its folder>/runs/<start time>-<pid>" (one
// argument per line; the names sort in start order) and waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    char self[4096] = {0};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return 1;
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char name[64];
    std::snprintf(name, sizeof(name), "%020lld-%d", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                  static_cast<int>(getpid()));
    const std::string record = folder + "/runs/" + name;
    const std::string partial = record + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    std::rename(partial.c_str(), record.c_str());  // whole or not at all
    for (;;) pause();
}
