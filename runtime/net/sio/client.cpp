/*
 * A Socket.IO client that speaks Engine.IO protocol 4 (EIO=4) over one WebSocket through
 * websocketpp, with plain and TLS endpoints on a single io_context driven by one network thread
 * that ClientImpl owns. Client and Socket calls come from other threads: they encode what they
 * can, then post the rest to the network thread, which makes the connection, answers pings, parses
 * packets, calls listeners and handlers, and reconnects with backoff. Only the sockets map
 * (socketsLock), the listeners (listenersLock), each socket's handlers and the atomic flags are
 * shared; all other state is network-thread only. Emits made before their namespace is confirmed
 * are held per namespace and sent once the server's Connect packet arrives.
 */
#include "runtime/net/sio/client.h"

#include <rapidjson/document.h>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/net/sio/packet.h"

namespace sio {

namespace {

// Everything runs on the one network thread, so the transport needs no strands.
template <class Socket>
struct NetworkThreadConfig : public websocketpp::config::core_client {
    typedef NetworkThreadConfig type;
    typedef websocketpp::config::core_client base;
    typedef base::concurrency_type concurrency_type;
    typedef base::request_type request_type;
    typedef base::response_type response_type;
    typedef base::message_type message_type;
    typedef base::con_msg_manager_type con_msg_manager_type;
    typedef base::endpoint_msg_manager_type endpoint_msg_manager_type;
    typedef base::alog_type alog_type;
    typedef base::elog_type elog_type;
    typedef base::rng_type rng_type;
    // Each read from the socket takes up to 64 KiB, so a burst of frames arrives in a few large
    // reads instead of many small ones.
    static const size_t connection_read_buffer_size = 65536;

    struct transport_config : public base::transport_config {
        typedef type::concurrency_type concurrency_type;
        typedef type::alog_type alog_type;
        typedef type::elog_type elog_type;
        typedef type::request_type request_type;
        typedef type::response_type response_type;
        typedef Socket socket_type;
        static bool const enable_multithreading = false;
    };
    typedef websocketpp::transport::asio::endpoint<transport_config> transport_type;
};

using PlainEndpoint = websocketpp::client<NetworkThreadConfig<websocketpp::transport::asio::basic_socket::endpoint>>;
using TlsEndpoint = websocketpp::client<NetworkThreadConfig<websocketpp::transport::asio::tls_socket::endpoint>>;
using Milliseconds = std::chrono::milliseconds;

// Keeps letters, digits and "-_.~" as they are and writes every other byte as %XX in upper-case
// hex; for example "a b" becomes "a%20b" and the byte 0xC3 becomes "%C3".
std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The reason in a namespace refusal's data ({"message": ...}).
std::string refusalOf(const std::string& data) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(data.data(), data.size());
    if (!doc.HasParseError() && doc.IsObject()) {
        auto message = doc.FindMember("message");
        if (message != doc.MemberEnd() && message->value.IsString())
            return std::string(message->value.GetString(), message->value.GetStringLength());
    }
    // Falls back to the raw data when it is not an object with a string "message": "[1]" stays
    // "[1]", and empty data gives "no reason given".
    return data.empty() ? "no reason given" : data;
}

// Two handles name the same connection when neither orders before the other, that is, when they
// share one control block; this works on expired handles too, without locking them.
bool sameHandle(const websocketpp::connection_hdl& a, const websocketpp::connection_hdl& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// Everything below "network thread only" is touched by the network thread alone.
class ClientImpl : public std::enable_shared_from_this<ClientImpl> {
public:
    // The work guard keeps run_one from returning 0 while nothing is queued, so the thread lives
    // until io.stop(). Members are built in declaration order, so io exists before the endpoints
    // and timers that are bound to it.
    explicit ClientImpl(const Options& o)
        : work(boost::asio::make_work_guard(io)),
          options(o),
          reconnectTimer(io),
          connectTimer(io),
          pingTimer(io),
          stopTimer(io),
          rng(std::random_device{}()) {
        setUp(plain);
        setUp(secure);
        secure.set_tls_init_handler([this](websocketpp::connection_hdl) { return makeTlsContext(); });
        // The thread starts in the body, after every member is constructed, because its handlers
        // may reach any of them.
        thread = std::thread([this] {
            for (;;) {
                try {
                    // A handler's exception leaves run_one and the loop enters runLoop again, so
                    // only a stopped io ends the thread.
                    runLoop();
                    return;
                } catch (const std::exception&) {
                    // A failing handler must not take the network thread down.
                }
            }
        });
    }

    // Client's destructor calls shutdown first; this second call finds the thread no longer
    // joinable and returns at once.
    ~ClientImpl() { shutdown(); }

    // Like io.run(), but after each piece of work the thread keeps polling for a
    // moment before it sleeps again. While a stream of frames flows it stays awake,
    // so the peer's writes need not wake it one by one (each wake-up costs the
    // sending side a context switch), and it reads the stream in larger pieces.
    void runLoop() {
        using Clock = std::chrono::steady_clock;
        constexpr auto kStayAwake = std::chrono::microseconds(100);
        while (!io.stopped()) {
            // With the work guard held, run_one returns 0 only once io is stopped.
            if (io.run_one() == 0) return;
            // After each handler the thread polls for up to 100 µs, and each poll that runs
            // something opens a new window; frames arriving every 50 µs therefore keep it polling
            // without ever blocking.
            auto until = Clock::now() + kStayAwake;
            while (!io.stopped()) {
                if (io.poll() > 0) {
                    until = Clock::now() + kStayAwake;
                } else if (Clock::now() >= until) {
                    break;
                }
            }
        }
    }

    void shutdown() {
        if (!thread.joinable()) return;
        // Posted, so it runs after every call posted before it. With stopping set, no reconnect is
        // scheduled, and connectionLost stops io itself.
        post([this] {
            stopping = true;
            closeNow();
            if (state == State::Closed) {
                io.stop();
            } else {
                // The close handshake gets a moment; then the thread ends regardless.
                stopTimer.expires_after(Milliseconds(1500));
                stopTimer.async_wait([this](const boost::system::error_code&) { io.stop(); });
            }
        });
        if (std::this_thread::get_id() == thread.get_id()) {
            thread.detach();  // destroyed from one of its own handlers; nothing left to wait for
        } else {
            // Blocks until the posted handler has stopped io and runLoop has returned.
            thread.join();
        }
    }

    template <class F>
    void post(F f) {
        // Every touch of network-thread-only state goes through here, so a single thread runs all
        // of it.
        boost::asio::post(io, std::move(f));
    }

    // Main thread API, carried over to the network thread.
    void connect(const std::string& url, const std::map<std::string, std::string>& query) {
        // buildUri runs on the caller's thread; it posts the TLS choice and the host itself, ahead
        // of the handler below, which reads them in startConnect.
        std::string problem;
        std::string uri = buildUri(url, query, &problem);
        // The strings are captured by value, because the caller's arguments need not outlive the
        // call. Clearing userClosed allows reconnects again, zero attempts restarts the backoff at
        // reconnectionDelay, and a cleared outageReported lets the next failure be printed.
        post([this, uri, url, problem] {
            this->userClosed = false;
            this->closeTransport();
            this->reconnectTimer.cancel();
            this->attempts = 0;
            this->target = uri;
            this->shownUrl = url;
            this->uriProblem = problem;
            this->outageReported = false;
            this->startConnect();
        });
    }

    void close() {
        // Cleared on the caller's thread, so opened() is false even before the network thread runs
        // closeNow.
        openFlag = false;  // closing, as far as callers can tell, starts now
        post([this] { this->closeNow(); });
    }

    // One Socket per normalised namespace: repeated calls return the same object. When the engine
    // is not open yet, engineOpened sends Connect for every registered socket later; a repeated
    // call while open sends Connect again, and the answer finds connectedFlag already set and
    // calls no listener.
    std::shared_ptr<Socket> socket(const std::string& name) {
        std::string nsp = normaliseNamespace(name);
        std::shared_ptr<Socket> s;
        {
            std::lock_guard<std::mutex> lock(socketsLock);
            auto& slot = sockets[nsp];
            if (!slot) slot = std::make_shared<Socket>(weak_from_this(), nsp);
            s = slot;
        }
        post([this, nsp] {
            if (this->state == State::Open) this->sendConnect(nsp);
        });
        return s;
    }

    void emit(const std::string& nsp, const std::string& name, const MessageList& args) {
        // The event name is the first element of the list. encodeJson moves binary parts into
        // attachments, and any attachment turns the packet into a BinaryEvent carrying their
        // count.
        MessageList all;
        all.reserve(args.size() + 1);
        all.push_back(Message::makeString(name));
        all.insert(all.end(), args.begin(), args.end());
        Packet p;
        p.nsp = nsp;
        std::vector<std::string> attachments;
        p.data = encodeJson(all, attachments);
        if (!attachments.empty()) {
            p.type = PacketType::BinaryEvent;
            p.attachments = static_cast<int>(attachments.size());
        }
        // The leading "4" is Engine.IO's message type; the Socket.IO packet follows it.
        Outgoing out{"4" + encodePacket(p), std::move(attachments)};
        // Sent at once only while the engine is open and the namespace is confirmed; otherwise
        // held per namespace until deliver sees Connect, or dropped by closeNow.
        post([this, nsp, out = std::move(out)]() mutable {
            auto s = this->findSocket(nsp);
            if (this->state == State::Open && s && s->connected()) {
                this->sendOutgoing(out);
            } else {
                this->buffered[nsp].push_back(std::move(out));
            }
        });
    }

    std::mutex listenersLock;
    // Set by Client's setters on the caller's thread and read on the network thread by call and
    // callSocket.
    Client::Listener openListener, closeListener, failListener, reconnectingListener;  // guarded by listenersLock
    Client::SocketListener socketOpenListener, socketCloseListener;                    // guarded by listenersLock
    // Read by Client::opened from any thread: true from the engine's open packet until the
    // connection is lost or close() is called.
    std::atomic<bool> openFlag{false};

private:
    // Connecting lasts from startConnect until the server's open packet; Open lasts until the
    // transport ends, the server closes or pings stop.
    enum class State { Closed, Connecting, Open };
    // One emit: the text frame first, then its binary attachments as separate frames, in order.
    struct Outgoing {
        std::string text;
        std::vector<std::string> attachments;
    };

    // Both endpoints get the same handlers, so switching between them changes nothing else. The
    // open handshake is limited to options.timeout ms and the close handshake to 1 s.
    template <class Endpoint>
    void setUp(Endpoint& ep) {
        ep.clear_access_channels(websocketpp::log::alevel::all);
        ep.clear_error_channels(websocketpp::log::elevel::all);
        // The transport's own errors (the system's reason for a failed connect or lookup, TLS's for a handshake)
        // reach only this log: a failure's reason is read from it.
        ep.set_error_channels(websocketpp::log::elevel::info | websocketpp::log::elevel::rerror |
                              websocketpp::log::elevel::fatal);
        ep.get_elog().set_ostream(&transportLog);
        ep.init_asio(&io);
        ep.set_open_handshake_timeout(options.timeout);
        ep.set_close_handshake_timeout(1000);
        // Frames go out as soon as they are written, as Node's clients send them.
        ep.set_socket_init_handler([](websocketpp::connection_hdl, auto& socket) {
            boost::system::error_code ec;
            socket.lowest_layer().set_option(boost::asio::ip::tcp::no_delay(true), ec);
        });
        ep.set_message_handler([this](websocketpp::connection_hdl h, typename Endpoint::message_ptr msg) {
            // Frames from a connection that has since been dropped or replaced change nothing.
            if (!isCurrent(h)) return;
            if (msg->get_opcode() == websocketpp::frame::opcode::binary) {
                handleBinary(msg->get_payload());
            } else {
                handleEngine(msg->get_payload());
            }
        });
        ep.set_fail_handler([this, &ep](websocketpp::connection_hdl h) {
            // Failure and close both go through transportEnded, which decides by state whether
            // this was a failed attempt or a lost connection.
            if (isCurrent(h)) transportEnded(failureOf(ep, h, takeTransportError()));
        });
        ep.set_close_handler([this, &ep](websocketpp::connection_hdl h) {
            if (isCurrent(h)) transportEnded(failureOf(ep, h, takeTransportError()));
        });
    }

    // Created for each TLS connection. Versions below TLS 1.2 are refused, the system's default CA
    // paths are used (a failure to load them is ignored), and the certificate must match `host` as
    // buildUri last set it.
    std::shared_ptr<boost::asio::ssl::context> makeTlsContext() {
        namespace ssl = boost::asio::ssl;
        auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
        ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        boost::system::error_code ec;
        ctx->set_default_verify_paths(ec);
        ctx->set_verify_mode(ssl::verify_peer);
        ctx->set_verify_callback(ssl::host_name_verification(host));
        return ctx;
    }

    // The reason in the first error the transport logged since the attempt began ("asio async_connect error:
    // system:111 (Connection refused)", "handle_transport_init received error: TLS handshake failed"), or empty; the
    // log starts over.
    std::string takeTransportError() {
        // Only the first line containing "error: " counts. For "asio async_connect error:
        // system:111 (Connection refused)", rest is "system:111 (Connection refused)" (31 bytes, "
        // (" at 10), and substr(12, 31 - 10 - 3) gives "Connection refused"; a rest without " ("
        // is returned whole. The log is cleared either way.
        std::istringstream lines(transportLog.str());
        transportLog.str(std::string());
        for (std::string line; std::getline(lines, line);) {
            const size_t error = line.find("error: ");
            if (error == std::string::npos) continue;
            // "<code> (<reason>)", or the reason alone.
            const std::string rest = line.substr(error + 7);
            const size_t open = rest.find(" (");
            return open != std::string::npos && rest.back() == ')' ? rest.substr(open + 2, rest.size() - open - 3)
                                                                   : rest;
        }
        return std::string();
    }

    // Why a connection attempt failed, as the transport tells it: its error and, for an answer that was no WebSocket
    // handshake, the HTTP status.
    template <class Endpoint>
    static std::string failureOf(Endpoint& ep, websocketpp::connection_hdl h, const std::string& transportError) {
        std::error_code ec;
        auto con = ep.get_con_from_hdl(h, ec);
        // Without a connection object the transport's error is all there is to tell.
        if (ec || !con) return transportError.empty() ? "the connection ended" : transportError;
        // The transport's own error where there is one: websocketpp's is then only "Underlying Transport Error".
        std::string reason = !transportError.empty() ? transportError
                             : con->get_ec()         ? con->get_ec().message()
                                                     : "the connection was closed";
        const int status = con->get_response_code();
        // 0 means no HTTP answer and 101 a successful upgrade; any other status is added, as in
        // "... (HTTP 404)".
        if (status != 0 && status != 101) reason += " (HTTP " + std::to_string(status) + ")";
        return reason;
    }

    // The WebSocket URI of the Socket.IO endpoint at `url`; `problem` says what in the URL cannot be used (an
    // unknown scheme). A path of the URL is not used: the endpoint is always /socket.io/, and the namespace is the
    // socket's own; that is said once.
    std::string buildUri(const std::string& url, const std::map<std::string, std::string>& query,
                         std::string* problem) {
        // Schemes are matched exactly as written, lower case only. A URL without a scheme, such as
        // "h:3000", is taken as plain ws with no problem. With a problem set, startConnect reports
        // it instead of connecting.
        std::string rest = url;
        bool useTls = false;
        auto strip = [&rest](const char* scheme) {
            size_t n = std::char_traits<char>::length(scheme);
            if (rest.compare(0, n, scheme) != 0) return false;
            rest = rest.substr(n);
            return true;
        };
        if (strip("https://") || strip("wss://")) {
            useTls = true;
        } else if (!strip("http://") && !strip("ws://")) {
            const size_t schemeEnd = rest.find("://");
            if (schemeEnd != std::string::npos && rest.find_first_of("/?#") > schemeEnd)
                *problem = "unknown scheme \"" + rest.substr(0, schemeEnd) + "\" (use http, https, ws or wss)";
        }
        // The authority is everything before the first '/', '?' or '#', and the path runs from
        // there to the first '?' or '#'.
        std::string authority = rest.substr(0, rest.find_first_of("/?#"));
        const std::string path =
            rest.substr(authority.size(), rest.find_first_of("?#", authority.size()) - authority.size());
        if (problem->empty() && !path.empty() && path != "/" && path != "/socket.io" && path != "/socket.io/")
            std::fprintf(stderr,
                         "SocketIO: the path %s of %s is not used: the client connects to /socket.io/ and joins the "
                         "namespace given to initIO\n",
                         path.c_str(), url.c_str());
        std::string uri =
            std::string(useTls ? "wss://" : "ws://") + authority + "/socket.io/?EIO=4&transport=websocket";
        // Query pairs follow in the map's key order, both sides percent-encoded.
        for (const auto& [key, value] : query) uri += "&" + percentEncode(key) + "=" + percentEncode(value);
        // Host part for certificate checking: without port and IPv6 brackets.
        std::string h = authority;
        // "[::1]:3000" gives "::1" and "h:3000" gives "h".
        if (!h.empty() && h[0] == '[') {
            h = h.substr(1, h.find(']') - 1);
        } else {
            h = h.substr(0, h.find(':'));
        }
        // tls and host belong to the network thread, so they are set there.
        post([this, useTls, h] {
            this->tls = useTls;
            this->host = h;
        });
        return uri;
    }

    template <class F>
    void withEndpoint(F f) {
        // f is generic and is instantiated for both endpoint types; only the one that matches the
        // current scheme runs.
        if (tls) {
            f(secure);
        } else {
            f(plain);
        }
    }

    // An expired or reset hdl makes every handle count as not current.
    bool isCurrent(const websocketpp::connection_hdl& h) const { return !hdl.expired() && sameHandle(h, hdl); }

    void startConnect() {
        state = State::Connecting;
        // Cleared so takeTransportError sees only this attempt's errors.
        transportLog.str(std::string());
        bool started = false;
        std::string why = uriProblem;
        if (why.empty()) {
            withEndpoint([&](auto& ep) {
                std::error_code ec;
                auto con = ep.get_connection(target, ec);
                if (ec || !con) {
                    why = ec ? ec.message() : "the URL cannot be used";
                    return;
                }
                hdl = con->get_handle();
                ep.connect(con);
                started = true;
            });
        }
        // The failure is posted rather than handled here. If close runs in between, the state is
        // already Closed and connectFailed drops it. A URL problem fails each attempt the same
        // way, and retries follow until the attempts run out.
        if (!started) {
            hdl.reset();
            post([this, why] { this->connectFailed(why); });
            return;
        }
        // When the timer fires while still Connecting, the attempt is dropped and reported as, for
        // example, "no answer within 20 s" for a timeout of 20000 ms; 1500 ms shows as 1 s,
        // because of integer division.
        connectTimer.expires_after(Milliseconds(options.timeout));
        connectTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || state != State::Connecting) return;
            closeTransport();
            connectFailed("no answer within " + std::to_string(options.timeout / 1000) + " s");
        });
    }

    // Drops the current WebSocket connection without waiting for its handlers.
    void closeTransport() {
        if (hdl.expired()) {
            hdl.reset();
            return;
        }
        auto old = hdl;
        // hdl is reset before closing, so the old connection's fail and close handlers fail
        // isCurrent and do not reach transportEnded.
        hdl.reset();
        withEndpoint([&](auto& ep) {
            std::error_code ec;
            auto con = ep.get_con_from_hdl(old, ec);
            if (ec || !con) return;
            // An open connection gets a close handshake and a connecting one is cut off; a
            // connection already closing is left alone.
            if (con->get_state() == websocketpp::session::state::open) {
                con->close(websocketpp::close::status::normal, "", ec);
            } else if (con->get_state() == websocketpp::session::state::connecting) {
                con->terminate(ec);
            }
        });
    }

    void transportEnded(const std::string& why) {
        // A lost open connection is announced through the close listeners only, with nothing on
        // standard error; a failed attempt is reported with its reason. In the Closed state
        // nothing happens.
        if (state == State::Open) {
            hdl.reset();
            connectionLost();
        } else if (state == State::Connecting) {
            hdl.reset();
            connectFailed(why);
        }
    }

    void connectFailed(const std::string& why) {
        // The timeout and the transport's fail handler can both end one attempt; only the first is
        // reported.
        if (state == State::Closed) return;
        state = State::Closed;
        connectTimer.cancel();
        pingTimer.cancel();
        reportFailure("cannot connect to " + shownUrl + ": " + why);
        call(failListener);
        scheduleReconnect();
    }

    // One line on standard error per outage: the retries that follow a failure say nothing until a connection has
    // been made again.
    void reportFailure(const std::string& line) {
        if (outageReported) return;
        // Reset by connect() and by engineOpened, so each new outage prints its first failure
        // again.
        outageReported = true;
        std::fprintf(stderr, "SocketIO: %s\n", line.c_str());
    }

    void connectionLost() {
        if (state == State::Closed) return;
        state = State::Closed;
        openFlag = false;
        connectTimer.cancel();
        pingTimer.cancel();
        for (const auto& s : allSockets()) {
            // exchange makes sure each connected socket's close listener runs just once per loss.
            if (s->connectedFlag.exchange(false)) callSocket(socketCloseListener, s->nsp());
        }
        call(closeListener);
        scheduleReconnect();
        // This is how shutdown ends the thread when a connection was open: closeNow leads here
        // with stopping set.
        if (stopping) io.stop();
    }

    void closeNow() {
        // userClosed stops scheduleReconnect, and it also stops a reconnect timer that has already
        // fired. Buffered emits are dropped.
        userClosed = true;
        reconnectTimer.cancel();
        buffered.clear();
        if (state == State::Open) {
            for (const auto& s : allSockets()) {
                if (!s->connectedFlag.load()) continue;
                Packet p;
                p.type = PacketType::Disconnect;
                p.nsp = s->nsp();
                // Each connected namespace is left with a Disconnect packet before the WebSocket
                // closes, so the server sees the sockets go first.
                sendText("4" + encodePacket(p));
            }
            closeTransport();
            connectionLost();
        } else if (state == State::Connecting) {
            // A connection still being made ends quietly: no listener is called and no failure is
            // printed.
            closeTransport();
            state = State::Closed;
            connectTimer.cancel();
        }
    }

    unsigned nextDelay() {
        // The delay doubles with each attempt and the exponent is capped at 31; with
        // reconnectionDelay 1000, attempts 0, 1 and 2 give 1000, 2000 and 4000 ms.
        double ms = options.reconnectionDelay * std::pow(2.0, std::min(attempts, 31u));
        ++attempts;
        if (options.randomizationFactor > 0) {
            double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            double deviation = std::floor(r * options.randomizationFactor * ms);
            // With factor 0.5 and r 0.3, deviation is floor(150) = 150 and floor(3.0) = 3 is odd,
            // so 1150; with r 0.42 it is 210, and floor(4.2) = 4 is even, so 790. The result is
            // then capped at reconnectionDelayMax.
            ms = (static_cast<int>(std::floor(r * 10)) & 1) == 0 ? ms - deviation : ms + deviation;
        }
        return static_cast<unsigned>(std::min<double>(ms, options.reconnectionDelayMax));
    }

    void scheduleReconnect() {
        // attempts counts the delays handed out; it is reset by a successful open or a new
        // connect().
        if (userClosed || stopping || !options.reconnection || attempts >= options.reconnectionAttempts) return;
        reconnectTimer.expires_after(Milliseconds(nextDelay()));
        reconnectTimer.async_wait([this](const boost::system::error_code& ec) {
            // Checked again on firing: close or shutdown may have come after the timer was set, or
            // a connection may already be under way.
            if (ec || userClosed || stopping || state != State::Closed) return;
            call(reconnectingListener);
            startConnect();
        });
    }

    void armPing() {
        // Each ping from the server sets the timer again. With the defaults, 25000 + 20000 ms (45
        // s) without a ping means the server is gone.
        pingTimer.expires_after(Milliseconds(pingInterval + pingTimeout));
        pingTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || state != State::Open) return;
            closeTransport();  // the server went silent
            connectionLost();
        });
    }

    void handleEngine(const std::string& text) {
        if (text.empty()) return;
        // The first character is the Engine.IO packet type: 0 open, 1 close, 2 ping, 4 message.
        switch (text[0]) {
            case '0':
                engineOpened(text.substr(1));
                break;
            case '1':
                closeTransport();
                connectionLost();
                break;
            case '2':
                // The pong echoes the ping's payload.
                sendText("3" + text.substr(1));
                armPing();
                break;
            case '4':
                // Messages that come before the open packet are ignored.
                if (state == State::Open) handlePacket(text.substr(1));
                break;
            default:
                break;  // pong, noop, upgrade: nothing to do over WebSocket
        }
    }

    void engineOpened(const std::string& json) {
        // An open packet outside an attempt changes nothing.
        if (state != State::Connecting) return;
        rapidjson::Document doc;
        // Iterative, so deeply nested text from the server cannot exhaust the stack.
        doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
        if (!doc.HasParseError() && doc.IsObject()) {
            auto interval = doc.FindMember("pingInterval");
            auto timeout = doc.FindMember("pingTimeout");
            // Only unsigned numbers are taken; missing values keep what earlier connections set,
            // first 25000 and 20000 ms.
            if (interval != doc.MemberEnd() && interval->value.IsUint()) pingInterval = interval->value.GetUint();
            if (timeout != doc.MemberEnd() && timeout->value.IsUint()) pingTimeout = timeout->value.GetUint();
        }
        state = State::Open;
        openFlag = true;
        outageReported = false;
        attempts = 0;
        connectTimer.cancel();
        armPing();
        call(openListener);
        // Namespaces registered before the connection existed join here.
        for (const auto& s : allSockets()) sendConnect(s->nsp());
    }

    void sendConnect(const std::string& nsp) {
        Packet p;
        p.type = PacketType::Connect;
        p.nsp = nsp;
        sendText("4" + encodePacket(p));
    }

    void handlePacket(const std::string& text) {
        Packet p;
        if (!parsePacket(text, p)) return;
        // A binary packet is held until its attachments arrive. A new one replaces any packet
        // still incomplete, and its collected parts are discarded.
        if ((p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck) && p.attachments > 0) {
            binaryPacket = std::move(p);
            binaryParts.clear();
            awaitingBinary = true;
            return;
        }
        deliver(p, {});
    }

    void handleBinary(const std::string& data) {
        // Binary frames outside a pending packet are ignored. With 2 attachments, the first frame
        // is stored and the second completes and delivers the packet.
        if (!awaitingBinary) return;
        binaryParts.push_back(data);
        if (static_cast<int>(binaryParts.size()) < binaryPacket.attachments) return;
        awaitingBinary = false;
        std::vector<std::string> parts = std::move(binaryParts);
        binaryParts.clear();
        deliver(binaryPacket, parts);
    }

    void deliver(const Packet& p, const std::vector<std::string>& attachments) {
        auto s = findSocket(p.nsp);
        // Packets for namespaces never registered through socket() are dropped.
        if (!s) return;
        switch (p.type) {
            case PacketType::Connect:
                // Only the first Connect counts. The open listener runs before the held emits go
                // out, in the order they were made.
                if (!s->connectedFlag.exchange(true)) {
                    callSocket(socketOpenListener, p.nsp);
                    auto it = buffered.find(p.nsp);
                    if (it != buffered.end()) {
                        auto held = std::move(it->second);
                        buffered.erase(it);
                        for (const auto& out : held) sendOutgoing(out);
                    }
                }
                break;
            case PacketType::Disconnect:
                if (s->connectedFlag.exchange(false)) callSocket(socketCloseListener, p.nsp);
                break;
            case PacketType::ConnectError:
                // Printed only if this outage has printed nothing yet; the fail listener is called
                // every time.
                reportFailure("the server refused the namespace " + p.nsp + " of " + shownUrl + ": " +
                              refusalOf(p.data));
                call(failListener);
                break;
            case PacketType::Event:
            case PacketType::BinaryEvent: {
                MessageList values;
                // The first element must be a string, the event name; the rest reaches the
                // handler, which runs on the network thread.
                if (!decodeJsonArray(p.data, attachments, values) || values.empty() ||
                    values[0]->kind != Message::Kind::String) {
                    return;
                }
                std::string name = values[0]->bytes;
                values.erase(values.begin());
                if (auto handler = s->handlerFor(name)) handler(name, values);
                break;
            }
            default:
                break;  // acknowledgements: none are requested
        }
    }

    void sendText(const std::string& text) {
        withEndpoint([&](auto& ep) {
            std::error_code ec;
            // Errors are ignored: with hdl reset, the send fails and nothing is written.
            ep.send(hdl, text, websocketpp::frame::opcode::text, ec);
        });
    }

    // The text frame goes first, then each attachment, in the order handleBinary collects them on
    // the other side.
    void sendOutgoing(const Outgoing& out) {
        sendText(out.text);
        for (const auto& part : out.attachments) {
            withEndpoint([&](auto& ep) {
                std::error_code ec;
                ep.send(hdl, part, websocketpp::frame::opcode::binary, ec);
            });
        }
    }

    std::shared_ptr<Socket> findSocket(const std::string& nsp) {
        std::lock_guard<std::mutex> lock(socketsLock);
        auto it = sockets.find(nsp);
        return it == sockets.end() ? nullptr : it->second;
    }

    // The sockets are copied out under the lock, so listeners and sends run without socketsLock
    // held.
    std::vector<std::shared_ptr<Socket>> allSockets() {
        std::lock_guard<std::mutex> lock(socketsLock);
        std::vector<std::shared_ptr<Socket>> all;
        for (const auto& [nsp, s] : sockets) all.push_back(s);
        return all;
    }

    // Listeners are copied out so none runs under the lock.
    void call(const Client::Listener& which) {
        Client::Listener l;
        {
            std::lock_guard<std::mutex> lock(listenersLock);
            l = which;
        }
        if (l) l();
    }

    void callSocket(const Client::SocketListener& which, const std::string& nsp) {
        Client::SocketListener l;
        {
            std::lock_guard<std::mutex> lock(listenersLock);
            l = which;
        }
        if (l) l(nsp);
    }

    // Declared before everything built on it. Members are destroyed in reverse order, so the
    // timers and endpoints go before io.
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    PlainEndpoint plain;
    TlsEndpoint secure;
    std::ostringstream transportLog;  // network thread only: the endpoints' error log since the last failure
    std::thread thread;
    const Options options;

    std::mutex socketsLock;
    // Keyed by normalised namespace; entries are only ever added.
    std::map<std::string, std::shared_ptr<Socket>> sockets;  // guarded by socketsLock

    // network thread only
    State state = State::Closed;
    bool tls = false;
    bool userClosed = false;
    bool stopping = false;
    std::string host;
    std::string target;
    std::string shownUrl;    // the URL as the caller gave it
    std::string uriProblem;  // what makes the URL unusable, or empty
    bool outageReported = false;
    // Weak handle to the current connection; reset whenever that connection is dropped, so its
    // later events are ignored.
    websocketpp::connection_hdl hdl;
    unsigned attempts = 0;
    unsigned pingInterval = 25000;
    unsigned pingTimeout = 20000;
    boost::asio::steady_timer reconnectTimer, connectTimer, pingTimer, stopTimer;
    std::mt19937 rng;
    // Per namespace, emits waiting for that namespace's Connect packet.
    std::map<std::string, std::vector<Outgoing>> buffered;
    Packet binaryPacket;
    std::vector<std::string> binaryParts;
    bool awaitingBinary = false;
};

// A weak reference: a Socket does not keep the client alive, and emit does nothing once the client
// is gone.
Socket::Socket(std::weak_ptr<ClientImpl> c, std::string nsp) : client(std::move(c)), nspName(std::move(nsp)) {}

// A later handler for the same name replaces the earlier one.
void Socket::on(const std::string& name, EventHandler handler) {
    std::lock_guard<std::mutex> lock(handlersLock);
    handlers[name] = std::move(handler);
}

void Socket::off(const std::string& name) {
    std::lock_guard<std::mutex> lock(handlersLock);
    handlers.erase(name);
}

void Socket::onAny(EventHandler handler) {
    std::lock_guard<std::mutex> lock(handlersLock);
    anyHandler = std::move(handler);
}

// A handler named for the event comes before the catch-all, which may itself be empty. It is
// returned by copy, so it runs after handlersLock is released.
Socket::EventHandler Socket::handlerFor(const std::string& name) const {
    std::lock_guard<std::mutex> lock(handlersLock);
    auto it = handlers.find(name);
    return it != handlers.end() ? it->second : anyHandler;
}

void Socket::emit(const std::string& name, const MessageList& args) {
    // Encoding happens here on the caller's thread; sending or holding happens on the network
    // thread.
    if (auto c = client.lock()) c->emit(nspName, name, args);
}

// Held by shared_ptr, because ClientImpl::socket hands each Socket a weak_from_this().
Client::Client(const Options& options) : impl(std::make_shared<ClientImpl>(options)) {}

Client::~Client() {
    // Stops and joins the network thread before impl is released, so no handler outlives the
    // client.
    impl->shutdown();
}

void Client::setOpenListener(Listener l) {
    // A listener already copied out by call() runs once more with the old value; the new one
    // applies from the next event.
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->openListener = std::move(l);
}

void Client::setCloseListener(Listener l) {
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->closeListener = std::move(l);
}

void Client::setFailListener(Listener l) {
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->failListener = std::move(l);
}

void Client::setReconnectingListener(Listener l) {
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->reconnectingListener = std::move(l);
}

void Client::setSocketOpenListener(SocketListener l) {
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->socketOpenListener = std::move(l);
}

void Client::setSocketCloseListener(SocketListener l) {
    std::lock_guard<std::mutex> lock(impl->listenersLock);
    impl->socketCloseListener = std::move(l);
}

std::shared_ptr<Socket> Client::socket(const std::string& nsp) {
    return impl->socket(nsp);
}

void Client::connect(const std::string& url, const std::map<std::string, std::string>& query) {
    impl->connect(url, query);
}

void Client::close() {
    impl->close();
}

bool Client::opened() const {
    return impl->openFlag.load();
}

}  // namespace sio
