// The chat-completion client against a scripted loopback service: what it sends, and what it makes of every answer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QThreadPool>

#include "ide/ai/AiService.h"
#include "tests/ide/ai/ai_test_util.h"
#include "tests/ide/ai/chat_server.h"
#include "tests/ide/update/hostile_server.h"
#include "tests/support/temp_dir.h"

using namespace aitest;

namespace {

// Everything the service reported, in order: "response:<text>", "error:<text>", "models:<a,b>", "auth".
// Listens only while it exists.
struct Outcomes {
    // One line per signal, appended in the order the service emitted them, so a 401 shows as the
    // error followed by "auth".
    QStringList events;
    // Context object of every connection below: when it is destroyed with the Outcomes, Qt drops
    // the connections, so a later request's signals never reach a dead list.
    QObject guard;
    explicit Outcomes(AiService& service) {
        QObject::connect(&service, &AiService::responseReceived, &guard,
                         [this](const QString& t) { events << "response:" + t; });
        QObject::connect(&service, &AiService::errorOccurred, &guard,
                         [this](const QString& t) { events << "error:" + t; });
        QObject::connect(&service, &AiService::modelsLoaded, &guard,
                         [this](const QStringList& m) { events << "models:" + m.join(','); });
        QObject::connect(&service, &AiService::authFailed, &guard, [this] { events << "auth"; });
    }
};

class AiServiceTest : public ::testing::Test {
protected:
    // server is declared before service, so it is already listening when its address is read here,
    // and it is destroyed only after the service.
    AiServiceTest() { service.setBaseUrl(q(server.baseUrl())); }

    // Sends one question and waits for its outcome.
    QStringList ask(const QString& key = "k", const QString& model = "m", bool knowledge = false) {
        // Made per call, so each answer starts from an empty list and earlier signals are not
        // counted.
        Outcomes outcomes(service);
        service.sendRequest(key, model, QStringLiteral("问题"), knowledge);
        EXPECT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
        // Only 401 is expected to add a second event, so this short wait is allowed to run out
        // without failing.
        processEventsUntil([&] { return outcomes.events.size() > 1; }, 100);  // a second signal would follow at once
        return outcomes.events;
    }

    ChatServer server;
    AiService service;
};

TEST_F(AiServiceTest, SendsHeadersAndBody) {
    EXPECT_FALSE(service.knowledgeText().isEmpty());
    // An empty model id with the knowledge text on, then a named model with it off; both get the
    // server's default "ok" answer.
    ASSERT_EQ(ask(QStringLiteral("sk-秘钥"), QString(), true), QStringList{"response:ok"});
    ASSERT_EQ(ask(QStringLiteral("k2"), QStringLiteral("a/b:free"), false), QStringList{"response:ok"});

    // A copy taken under the server's lock, in arrival order.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.headers.at("authorization"), "Bearer sk-秘钥");
    EXPECT_EQ(first.headers.at("content-type"), "application/json");
    EXPECT_EQ(first.headers.at("x-title"), "Ru-ZI-Vuvizi");
    EXPECT_FALSE(first.headers.at("http-referer").empty());

    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(first.body)).object();
    EXPECT_EQ(body.value("model"), QJsonValue(QString()));  // an empty model id is still sent
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    // With knowledge on, the system message is a fixed prefix followed by the whole knowledge
    // text.
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              QStringLiteral("你是一个Plarnix游戏引擎开发助手。请参考以下 API 知识库回答问题：\n\n") +
                  service.knowledgeText());
    EXPECT_EQ(messages[1].toObject().value("role").toString(), "user");
    EXPECT_EQ(messages[1].toObject().value("content").toString(), QStringLiteral("问题"));

    const QJsonObject general = QJsonDocument::fromJson(QByteArray::fromStdString(requests[1].body)).object();
    EXPECT_EQ(general.value("model").toString(), "a/b:free");
    // With knowledge off, a fixed general prompt replaces it and no knowledge text is sent.
    EXPECT_EQ(general.value("messages").toArray()[0].toObject().value("content").toString(),
              QStringLiteral("你是一个通用的编程助手，请根据你的知识库提供高效的解决方案。"));
}

TEST_F(AiServiceTest, StatusTable) {
    struct Row {
        int status;
        QStringList expected;  // a trailing "*" matches any rest of the text
    };
    const std::vector<Row> rows = {
        {400, {"error:请求失败 (400)：请求报文格式不符合服务器的要求。"}},
        {401,
         {"error:身份验证失败 (401)：请检查您的 API Key 是否正确或已失效。\n\nOpenRouter Key 错误，已经还原为默认值。",
          "auth"}},
        {402, {"error:余额不足 (402)：请检查您的账户 Credits 额度。"}},
        {403, {"error:访问拒绝 (403)：可能是由于 IP 封禁或 WAF 防护触发，请尝试更换节点。"}},
        {404, {"error:地址不存在 (404)：请确认 OpenRouter API URL 是否拼写正确。"}},
        {429, {"error:请求过于频繁 (429)：您已触发速率限制，请稍后再试。"}},
        {500, {"error:服务器错误 (500)：OpenRouter 或上游供应商暂时不可用。"}},
        {503, {"error:服务器错误 (503)：OpenRouter 或上游供应商暂时不可用。"}},
        {418, {"error:HTTP 错误 (418): *"}},
    };
    for (const Row& row : rows) {
        // Every status gets the same error body, so each message depends on the status alone.
        server.setChatReply({row.status, R"({"error":{"message":"x"}})", 0});
        const QStringList got = ask();
        // A size mismatch stops the loop, since the rows after it would compare the wrong events.
        ASSERT_EQ(got.size(), row.expected.size()) << row.status << ": " << got.join('|').toStdString();
        for (int i = 0; i < got.size(); ++i) {
            QString want = row.expected[i];
            if (want.endsWith('*')) {
                want.chop(1);
                // With a star, the prefix must match and at least one more character must follow.
                // For example, "error:HTTP 错误 (418): " alone fails, and anything after it passes.
                EXPECT_TRUE(got[i].startsWith(want) && got[i].size() > want.size()) << got[i].toStdString();
            } else {
                EXPECT_EQ(got[i], want) << row.status;
            }
        }
    }
    // Once every reply has finished, the service holds no reply.
    EXPECT_EQ(service.currentReply, nullptr);
}

TEST_F(AiServiceTest, BodyTable) {
    const QString notJson = "error:解析失败：返回的数据不是有效的 JSON 格式。";
    const std::vector<std::pair<std::string, QString>> rows = {
        {R"({"choices":[{"message":{"content":"答案 %1"}}]})", "response:答案 %1"},
        {R"({"choices":[]})", "error:解析失败：服务器返回的 choices 数组为空。"},
        {R"({"choices":[{"index":0}]})", "response:"},
        {R"([{"choices":[]}])", notJson},
        {"not json at all", notJson},
        {"", notJson},
        {R"({"error":{"message":"额度用完"}})", "error:业务错误: 额度用完"},
        {R"({"id":"x"})", "error:解析失败：返回的数据中没有 choices 或 error。"},
    };
    for (const auto& row : rows) {
        server.setChatReply({200, row.first, 0});
        EXPECT_EQ(ask(), QStringList{row.second}) << row.first;
    }
}

// Bodies of megabytes are read off the window's thread: the same outcomes, and a stop while one is read drops it.
TEST_F(AiServiceTest, LargeBodiesGiveTheSameOutcomesAndAStopWhileReadingEndsTheQuestion) {
    QString answer;
    // Builds about 1 MiB (QString size counts UTF-16 units, so 1 << 20 = 1048576) of lines holding
    // quotes, backslashes and an emoji that needs a surrogate pair.
    for (int i = 0; answer.size() < (1 << 20); ++i) answer += QStringLiteral("第 %1 行 \"引号\" \\ 😀\n").arg(i);
    // Backslashes are doubled first. Done after the quotes, the backslashes added before each
    // quote would be doubled too and the text would no longer match.
    const QString escaped = QString(answer).replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    const std::string body = (R"({"choices":[{"message":{"content":")" + escaped + R"("}}]})").toStdString();
    // A small error object followed by 1 MiB of spaces, which JSON allows after the value, so only
    // the reading work is large.
    const std::string padding(1 << 20, ' ');
    const std::vector<std::pair<std::string, QString>> rows = {
        {body, "response:" + answer},
        {body.substr(0, body.size() - 1), "error:解析失败：返回的数据不是有效的 JSON 格式。"},
        {R"({"error":{"message":"额度用完"}})" + padding, "error:业务错误: 额度用完"},
    };
    for (const auto& row : rows) {
        server.setChatReply({200, row.first, 0});
        const QStringList got = ask();
        ASSERT_EQ(got.size(), 1);
        // Compared with == so a failure prints only the first 80 characters rather than megabytes.
        EXPECT_TRUE(got[0] == row.second) << got[0].left(80).toStdString();
    }

    server.setChatReply({200, body, 0});
    Outcomes outcomes(service);
    service.sendRequest("k", "m", "q", false);
    // Runs after the service's own handler, which has started reading the body.
    QObject::connect(service.currentReply, &QNetworkReply::finished, &outcomes.guard, [this] { service.stopChat(); });
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    // The dropped reading has ended and anything it would report has been delivered.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(5000));
    // The stop's message must be the only outcome; the cut to 100 characters keeps a wrong
    // megabyte answer out of the report.
    EXPECT_EQ(outcomes.events.join('|').left(100).toStdString(), "error:对话已终止：请求被手动取消。");
}

TEST_F(AiServiceTest, ModelList) {
    server.setModelsReply(
        {200, R"({"data":[{"id":"Zeta"},{"id":""},{"name":"no id"},{"id":"alpha"},{"id":"Beta"}]})", 0});
    Outcomes outcomes(service);
    service.fetchModels();
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    EXPECT_EQ(outcomes.events, QStringList{"models:alpha,Beta,Zeta"});
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    // The model list is fetched without the key.
    EXPECT_EQ(request.headers.count("authorization"), 0u);
    EXPECT_EQ(request.headers.at("user-agent"), "QtAiClient/1.0");
    EXPECT_EQ(request.headers.at("accept"), "application/json");
    EXPECT_EQ(request.headers.at("x-title"), "Qt AI Assistant");
    EXPECT_EQ(service.currentReply, nullptr);

    const std::vector<std::pair<ScriptedReply, QString>> failures = {
        {{200, R"({"models":[]})", 0}, "error:解析模型列表失败：返回数据格式不正确"},
        {{200, "garbage", 0}, "error:解析模型列表失败：返回数据格式不正确"},
        {{500, R"({"error":{"message":"down"}})", 0}, "error:错误代码: 500 - down"},
        {{502, "plain words", 0}, "error:错误代码: 502 - plain words"},
    };
    for (const auto& row : failures) {
        server.setModelsReply(row.first);
        // The same Outcomes serves every row, so it is emptied before each fetch.
        outcomes.events.clear();
        service.fetchModels();
        ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
        EXPECT_EQ(outcomes.events, QStringList{row.second}) << row.first.body;
    }
}

// A body above the limit is stopped and reported; one at the limit still counts.
TEST_F(AiServiceTest, RepliesLargerThanTheLimitFail) {
    const std::string answer(3000, 'x');
    const std::string body = R"({"choices":[{"message":{"content":")" + answer + R"("}}]})";
    server.setChatReply({200, body, 0});
    // The limit equals the body's exact size, so a body at the limit still counts as an answer.
    service.setMaxReplyBytes(static_cast<qint64>(body.size()));
    EXPECT_EQ(ask(), QStringList{"response:" + QString::fromStdString(answer)});
    service.setMaxReplyBytes(2048);
    // 2048 bytes are reported as "2 KiB"; the roughly 3 KiB body is over it.
    EXPECT_EQ(ask(), QStringList{"error:回复过大：超过 2 KiB 的上限，已停止接收。"});
    // Large enough to arrive in parts: stopped while it comes.
    server.setChatReply({200, R"({"choices":[{"message":{"content":")" + std::string(1 << 20, 'y') + R"("}}]})", 0});
    EXPECT_EQ(ask(), QStringList{"error:回复过大：超过 2 KiB 的上限，已停止接收。"});
    EXPECT_EQ(service.currentReply, nullptr);

    // A model list of about 3 KiB is over the same 2 KiB limit.
    server.setModelsReply({200, R"({"data":[{"id":")" + answer + R"("}]})", 0});
    Outcomes outcomes(service);
    service.fetchModels();
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    EXPECT_EQ(outcomes.events, QStringList{"error:回复过大：超过 2 KiB 的上限，已停止接收。"});
}

TEST_F(AiServiceTest, ClosedPortReportsTheNetworkLayer) {
    service.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    const QStringList chat = ask();
    ASSERT_EQ(chat.size(), 1);
    // Anything past the fixed prefix counts as the network layer's own text.
    EXPECT_TRUE(chat[0].startsWith("error:网络层错误: ") && chat[0].size() > 14) << chat[0].toStdString();

    Outcomes outcomes(service);
    service.fetchModels();
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    // The model list reports status 0, since no HTTP answer came, followed by the network text.
    EXPECT_TRUE(outcomes.events[0].startsWith("error:错误代码: 0 - ") && outcomes.events[0].size() > 17)
        << outcomes.events[0].toStdString();
}

TEST_F(AiServiceTest, AbortDuringADelayedReply) {
    // The server holds this answer for 20 s, so the reply is still open when it is aborted.
    server.setChatReply({200, R"({"choices":[{"message":{"content":"late"}}]})", 20000});
    Outcomes outcomes(service);
    service.sendRequest("k", "m", "q", false);
    ASSERT_NE(service.currentReply, nullptr);
    // Waiting until the server has the request means the abort cuts an open transfer and not one
    // still being set up.
    ASSERT_TRUE(processEventsUntil([&] { return server.chatRequestCount() == 1; }));
    // An abort from outside the service gets the same message as a stop from the panel.
    service.currentReply->abort();
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    EXPECT_EQ(outcomes.events, QStringList{"error:对话已终止：请求被手动取消。"});
    EXPECT_EQ(service.currentReply, nullptr);
}

TEST_F(AiServiceTest, TransferTimeOut) {
    server.setChatReply({200, R"({"choices":[{"message":{"content":"late"}}]})", 20000});
    // 300 ms without bytes ends the transfer long before the 20 s hold is over.
    service.setTransferTimeout(300);
    EXPECT_EQ(ask(), QStringList{"error:网络超时：请检查您的代理设置或网络连接状况。"});
}

// Each finished reply is handled as itself: the older one does not clear the newer one's place.
TEST_F(AiServiceTest, OverlappingRepliesAreHandledSeparately) {
    // The first answer is held 1.5 s, so the second one, sent without delay, finishes first.
    server.setChatReply({200, R"({"choices":[{"message":{"content":"slow"}}]})", 1500});
    Outcomes outcomes(service);
    service.sendRequest("k", "m", "first", false);
    QNetworkReply* first = service.currentReply;
    ASSERT_TRUE(processEventsUntil([&] { return server.chatRequestCount() == 1; }));
    server.setChatReply({200, R"({"choices":[{"message":{"content":"fast"}}]})", 0});
    service.sendRequest("k", "m", "second", false);
    QNetworkReply* second = service.currentReply;
    ASSERT_NE(first, second);
    ASSERT_TRUE(processEventsUntil([&] { return outcomes.events.size() == 2; }));
    // Both come through, the fast one first; at the end no reply is left, though the older one
    // finished last.
    EXPECT_EQ(outcomes.events, (QStringList{"response:fast", "response:slow"}));
    EXPECT_EQ(service.currentReply, nullptr);
}

// Answers that never end are cut off with a clear error, and the connection is closed from this side, also when the
// time-out strikes while headers still arrive, and when bytes drip steadily past the request's deadline.
TEST(AiServiceHostile, AnswersThatNeverEndAreCutOffWithTheConnectionClosed) {
    using hostile::Answer;
    struct Case {
        const char* name;
        Answer answer;
        // Which route misbehaves and which call is made.
        bool chat;  // else the model list
        QString errorStart;
    };
    const Case cases[] = {
        {"endless headers", Answer::EndlessHeaders, true, "error:网络层错误: Response header larger than"},
        {"dripped headers", Answer::DripHeaders, true, "error:网络超时：请检查您的代理设置或网络连接状况。"},
        // Each byte comes well within the quiet time-out: only the whole request's deadline ends it.
        {"dripped body", Answer::DripBody, true, "error:网络超时：请检查您的代理设置或网络连接状况。"},
        {"model list, dripped body", Answer::DripBody, false, "error:错误代码: 200 - "},
        {"endless body", Answer::EndlessChunks, true, "error:回复过大：超过 4 MiB 的上限，已停止接收。"},
        {"model list, endless headers", Answer::EndlessHeaders, false, "error:错误代码: 0 - Response header larger"},
        {"model list, dripped headers", Answer::DripHeaders, false, "error:错误代码: 0 - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and service per case, so no connection or reply carries over.
        hostile::HostileServer server;
        server.misbehave(c.chat ? "/api/v1/chat/completions" : "/api/v1/models", c.answer);
        server.start();
        AiService service;
        service.setBaseUrl(q(server.base()));
        // 500 ms of silence is the quiet time-out; 2.5 s is the request's whole deadline.
        service.setTransferTimeout(500);
        service.setRequestDeadline(2500);
        Outcomes outcomes(service);
        if (c.chat) {
            service.sendRequest("k", "m", "q", false);
        } else {
            service.fetchModels();
        }
        ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
        ASSERT_EQ(outcomes.events.size(), 1);
        EXPECT_TRUE(outcomes.events[0].startsWith(c.errorStart)) << outcomes.events[0].toStdString();
        EXPECT_EQ(service.currentReply, nullptr);
        // The server sees the end only once the client has closed its side.
        ASSERT_TRUE(processEventsUntil([&] { return server.outcome().done; }, 10000));
        EXPECT_TRUE(server.outcome().clientClosed);
        // Under 32 MiB (33554432 bytes) sent shows the client stopped long before an endless
        // answer ran far.
        EXPECT_LT(server.outcome().bytesSent, std::uint64_t(32) << 20);
    }
}

// TLS is verified: a certificate the system does not trust fails as a network error; once trusted, it works.
TEST(AiServiceTls, CertificateIsVerified) {
    testsupport::TempDir dir;
    std::string cert, key;
    ASSERT_TRUE(makeLoopbackCertificate(dir.str(), cert, key));
    ChatServer server(cert, key);
    // Kept so the global default can be put back after the trusted request.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    AiService service;
    service.setBaseUrl(q(server.baseUrl()));
    Outcomes outcomes(service);
    service.sendRequest("k", "m", "q", false);
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.events.isEmpty(); }));
    ASSERT_EQ(outcomes.events.size(), 1);
    // The certificate is unknown to the system store, so the handshake fails as a network-layer
    // error.
    EXPECT_TRUE(outcomes.events[0].startsWith("error:网络层错误: ")) << outcomes.events[0].toStdString();

    QSslConfiguration trusting = original;
    QList<QSslCertificate> authorities = trusting.caCertificates();
    // Adds the test's own certificate to the trusted authorities of the default configuration.
    authorities += QSslCertificate::fromPath(QString::fromStdString(cert));
    trusting.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(trusting);
    AiService trusted;  // a new client: connections of the first may be kept
    trusted.setBaseUrl(q(server.baseUrl()));
    Outcomes trustedOutcomes(trusted);
    trusted.sendRequest("k", "m", "q", false);
    ASSERT_TRUE(processEventsUntil([&] { return !trustedOutcomes.events.isEmpty(); }));
    // Restored before the check, so later tests see the system's usual trust.
    QSslConfiguration::setDefaultConfiguration(original);
    EXPECT_EQ(trustedOutcomes.events, QStringList{"response:ok"}) << trustedOutcomes.events.join('|').toStdString();
}

}  // namespace
