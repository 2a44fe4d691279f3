// The HTTP client against cpp-httplib's own servers: bodies, statuses, the
// callback form, refused connections, certificate checks, and the Http script class.
#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime/engine/net/ZVHttp.h"
#include "tests/runtime/engine/net/http_server.h"
#include "tests/support/corvex_runner.h"

using namespace testsupport;
using nettest::TestHttpServer;

namespace {

// /ua echoes the User-Agent header, so the second check pins the string ZVHttp sends. /echo
// answers "Content-Type|body", so the post shows it is sent as application/json. A URL with no
// path reaches the "/" route.
TEST(HttpClient, GetAndPostBodies) {
    TestHttpServer server;
    ZVHttp http;
    EXPECT_EQ(http.getSync(server.url("/ok")), "OK");
    EXPECT_EQ(http.getSync(server.url("/ua")), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
    EXPECT_EQ(http.getSync(server.url("/cjk")), "中文 ok");
    EXPECT_EQ(http.getSync("http://127.0.0.1:" + std::to_string(server.port())), "root");
    EXPECT_EQ(http.postSync(server.url("/echo"), "{\"a\":\"中\"}"), "application/json|{\"a\":\"中\"}");
}

// The 302 route points at /ok, so the empty result also shows that getSync does not return the
// "OK" that following it would give.
TEST(HttpClient, StatusOtherThan200GivesEmpty) {
    TestHttpServer server;
    ZVHttp http;
    for (int status : {204, 302, 404, 500}) {
        EXPECT_EQ(http.getSync(server.url("/status/" + std::to_string(status))), "") << status;
    }
}

// These are shared by several tests, so each test clears bodies before use. callbackThread records
// the thread the callback last ran on.
std::vector<std::string> bodies;
std::thread::id callbackThread;
void collect(std::string body) {
    bodies.push_back(body);
    callbackThread = std::this_thread::get_id();
}

// The callback has already run when get returns, yet on a thread other than the test's. A 500
// status still calls back, with an empty body, and calls keep their order.
TEST(HttpClient, CallbackFormCallsBackOnceBeforeReturning) {
    TestHttpServer server;
    ZVHttp http;
    bodies.clear();
    http.get(server.url("/ok"), collect);
    EXPECT_EQ(bodies, std::vector<std::string>{"OK"});
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    http.get(server.url("/status/500"), collect);
    http.post(server.url("/echo"), "x", collect);
    http.get(server.url("/ok"), nullptr);  // nobody to tell: nothing breaks
    EXPECT_EQ(bodies, (std::vector<std::string>{"OK", "", "application/json|x"}));
}

// closedPort is called twice and may give two different ports; both refuse, and both forms give an
// empty body.
TEST(HttpClient, ClosedPortFailsFast) {
    ZVHttp http;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.getSync("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/ok"), "");
    bodies.clear();
    http.get("http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/ok", collect);
    EXPECT_EQ(bodies, std::vector<std::string>{""});
    // Refused, not waited out: far below the connect time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(ZVHttp::kConnectTimeoutSeconds));
}

// Small limits for the tests; the defaults (60 s, 64 MiB) come back afterwards.
class HttpLimits : public ::testing::Test {
protected:
    // setLimits is static and outlives the test, so TearDown restores the defaults even after a
    // failed expectation.
    void TearDown() override { ZVHttp::setLimits(ZVHttp::kDefaultDeadline, ZVHttp::kDefaultBodyLimit); }
};

// With a limit of 1000, a 1000-byte body passes and 1001 fails. The echo of 2000 bytes comes back
// as "application/json|" plus 2000 bytes, 2017 in all, so it fails too.
TEST_F(HttpLimits, BodyPastTheLimitFailsLikeANetworkError) {
    TestHttpServer server;
    ZVHttp::setLimits(ZVHttp::kDefaultDeadline, 1000);
    ZVHttp http;
    EXPECT_EQ(http.getSync(server.url("/big/1000")), std::string(1000, 'x'));
    EXPECT_EQ(http.getSync(server.url("/big/1001")), "");
    EXPECT_EQ(http.postSync(server.url("/echo"), std::string(2000, 'p')), "");
    bodies.clear();
    http.get(server.url("/big/5000"), collect);
    EXPECT_EQ(bodies, std::vector<std::string>{""});
}

// With an 800 ms overall deadline, the 4 s bound leaves room above the deadline but far below the
// roughly 6 s that the full 60-byte trickle would take.
TEST_F(HttpLimits, TrickledResponseEndsAtTheOverallDeadline) {
    TestHttpServer server;
    ZVHttp::setLimits(std::chrono::milliseconds(800), ZVHttp::kDefaultBodyLimit);
    ZVHttp http;
    // 5 bytes take about 0.4 s: inside the deadline.
    EXPECT_EQ(http.getSync(server.url("/trickle/5")), "yyyyy");
    // 60 bytes would take about 6 s; every single read is quick, so only the deadline ends it.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.getSync(server.url("/trickle/60")), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // "unset" tells apart a callback that never ran from one that got an empty body.
    std::string answer = "unset";
    start = std::chrono::steady_clock::now();
    // answer is checked right after the call, so getOnCaller must have run the callback before
    // returning.
    http.getOnCaller(server.url("/trickle/60"), [&](std::string body) { answer = body; });
    EXPECT_EQ(answer, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Each certificate gets its own folder because the helper always writes cert.pem and key.pem.
TEST(HttpClient, HttpsVerifiesCertificateAndHostName) {
    TempDir dir, otherDir;
    std::string cert, key, otherCert, otherKey;
    ASSERT_TRUE(nettest::makeSelfSignedCertificate(dir, "IP:127.0.0.1,DNS:localhost", cert, key));
    ASSERT_TRUE(nettest::makeSelfSignedCertificate(otherDir, "DNS:elsewhere.example", otherCert, otherKey));
    ZVHttp http;
    {
        // SSL_CERT_FILE is the OpenSSL variable naming the trusted certificate file; while it is
        // unset, this self-signed certificate is not trusted.
        TestHttpServer server(cert, key);
        ::unsetenv("SSL_CERT_FILE");
        EXPECT_EQ(http.getSync(server.url("/ok")), "") << "an unknown self-signed certificate is refused";
        ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
        EXPECT_EQ(http.getSync(server.url("/ok")), "OK");
        EXPECT_EQ(http.getSync("https://localhost:" + std::to_string(server.port()) + "/ok"), "OK");
    }
    {
        // Trusted, but issued for another host name.
        TestHttpServer server(otherCert, otherKey);
        ::setenv("SSL_CERT_FILE", otherCert.c_str(), 1);
        EXPECT_EQ(http.getSync(server.url("/ok")), "");
    }
    ::unsetenv("SSL_CERT_FILE");
}

// The Http class in a real Corvex against the in-process server.
class HttpScriptTest : public ::testing::Test {
protected:
    // Each run prefixes kShowFunction and U, the server's base URL, to the script. It expects exit
    // code 1 and strips a leading line holding the project path, so callers compare only the
    // script's own log lines.
    std::string run(const std::string& body, std::string* err = nullptr) {
        TempDir dir;
        std::string script = std::string(kShowFunction) + "var U = '" + server.url("") + "';\n" + body;
        std::string project = writeMainOnlyProject(dir, script);
        ProcessResult r = runCorvex({project});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        if (err) *err = r.err;
        const std::string head = project + "\n";
        return r.out.rfind(head, 0) == 0 ? r.out.substr(head.size()) : r.out;
    }
    // A fresh server is started for each test and is shared by every run call in it.
    TestHttpServer server;
};

TEST_F(HttpScriptTest, SyncFormsReturnTheBody) {
    // The /nul body holds a NUL byte, and the script logs only "be", the part before it.
    EXPECT_EQ(run("var h = new Http();\n"
                  "log(h.get(U + '/ok'));\n"
                  "log('[' + h.get(U + '/status/500') + ']');\n"
                  "log(h.post(U + '/echo', '{\"k\":\"中\"}'));\n"
                  "log(h.get(U + '/nul'));\n"
                  "log(h.get(U + '/cjk'));\n"),
              " OK\n []\n application/json|{\"k\":\"中\"}\n be\n 中文 ok\n");
}

// Each callback, nested ones included, runs before its get returns, so the log order follows the
// nesting. A get with a callback returns undefined, and a 404 or a refused connection calls back
// with an empty body.
TEST_F(HttpScriptTest, CallbackRunsOnceBeforeTheCallReturnsAndNestsInOrder) {
    EXPECT_EQ(run("var h = new Http();\n"
                  "var r = h.get(U + '/ok', function (b) {\n"
                  "  log('outer ' + b);\n"
                  "  h.get(U + '/ok2', function (c) { log('inner ' + c);\n"
                  "    h.post(U + '/echo', 'p', function (d) { log('innermost ' + d); }); });\n"
                  "  log('outer done');\n"
                  "});\n"
                  "log('returned ' + r);\n"
                  "h.get(U + '/status/404', function (b) { log('404 [' + b + ']'); });\n"
                  "h.get('http://127.0.0.1:" +
                  std::to_string(nettest::closedPort()) +
                  "/x', function (b) { log('refused [' + b + ']'); });\n"
                  "h.get(U + '/ok', function (b) { log('again ' + b); });\n"),
              " outer OK\n inner OK2\n innermost application/json|p\n outer done\n returned undefined\n"
              " 404 []\n refused []\n again OK\n");
}

// err receives the prefix, the script location and the error message; the script still logs
// "continued".
TEST_F(HttpScriptTest, ThrowingCallbackIsReportedAndTheScriptGoesOn) {
    std::string err;
    EXPECT_EQ(run("var h = new Http();\n"
                  "h.get(U + '/ok', function (b) { throw new Error('boom ' + b); });\n"
                  "log('continued');\n",
                  &err),
              " continued\n");
    // The prefix, then where the callback threw (the project's main.js and its line), then the error.
    EXPECT_TRUE(std::regex_search(err, std::regex("回调异常: [^\n]*/main\\.js:[0-9]+: Error: boom OK\n"))) << err;
}

// The expected output shows the rules. A get or post without a usable URL or body gives show's
// "ok". A non-function second argument, or a third argument after the callback, turns the call
// synchronous: it returns the body and never calls f. Calling get on a plain object gives the
// TypeError.
TEST_F(HttpScriptTest, ArgumentListsThatAreIgnoredOrSynchronous) {
    int before = 0;
    std::string out =
        run("var h = new Http(); var called = false; function f() { called = true; }\n"
            "log(show(function () { return h.get(); }));\n"
            "log(show(function () { return h.get(5); }));\n"
            "log(show(function () { return h.get(U + '/ok', 5); }));\n"
            "log(show(function () { return h.get(U + '/ok', f, 1); }) + ' ' + called);\n"
            "log(show(function () { return h.post(U + '/echo'); }));\n"
            "log(show(function () { return h.post(U + '/echo', 7); }));\n"
            "log(show(function () { return h.post(U + '/echo', 'b', f, 2); }) + ' ' + called);\n"
            "log(show(function () { return h.get.call({}, U + '/ok'); }));\n");
    (void)before;
    EXPECT_EQ(out,
              " ok\n ok\n OK\n OK false\n ok\n ok\n application/json|b false\n"
              " TypeError:Invalid argument type\n");
}

}  // namespace
