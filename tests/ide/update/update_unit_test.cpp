// The updater's pure pieces: the console progress line, version order and the download-address rule.
#include <gtest/gtest.h>

#include <QUrl>

#include "ide/update/progress_line.h"
#include "ide/update/update_checks.h"

namespace {

// The bar is 30 cells wide, and the rounded-down percentage sets how many `=` it has. 25% gives 7
// `=` then `>` (7.5 rounded down); 75% gives 22; 100% fills all 30 with no `>`. A total of 0 or
// less gives an empty line.
TEST(UpdateProgressLine, DownloadLineTable) {
    // qint64 throughout, because 2048 MiB is 2147483648 bytes, one more than a 32-bit int holds.
    const qint64 MiB = 1048576;
    struct Case {
        qint64 received, total;
        const char* line;
    };
    const Case cases[] = {
        {10 * MiB / 4, 10 * MiB, "\rDownloading: [=======>                      ]  25%  (  2.50MB /  10.00MB)"},
        {0, 3 * MiB, "\rDownloading: [>                             ]   0%  (  0.00MB /   3.00MB)"},
        {10 * MiB, 10 * MiB, "\rDownloading: [==============================] 100%  ( 10.00MB /  10.00MB)"},
        {999, 1000, "\rDownloading: [=============================>]  99%  (  0.00MB /   0.00MB)"},
        {1536 * MiB, 2048 * MiB, "\rDownloading: [======================>       ]  75%  (1536.00MB / 2048.00MB)"},
        // More than announced never draws past the bar.
        {12 * MiB, 10 * MiB, "\rDownloading: [==============================] 100%  ( 10.00MB /  10.00MB)"},
        {5, 0, ""},
        {5, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
        EXPECT_EQ(progressline::downloadLine(c.received, c.total).toStdString(), c.line);
    }
}

TEST(UpdateProgressLine, SpinnerTurnsSlashHyphenBackslashBar) {
    // Four characters in turn, so tick 4 is back at `/`.
    const char* expected[] = {"/", "-", "\\", "|", "/"};
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(progressline::spinnerLine(tick).toStdString(),
                  std::string("\rUnzipping environment package... [ ") + expected[tick] + " ] waiting...");
}

// Versions are compared part by part as numbers, so 1.10.0 is newer than 1.9.0. Missing trailing
// parts count as zero, so 1.1.6 equals 1.1.6.0. Only a strictly newer candidate gives true, and
// letters-only strings still yield an order.
TEST(UpdateChecks, VersionComparisonTable) {
    struct Case {
        const char* current;
        const char* candidate;
        bool newer;
    };
    const Case cases[] = {
        {"1.1.6.0", "1.1.6.0", false}, {"1.1.6.0", "1.1.6", false},  {"1.1.6.0", "1.1.7", true},
        {"1.1.6.0", "1.1.5.9", false}, {"1.9.0", "1.10.0", true},    {"1.10.0", "1.9.9", false},
        {"1.0.0.0", "2", true},        {"1.1.6.0", "1.1.6.1", true}, {"abc", "abd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " -> " + c.candidate);
        EXPECT_EQ(updatechecks::compareVersions(QString::fromLatin1(c.current), QString::fromLatin1(c.candidate)),
                  c.newer);
    }
}

// Only https is accepted, on any host and port. A user name in the address, any other scheme, a
// relative path or an empty address is refused.
TEST(UpdateChecks, DownloadsOnlyOverHttpsFromAnyHost) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://update.example.com/pkg/example.zip", true},
        {"https://cdn.example.net:8443/pkg/a.zip", true},
        {"https://127.0.0.2:4431/a.zip", true},
        {"http://update.example.com/pkg/example.zip", false},
        {"https://user@update.example.com/pkg/example.zip", false},
        {"ftp://update.example.com/pkg/example.zip", false},
        {"/pkg/example.zip", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(updatechecks::isAllowedDownloadUrl(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

}  // namespace
