// The stored API key: round trip, reset after a rejected key, the owner-only fallback file, and that the key shows
// up nowhere it should not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTextBrowser>

#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/ai/api_key_store.h"
#include "tests/ide/ai/ai_test_util.h"
#include "tests/ide/ai/chat_server.h"

using namespace aitest;

namespace {

// Collects the text of every Qt log message while captureMessage is the installed handler.
// RejectedKeyIsClearedAndNeverLeaks clears it first and checks each line for the key at the end.
QStringList capturedLog;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    capturedLog << text;
}

// Each test here starts and ends with no fallback key file. The AI base URL setting points at this
// fixture's own ChatServer.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless: no session bus, so the fallback file is what runs.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Removing the file first stops a key left by an earlier test from filling a new panel's
        // key field.
        QFile::remove(ApiKeyStore::fallbackFilePath());
        QSettings().setValue(QLatin1String(kAiBaseUrlSetting), q(server.baseUrl()));
    }
    void TearDown() override {
        QFile::remove(ApiKeyStore::fallbackFilePath());
        QSettings().remove(QLatin1String(kAiBaseUrlSetting));
    }
    ChatServer server;
};

// With the session bus unset, availability must come back false, and the key must still round-trip
// through the fallback file. The 2000 ms bound fails the test if detection, save and load together
// take that long.
TEST_F(KeyStoreTest, NoSecretServiceIsDetectedAtOnce) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ApiKeyStore::secretServiceAvailable());
    ApiKeyStore::save(QStringLiteral("k"));
    EXPECT_EQ(ApiKeyStore::load(), QStringLiteral("k"));
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(KeyStoreTest, ScrambleRoundTrip) {
    // Covers an empty key, an ASCII key, and a key with CJK and Cyrillic letters plus a character
    // outside the BMP, which QString holds as a surrogate pair.
    for (const QString& key : {QString(), QStringLiteral("sk-or-v1-abc"), QStringLiteral("密钥-ключ-🔑")}) {
        const QString stored = ApiKeyStore::scramble(key);
        EXPECT_EQ(ApiKeyStore::unscramble(stored), key);
        if (!key.isEmpty()) {
            EXPECT_FALSE(stored.contains(key));
        }
        // Decoding and re-encoding gives back the same bytes only for canonical standard Base64. A
        // URL-safe alphabet or dropped padding would differ here.
        EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()).toBase64(), stored.toLatin1());  // standard Base64
    }
    AiChatWidget panel;
    EXPECT_EQ(panel.decrypt(panel.encryptDecrypt(QStringLiteral("å"))), QStringLiteral("å"));
}

// The two panels in turn stand for two program starts. The first stores the key when editing
// finishes and is destroyed at the closing brace, before the file mode is read.
TEST_F(KeyStoreTest, KeyFieldRoundTripAndFileMode) {
    {
        AiChatWidget panel;
        EXPECT_TRUE(panel.apiKeyEdit->text().isEmpty());
        panel.apiKeyEdit->setText(QStringLiteral("  sk-中文-key  "));
        panel.onApiKeyEditingFinished();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ApiKeyStore::fallbackFilePath()).constData(), &info), 0);
    // Only the owner's read and write bits may be set; group and others get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        AiChatWidget panel;  // the next start reads it back, trimmed
        EXPECT_EQ(panel.apiKeyEdit->text(), QStringLiteral("sk-中文-key"));
        EXPECT_EQ(panel.getActiveKey(), QStringLiteral("sk-中文-key"));
        // An all-space entry counts as empty. It clears the field and the stored key, so the third
        // panel starts empty and the file's API/UserKey reads back as an empty string.
        panel.apiKeyEdit->setText(QStringLiteral("   "));
        panel.onApiKeyEditingFinished();
        EXPECT_TRUE(panel.apiKeyEdit->text().isEmpty());
    }
    AiChatWidget panel;
    EXPECT_TRUE(panel.apiKeyEdit->text().isEmpty());
    EXPECT_EQ(QSettings(ApiKeyStore::fallbackFilePath(), QSettings::IniFormat).value("API/UserKey").toString(),
              QString());
}

// A rejected key is cleared from the store and the field; the key never reaches a log line, the view, the
// placeholder or any file in clear.
TEST_F(KeyStoreTest, RejectedKeyIsClearedAndNeverLeaks) {
    // The ASCII marker lets the file scan also look for a part of the key, not only its whole
    // UTF-8 form.
    const QString key = QStringLiteral("sk-or-LEAKCHECK-秘密-0042");
    capturedLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    server.setChatReply({401, R"({"error":{"message":"bad key"}})", 0});
    // The failing models reply puts a line in the view that the test can wait on. This way startup
    // has finished before the key is entered.
    server.setModelsReply({500, R"({"error":{"message":"models down"}})", 0});
    {
        AiChatWidget panel;
        panel.show();
        ASSERT_TRUE(processEventsUntil([&] { return panel.chatView->toPlainText().contains("models down"); }));
        panel.apiKeyEdit->setText(key);
        panel.onApiKeyEditingFinished();
        // The key is really stored before the rejection, so the empty load after the 401 proves it
        // was removed.
        EXPECT_EQ(ApiKeyStore::load(), key);
        EXPECT_FALSE(panel.apiKeyEdit->placeholderText().contains(key));
        panel.inputEdit->setPlainText(QStringLiteral("hello"));
        panel.onSendClicked();
        ASSERT_TRUE(processEventsUntil([&] { return !panel.isWaiting; }));

        EXPECT_TRUE(panel.chatView->toPlainText().contains(QStringLiteral("身份验证失败 (401)")));
        EXPECT_TRUE(panel.apiKeyEdit->text().isEmpty());
        EXPECT_TRUE(ApiKeyStore::load().isEmpty());
        EXPECT_FALSE(panel.chatView->toHtml().contains(key));
        EXPECT_FALSE(panel.apiKeyEdit->placeholderText().contains(key));
    }
    qInstallMessageHandler(previous);
    // The key did go out in the request header, so its absence everywhere else is not because it
    // was never used.
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer " + key.toStdString());
    for (const QString& line : capturedLog) EXPECT_FALSE(line.contains(key)) << line.toStdString();

    // No file below HOME holds the key in clear, including one the panel wrote while the key was stored.
    AiChatWidget writer;
    // A second panel stores the key again, and QSettings is synced so that anything written while
    // the key is stored is on disk for the scan.
    writer.apiKeyEdit->setText(key);
    writer.onApiKeyEditingFinished();
    QSettings().sync();
    int files = 0;
    QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        ++files;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(key.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray("LEAKCHECK"))) << file.fileName().toStdString();
    }
    // At least one file must have been read, so the scan cannot pass by finding nothing.
    EXPECT_GT(files, 0);
}

}  // namespace
