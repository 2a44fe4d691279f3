// Reads a packed 10 MB script: MD5 check, unscrambling, LZO1X decompression.
// Goal: at least 300 MB/s of script text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_size.h"
#include "formats/packed_script.h"
#include "tests/formats/packed_writer.h"

namespace {

// Full size 10 MiB, reduced size 256 KiB, whichever benchSize picks.
const size_t kScriptBytes = benchSize<size_t>(10 * 1024 * 1024, 256 * 1024);

// Game-like script text: varied names and numbers, strings, comments, CR LF line ends.
std::string makeScript() {
    static const char* const kMethods[] = {"setPosition", "setSize",     "setTexture", "addNode",  "setVisible",
                                           "setClick",    "getPosition", "setText",    "setColor", "upDate"};
    static const char* const kClasses[] = {"Sprite", "Label", "Node", "ProgressBar", "Edit", "ScrollView"};
    // A fixed seed gives the same script, and so the same packed size and ratio, on every run.
    std::mt19937 rng(42);
    std::string s;
    s.reserve(kScriptBytes + 256);
    // Stops once the text reaches two bytes short of the size; resize then cuts the last function
    // off there and a final CR LF is added.
    for (int f = 0; s.size() < kScriptBytes - 2; ++f) {
        const std::string name = "node" + std::to_string(rng() % 5000);
        s += "// scene part " + std::to_string(f) + ": \xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96\r\n";
        s += "function build" + std::to_string(f) + "(scene, dt) {\r\n";
        s += "    var " + name + " = new " + kClasses[rng() % 6] + "();\r\n";
        for (int i = 0, n = 2 + rng() % 5; i < n; ++i) {
            s += "    " + name + "." + kMethods[rng() % 10] + "(" + std::to_string(rng() % 800) + ", " +
                 std::to_string(rng() % 600) + " * dt);\r\n";
        }
        s += "    " + name + ".setTexture(\"images/tile_" + std::to_string(rng() % 300) + ".png\");\r\n";
        s += "    var speed = " + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 100000) + ";\r\n";
        s += "    if (" + name + ".isPress()) { log('pressed " + name + " at ' + " + std::to_string(rng()) + "); }\r\n";
        s += "    scene.addNode(" + name + ");\r\n}\r\n\r\n";
    }
    s.resize(kScriptBytes - 2);
    s += "\r\n";
    return s;
}

// Packed once on first use, as a function-local static, and shared by both benchmarks, so packing
// is never timed.
const std::string& packedFile() {
    static const std::string file = packedwriter::packScript(makeScript());
    return file;
}

void BM_UnpackScript(benchmark::State& state) {
    const std::string& file = packedFile();
    for (auto _ : state) {
        std::string text = unpackScript(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        if (text.size() != kScriptBytes - 2) state.SkipWithError("unpack failed");
        benchmark::DoNotOptimize(text.data());
    }
    // Throughput counts kScriptBytes of script text per unpack, the figure the goal of 300 MB/s
    // refers to.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kScriptBytes);
    // Unpacked over packed size: 4.0 means the packed file is a quarter of the text.
    state.counters["packed_ratio"] = static_cast<double>(kScriptBytes) / file.size();
}
BENCHMARK(BM_UnpackScript)->Unit(benchmark::kMillisecond);

// The same through the file system (from the page cache).
void BM_ReadPackedScript(benchmark::State& state) {
    const char* tmp = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and not empty; mkstemp rewrites the XXXXXX in place, so the
    // string's own buffer is passed.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvex-packed-bench-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        state.SkipWithError("mkstemp failed");
        return;
    }
    // Only a unique name is needed from mkstemp; the ofstream reopens the file, truncates it and
    // writes the packed bytes.
    close(fd);
    std::ofstream(path, std::ios::binary) << packedFile();
    for (auto _ : state) {
        std::string text = readPackedScript(path);
        if (text.size() != kScriptBytes - 2) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(text.data());
    }
    // Reached even after SkipWithError inside the loop, so the file is removed on a failed read as
    // well.
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kScriptBytes);
}
BENCHMARK(BM_ReadPackedScript)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs both benchmarks and handles Google Benchmark's command-line flags.
BENCHMARK_MAIN();
