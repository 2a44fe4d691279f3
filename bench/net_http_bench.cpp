// HTTP: sequential GET requests per second from ZVHttp to cpp-httplib's server on
// the loopback interface (a fresh connection per request, as the client makes).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "runtime/engine/net/ZVHttp.h"
#include "tests/runtime/engine/net/http_server.h"

int main(int argc, char** argv) {
    int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    nettest::TestHttpServer server;
    ZVHttp http;
    const std::string url = server.url("/ok");
    if (http.getSync(url) != "OK") {
        std::fprintf(stderr, "net_http_bench: the server did not answer\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    int ok = 0;
    for (int i = 0; i < requests; ++i) ok += http.getSync(url) == "OK";
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sequential GET            %10.0f requests/s (%d of %d answered)\n", requests / seconds, ok, requests);
    return ok == requests ? 0 : 1;
}
