// Socket.IO: server-to-client events per second and the median round trip of one
// emit answered by the server, for our client library and for Node's official
// socket.io-client against the same Node.js server in the same run. The server's
// processor time per event (from /proc) shows what each client costs the server,
// which is the busier side, and is steadier than rates on a loaded machine.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/net/sio/client.h"
#include "tests/runtime/engine/net/node_server.h"

using Clock = std::chrono::steady_clock;

namespace {

// One client's figures for one round; measureOurs and measureNode fill the first two, and main
// adds serverUsPerEvent from the server's processor time around the whole call.
struct Figures {
    double eventsPerSecond = 0;
    double rttMedianMs = 0;
    double serverUsPerEvent = 0;
};

// User and system processor time of a process so far, in microseconds.
double cpuMicroseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name in field 2 sits in parentheses and may itself hold spaces or ')', so the
    // last ')' marks its end; substr(close + 2) skips ") " and starts at the state field. An
    // unreadable file gives 0.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    // The fields count clock ticks: for example 250 ticks at 100 ticks per second give 250 * 1e6 /
    // 100 = 2,500,000 us.
    return ticks * 1e6 / sysconf(_SC_CLK_TCK);
}

// Connects, waits up to 10 s for the socket to open, asks the server to send `events` "item"
// events and times them until the last arrives, then sends `roundTrips` echoes one after another,
// each waiting for its "echoed". Any wait that runs out returns false, leaving `out` partly
// filled.
bool measureOurs(const std::string& url, int events, int roundTrips, Figures& out) {
    sio::Client client;
    auto socket = client.socket();
    std::mutex lock;
    std::condition_variable changed;
    int items = 0, echoes = 0;  // guarded by lock
    socket->on("item", [&](const std::string&, const sio::MessageList&) {
        std::lock_guard<std::mutex> guard(lock);
        if (++items == events) changed.notify_all();
    });
    socket->on("echoed", [&](const std::string&, const sio::MessageList&) {
        std::lock_guard<std::mutex> guard(lock);
        ++echoes;
        changed.notify_all();
    });
    bool open = false;
    client.setSocketOpenListener([&](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    });
    client.connect(url);
    // The lock is held from here on; each wait_for releases it while blocked, so the handlers can
    // count and notify.
    std::unique_lock<std::mutex> guard(lock);
    if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; })) return false;
    // The clock starts before the flood request, so the rate includes the request's trip to the
    // server.
    auto start = Clock::now();
    socket->emit("flood", {sio::Message::makeString(std::to_string(events))});
    if (!changed.wait_for(guard, std::chrono::seconds(60), [&] { return items >= events; })) return false;
    out.eventsPerSecond = events / std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> samples;
    for (int i = 0; i < roundTrips; ++i) {
        // Read under the lock before sending, so only an answer arriving after this emit can end
        // the wait.
        int before = echoes;
        auto sent = Clock::now();
        socket->emit("echo", {sio::Message::makeString("ping")});
        if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return echoes > before; })) return false;
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::sort(samples.begin(), samples.end());
    // The middle sample, or the upper of the two middles for an even count: 500 samples give index
    // 250. main keeps roundTrips at 1 or more, so samples is never empty here.
    out.rttMedianMs = samples[samples.size() / 2];
    return true;
}

// Runs the Node client to its end as a child process with the URL and counts as arguments, and
// takes both figures from its standard output; a missing line gives false.
bool measureNode(const std::string& url, int events, int roundTrips, Figures& out) {
    testsupport::ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    testsupport::ProcessResult r = testsupport::runProcess({"node", std::string(NET_BENCH_DIR) + "/net_sio_client.js",
                                                            url, std::to_string(events), std::to_string(roundTrips)},
                                                           options);
    std::smatch m;
    // The RTT pattern also admits '-', for exponents such as 1.5e-05; the rate pattern does not.
    if (!std::regex_search(r.out, m, std::regex("EVENTS_PER_SEC ([0-9.e+]+)"))) return false;
    out.eventsPerSecond = std::stod(m[1]);
    if (!std::regex_search(r.out, m, std::regex("RTT_MEDIAN_MS ([0-9.e+-]+)"))) return false;
    out.rttMedianMs = std::stod(m[1]);
    return true;
}

// Each field is sorted and picked on its own, so the three medians may come from different rounds;
// with the 3 rounds of main it is index 1 each time.
Figures median(std::vector<Figures> all) {
    Figures out;
    std::sort(all.begin(), all.end(),
              [](const Figures& a, const Figures& b) { return a.eventsPerSecond < b.eventsPerSecond; });
    out.eventsPerSecond = all[all.size() / 2].eventsPerSecond;
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.rttMedianMs < b.rttMedianMs; });
    out.rttMedianMs = all[all.size() / 2].rttMedianMs;
    std::sort(all.begin(), all.end(),
              [](const Figures& a, const Figures& b) { return a.serverUsPerEvent < b.serverUsPerEvent; });
    out.serverUsPerEvent = all[all.size() / 2].serverUsPerEvent;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    int roundTrips = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    nettest::NodeServer server;
    if (!server.port()) {
        std::fprintf(stderr, "net_sio_bench: the Node.js server did not start\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    // The server is the busier side: warm its JIT up first, then alternate the two
    // clients and keep each one's median round.
    Figures warmUp;
    // A fifth of the events plus one (50000 gives 10001) and 10 round trips; the figures and the
    // result are not used.
    measureOurs(url, events / 5 + 1, 10, warmUp);
    const int rounds = 3;
    std::vector<Figures> oursRounds, nodeRounds;
    for (int round = 0; round < rounds; ++round) {
        Figures o, n;
        // The server's processor time is sampled around each client's whole run, connect and round
        // trips included, and divided by the event count only.
        double before = cpuMicroseconds(server.pid());
        if (!measureOurs(url, events, roundTrips, o)) {
            std::fprintf(stderr, "net_sio_bench: our client did not finish\n");
            return 1;
        }
        o.serverUsPerEvent = (cpuMicroseconds(server.pid()) - before) / events;
        before = cpuMicroseconds(server.pid());
        // Within each round our client runs first and the Node client right after, against the
        // same server.
        if (!measureNode(url, events, roundTrips, n)) {
            std::fprintf(stderr, "net_sio_bench: socket.io-client did not finish (is it installed in tests/peers?)\n");
            return 1;
        }
        n.serverUsPerEvent = (cpuMicroseconds(server.pid()) - before) / events;
        oursRounds.push_back(o);
        nodeRounds.push_back(n);
    }
    Figures ours = median(oursRounds), node = median(nodeRounds);
    // Events and processor time are given as ours over theirs, the round trip as theirs over ours,
    // so a ratio above 1 favours our client in the first two lines and the Node client in the
    // third.
    std::printf("server-to-client events   ours %10.0f /s   socket.io-client %10.0f /s   ratio %.2fx (%d events)\n",
                ours.eventsPerSecond, node.eventsPerSecond, ours.eventsPerSecond / node.eventsPerSecond, events);
    std::printf("emit round trip (median)  ours %10.3f ms   socket.io-client %10.3f ms   ratio %.2fx (%d trips)\n",
                ours.rttMedianMs, node.rttMedianMs, node.rttMedianMs / ours.rttMedianMs, roundTrips);
    std::printf(
        "server processor per event ours %9.2f us   socket.io-client %9.2f us   ratio %.2fx (lower is better)\n",
        ours.serverUsPerEvent, node.serverUsPerEvent, ours.serverUsPerEvent / node.serverUsPerEvent);
    return 0;
}
