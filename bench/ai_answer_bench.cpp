// Prints, for an answer of the assistant of about 3.5 MB (under the service's 4 MiB cap), as the panel shows it: the
// longest time the window's thread is held between two turns of its event loop, the time until the whole answer is
// shown, and the growth of the process's resident memory against the answer's size.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench/bench_size.h"
#include "ide/ai/AiChatWidget.h"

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int bytes = benchSize(3500000, 300000);
    const QString answer = answerOf(bytes);
    const qint64 size = answer.toUtf8().size();
    if (size < bytes || size > 4 * 1024 * 1024) {
        std::fprintf(stderr, "the answer is %lld bytes, not %d to 4 MiB\n", static_cast<long long>(size), bytes);
        return 1;
    }

    AiChatWidget panel;
    panel.resize(350, 900);
    panel.show();
    for (int i = 0; i < 20; ++i) app.processEvents();
    QTextDocument* doc = panel.chatView->document();
    const double before = residentMiB();

    QElapsedTimer clock, gap;
    qint64 longest = 0;
    int turns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
        ++turns;
        if (doc->characterCount() > answer.size()) app.quit();
    });
    clock.start();
    gap.start();
    tick.start();
    panel.appendMessage(QStringLiteral("AI"), answer);
    longest = std::max(longest, gap.restart());
    QTimer::singleShot(120000, &app, [&] { app.exit(1); });
    if (app.exec() != 0 || doc->characterCount() <= answer.size()) {
        std::fprintf(stderr, "the answer was not shown whole within 2 minutes\n");
        return 1;
    }
    const qint64 shown = clock.elapsed();
    const double after = residentMiB();
    std::printf(
        "answer of %s bytes, sliced: longest hold of the window's thread %lld ms over %d turns, shown whole "
        "in %lld ms\n",
        benchCount(size).c_str(), static_cast<long long>(longest), turns, static_cast<long long>(shown));
    std::printf("resident memory %.0f -> %.0f MiB: growth %.1f times the answer's size\n", before, after,
                (after - before) * 1024 * 1024 / double(size));

    return 0;
}
