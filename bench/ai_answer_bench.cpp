// Prints, for an answer of the assistant of about 3.5 MB (under the service's 4 MiB cap), as the panel shows it: the
// longest and the median time the window's thread is held between two turns of its event loop, the time until the
// whole answer is shown, and the growth of the process's resident memory against the answer's size. Two ways in:
// the answer handed to the panel, and the answer asked for with the panel's send and served from 127.0.0.1 (the
// reply read and parsed too).
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/platform/ide_platform.h"
#ifdef AI_BENCH_SERVER
#include "tests/ide/ai/chat_server.h"
#endif

namespace {

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QString answerOf(int bytes) {
    QString answer;
    for (int i = 0; answer.toUtf8().size() < bytes; ++i) {
        QString block;
        for (int k = 0; k < 1000; ++k, ++i)
            block += QStringLiteral("第 %1 行：var x%1 = call(%1); // 说明 & <b>\n").arg(i);
        answer += block;
        if (i % 20000 < 1000) answer += QStringLiteral("```js\nfunction f() { return 1; }\n```\n");
    }
    return answer;
}

struct Turns {
    std::vector<qint64> gaps;     // microseconds, every turn
    std::vector<qint64> filling;  // the turns that added to the view
    qint64 shownMs = 0;
    double before = 0, after = 0;
};

// Counts the window thread's turns from `start` until the view holds the whole answer, with a timer that fires on
// every turn of the event loop.
bool timeTurns(QApplication& app, QTextDocument* doc, int whole, const std::function<void()>& start, Turns& out) {
    out.before = residentMiB();
    QElapsedTimer clock, gap;
    QTimer tick;
    tick.setInterval(0);
    int count = doc->characterCount();
    auto turn = [&] {
        const qint64 spent = gap.nsecsElapsed() / 1000;
        gap.restart();
        out.gaps.push_back(spent);
        if (doc->characterCount() != count) out.filling.push_back(spent);
        count = doc->characterCount();
    };
    QObject::connect(&tick, &QTimer::timeout, [&] {
        turn();
        if (count > whole) app.quit();
    });
    clock.start();
    gap.start();
    tick.start();
    start();
    turn();
    QTimer::singleShot(120000, &app, [&] { app.exit(1); });
    const bool shown = app.exec() == 0 && doc->characterCount() > whole;
    tick.stop();
    out.shownMs = clock.elapsed();
    out.after = residentMiB();
    return shown;
}

// The view holds the answer's lines whole and in order.
bool holdsAnswer(const QTextDocument* doc, const QString& answer) {
    const QString text = doc->toPlainText();
    const QString first = answer.left(200);
    const int at = text.lastIndexOf(first);
    return at >= 0 && text.midRef(at, answer.trimmed().size()) == answer.trimmed();
}

void print(const char* way, qint64 size, const Turns& t) {
    const double longest = t.gaps.empty() ? 0 : *std::max_element(t.gaps.begin(), t.gaps.end()) / 1000.0;
    std::vector<qint64> filling = t.filling;
    std::sort(filling.begin(), filling.end());
    const double median = filling.empty() ? 0 : filling[filling.size() / 2] / 1000.0;
    std::printf(
        "%s, answer of %s bytes: longest hold of the window's thread %.1f ms over %zu turns; median of the %zu "
        "turns that filled the view %.2f ms; shown whole in %lld ms\n",
        way, benchCount(size).c_str(), longest, t.gaps.size(), filling.size(), median,
        static_cast<long long>(t.shownMs));
    std::printf("%s: resident memory %.0f -> %.0f MiB: growth %.1f times the answer's size\n", way, t.before, t.after,
                (t.after - t.before) * 1024 * 1024 / double(size));
}

}  // namespace

int main(int argc, char** argv) {
    // Each way in a process of its own: the second would find the first one's memory freed and ready.
    const bool served = argc > 1 && std::strcmp(argv[1], "--served") == 0;
    if (argc == 1 || std::strcmp(argv[1], "--handed") != 0) {
        if (!served) {
            const std::string self = "\"" + std::string(argv[0]) + "\"";
            if (std::system((self + " --handed").c_str()) != 0) return 1;
#ifdef AI_BENCH_SERVER
            return std::system((self + " --served").c_str()) != 0 ? 1 : 0;
#else
            return 0;
#endif
        }
    }
    ideplatform::mapLargeBlocks();  // as Trenvio starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The service's address goes into the settings: a folder of the bench's own.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const int bytes = benchSize(3500000, 300000);
    const QString answer = answerOf(bytes);
    const qint64 size = answer.toUtf8().size();
    if (size < bytes || size > 4 * 1024 * 1024) {
        std::fprintf(stderr, "the answer is %lld bytes, not %d to 4 MiB\n", static_cast<long long>(size), bytes);
        return 1;
    }

    if (!served) {
        AiChatWidget panel;
        panel.resize(350, 900);
        panel.show();
        for (int i = 0; i < 20; ++i) app.processEvents();
        QTextDocument* doc = panel.chatView->document();
        Turns turns;
        if (!timeTurns(
                app, doc, answer.size(), [&] { panel.appendMessage(QStringLiteral("AI"), answer); }, turns) ||
            !holdsAnswer(doc, answer)) {
            std::fprintf(stderr, "the answer was not shown whole within 2 minutes\n");
            return 1;
        }
        print("handed to the panel", size, turns);
    }

#ifdef AI_BENCH_SERVER
    if (served) {
        QJsonObject message{{"role", "assistant"}, {"content", answer}};
        QJsonObject choice{{"message", message}};
        const QByteArray body =
            QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
        if (body.size() > 4 * 1024 * 1024) {
            std::fprintf(stderr, "the reply is %d bytes, over the 4 MiB cap\n", body.size());
            return 1;
        }
        aitest::ChatServer server;
        server.setModelsReply({200, R"({"data":[{"id":"a/model"}]})", 0});
        server.setChatReply({200, body.toStdString(), 0});
        QSettings().setValue(QLatin1String(kAiBaseUrlSetting), QString::fromStdString(server.baseUrl()));
        AiChatWidget panel;
        panel.resize(350, 900);
        panel.show();
        panel.apiKeyEdit->setText(QStringLiteral("bench-key"));
        for (int i = 0; i < 20; ++i) app.processEvents();
        panel.inputEdit->setPlainText(QStringLiteral("写一个很长的例子"));
        QTextDocument* doc = panel.chatView->document();
        Turns turns;
        if (!timeTurns(
                app, doc, answer.size(), [&] { panel.onSendClicked(); }, turns) ||
            !holdsAnswer(doc, answer)) {
            std::fprintf(stderr, "the served answer was not shown whole within 2 minutes\n");
            return 1;
        }
        print("served from 127.0.0.1", size, turns);

        // A second answer below the first: the view holds both, the memory should grow by about as much again.
        panel.inputEdit->setPlainText(QStringLiteral("再写一个"));
        Turns again;
        if (!timeTurns(
                app, doc, 2 * answer.size(), [&] { panel.onSendClicked(); }, again) ||
            !holdsAnswer(doc, answer)) {
            std::fprintf(stderr, "the second served answer was not shown whole within 2 minutes\n");
            return 1;
        }
        const double longest = *std::max_element(again.gaps.begin(), again.gaps.end()) / 1000.0;
        std::printf(
            "served from 127.0.0.1, a second answer: longest hold %.1f ms; resident memory %.0f -> %.0f MiB: growth "
            "%.1f times the size of the two answers\n",
            longest, turns.before, again.after, (again.after - turns.before) * 1024 * 1024 / double(2 * size));
    }
#endif
    return 0;
}
