// Script debugger: wall time from process start to "Break on start" reaching the front end, and the
// round trip of Runtime.evaluate while paused; Corvex's debug run against node --inspect-brk on the
// same script, in the same run.
//
// Run:  cmake --build <build> --target inspector_bench && <build>/bin/inspector_bench [RUNS] [EVALS]
// RUNS (default 5) debug runs of each program, alternating; EVALS (default 200) Runtime.evaluate
// calls per program, spread over its runs. About 25 s. Needs node, Xvfb and tests/peers/node_modules
// (scripts/setup.sh installs them). No pass/fail threshold: the test suite's smoke run only checks that it runs.
//
// Corvex is started as `Corvex <project> debug` under a private X server with CORVEX_CHROME naming a
// launcher that runs inspector_client.js on the front-end URL; node is started with
// --inspect-brk=127.0.0.1:0 and the same client is run on the ws:// URL it prints on stderr. Both
// times to the pause therefore include starting the node client. The client sends Runtime.enable,
// Debugger.enable and Runtime.runIfWaitingForDebugger together, waits for Debugger.paused, times the
// evaluations, resumes and detaches. Its timestamps are CLOCK_MONOTONIC, like steady_clock here.
//
// Each evaluation compiles a script, so its reply follows a Debugger.scriptParsed notification on
// the socket. "first message" is the time from a request to that notification: the server's own
// turnaround. When the round trip is about 40 ms above it, the reply sat behind Nagle's algorithm
// waiting for the client's delayed ACK (no TCP_NODELAY on the server's connection).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

const char kScript[] =
    "function add(a, b) {\n"
    "    var sum = a + b;\n"
    "    return sum;\n"
    "}\n"
    "var total = add(2, 3);\n";

struct Sample {
    double toClientUp = 0;  // process start to the client's first statement
    double upToPause = 0;   // client's first statement to Debugger.paused
    double toPause = 0;     // process start to Debugger.paused
    std::vector<double> rtts;
    std::vector<double> firsts;  // request to the first message that came back
};

struct Figures {
    std::vector<double> toClientUp, upToPause, toPause, rtts, firsts;
    void add(const Sample& s) {
        toClientUp.push_back(s.toClientUp);
        upToPause.push_back(s.upToPause);
        toPause.push_back(s.toPause);
        rtts.insert(rtts.end(), s.rtts.begin(), s.rtts.end());
        firsts.insert(firsts.end(), s.firsts.begin(), s.firsts.end());
    }
};

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

long long field(const std::string& json, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + name + "\":\"([0-9]+)\""))) return -1;
    return std::stoll(m[1]);
}

// The numbers of the array "name":[...] in the client's result line.
bool numbers(const std::string& json, const std::string& name, std::vector<double>* out) {
    size_t at = json.find("\"" + name + "\":[");
    if (at == std::string::npos) return false;
    const char* p = json.c_str() + at + name.size() + 4;
    while (*p && *p != ']') {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) return false;
        out->push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return true;
}

// Parses the client's result line; start is the bench's clock when the program was spawned.
bool parseResult(const std::string& json, long long start, const char* who, Sample* out) {
    long long up = field(json, "up"), paused = field(json, "paused");
    if (up < 0 || paused < 0 || json.find("\"reason\":\"Break on start\"") == std::string::npos) {
        std::fprintf(stderr, "inspector_bench: %s: client reported %s", who, json.c_str());
        return false;
    }
    out->toClientUp = static_cast<double>(up - start) / 1e6;
    out->upToPause = static_cast<double>(paused - up) / 1e6;
    out->toPause = static_cast<double>(paused - start) / 1e6;
    return numbers(json, "rtts", &out->rtts) && numbers(json, "firsts", &out->firsts) && !out->rtts.empty() &&
           out->rtts.size() == out->firsts.size();
}

ProcessOptions clientEnv(const std::string& resultFile, int evals) {
    ProcessOptions options;
    options.env = {{"CORVEX_PEERS", CORVEX_PEERS_DIR},
                   {"INSPECTOR_BENCH_OUT", resultFile},
                   {"INSPECTOR_BENCH_EVALS", std::to_string(evals)},
                   {"LC_ALL", "C.UTF-8"}};
    options.timeout = std::chrono::milliseconds(30000);
    return options;
}

bool runCorvexOnce(const XvfbServer& xvfb, int evals, Sample* out) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kScript);
    // A stand-in browser that takes the front-end URL on its protocol pipe and starts the client on it.
    std::string launcher =
        dir.write("browser.sh", std::string("#!/bin/sh\nexec node '") + FAKE_BROWSER_JS + "' \"$@\"\n").string();
    ::chmod(launcher.c_str(), 0755);
    std::string resultFile = dir.str() + "/result.json";
    ProcessOptions options = clientEnv(resultFile, evals);
    options.env["DISPLAY"] = xvfb.display();
    options.env["CORVEX_CHROME"] = launcher;
    options.env["FAKE_BROWSER_CLIENT"] = INSPECTOR_CLIENT_JS;
    options.env["TMPDIR"] = dir.str();

    long long start = nowNs();
    Process corvex({corvexBinary(), project, "debug"}, options);
    ProcessResult r = corvex.wait();
    // The client writes its result before it detaches, so it is there once Corvex has ended.
    if (!waitUntil([&] { return exists(resultFile); }, std::chrono::milliseconds(5000)) || r.exitCode != 1) {
        std::fprintf(stderr, "inspector_bench: Corvex debug run failed (exit %d): %s\n", r.exitCode, r.err.c_str());
        return false;
    }
    return parseResult(readFile(resultFile), start, "Corvex", out);
}

bool runNodeOnce(int evals, Sample* out) {
    TempDir dir;
    std::string script = dir.write("script.js", kScript).string();
    std::string resultFile = dir.str() + "/result.json";
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(30000);

    long long start = nowNs();
    Process node({"node", "--inspect-brk=127.0.0.1:0", script}, options);
    std::smatch m;
    std::regex listening("Debugger listening on (ws://[^\\s]+)");
    std::string err;
    while (node.running()) {
        node.pollOutput(50);
        err += node.errSoFar();
        if (std::regex_search(err, m, listening)) break;
    }
    if (m.empty()) {
        std::fprintf(stderr, "inspector_bench: node printed no debugger URL: %s\n", err.c_str());
        return false;
    }
    ProcessResult c = runProcess({"node", INSPECTOR_CLIENT_JS, m[1]}, clientEnv(resultFile, evals));
    ProcessResult r = node.wait();
    if (c.exitCode != 0 || r.exitCode != 0 || !exists(resultFile)) {
        std::fprintf(stderr, "inspector_bench: node run failed (target exit %d, client exit %d): %s%s\n", r.exitCode,
                     c.exitCode, r.err.c_str(), c.err.c_str());
        return false;
    }
    return parseResult(readFile(resultFile), start, "node", out);
}

void row(const char* what, double a, double b) {
    std::printf("%-36s %10.2f %10.2f\n", what, a, b);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int totalEvals = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    int evals = std::max(1, (totalEvals + runs - 1) / runs);
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "inspector_bench: Xvfb did not start\n");
        return 1;
    }
    Figures corvex, node;
    for (int i = 0; i < runs; ++i) {
        Sample c, n;
        if (!runCorvexOnce(xvfb, evals, &c) || !runNodeOnce(evals, &n)) return 1;
        corvex.add(c);
        node.add(n);
    }
    std::printf("%d debug runs each, %d Runtime.evaluate calls per run, times in ms\n", runs, evals);
    std::printf("%-36s %10s %10s\n", "", "Corvex", "node");
    row("start to client running, median", quantile(corvex.toClientUp, 0.5), quantile(node.toClientUp, 0.5));
    row("client running to pause, median", quantile(corvex.upToPause, 0.5), quantile(node.upToPause, 0.5));
    row("start to Break on start, median", quantile(corvex.toPause, 0.5), quantile(node.toPause, 0.5));
    row("start to Break on start, min", quantile(corvex.toPause, 0), quantile(node.toPause, 0));
    row("start to Break on start, max", quantile(corvex.toPause, 1), quantile(node.toPause, 1));
    row("Runtime.evaluate round trip, median", quantile(corvex.rtts, 0.5), quantile(node.rtts, 0.5));
    row("Runtime.evaluate round trip, p95", quantile(corvex.rtts, 0.95), quantile(node.rtts, 0.95));
    row("evaluate to first message, median", quantile(corvex.firsts, 0.5), quantile(node.firsts, 0.5));
    row("evaluate to first message, p95", quantile(corvex.firsts, 0.95), quantile(node.firsts, 0.95));
    return 0;
}
