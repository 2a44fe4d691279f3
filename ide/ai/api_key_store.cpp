/*
 * Keeps the AI key in the desktop secret store when one is registered on the session bus, and
 * otherwise in an owner-only INI file holding the scrambled key. Both load and save check
 * secretServiceAvailable first and run keychain jobs synchronously through runJob, which spins a
 * local event loop bounded by a timeout. A keychain job that fails or times out drops through to
 * the file. After a successful keychain save, any existing file gets an empty value, so the key is
 * held in one place only.
 */
#include "ide/ai/api_key_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <qt5keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

const char kOrganisation[] = "Zorvan";
const char kApplication[] = "Trenvio_AIKey";
const char kSettingName[] = "API/UserKey";
const char kScrambleByte = 0x5A;
// A keychain job that has not answered by then counts as no secret store.
const int kKeychainTimeoutMs = 3000;

// Flips each byte of a by-value copy; applying it twice restores the input, so scramble and
// unscramble share it.
QByteArray xorBytes(QByteArray bytes) {
    for (char& c : bytes) c = static_cast<char>(c ^ kScrambleByte);
    return bytes;
}

// Runs a keychain job to its end and hands the finished job to `done`; false when it failed or did not finish in
// time. A missing entry counts as success.
bool runJob(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& done = {}) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(false);
    job->start();
    // The job may already have finished inside start(), so the loop runs only if it has not;
    // either finished or the timer ends the loop, and the flag tells which.
    if (!finished) loop.exec();
    if (!finished) {
        job->setAutoDelete(true);  // it deletes itself when it finally ends
        return false;
    }
    // EntryNotFound counts as success, so a read of an absent entry yields an empty key without
    // consulting the file, and deleting an absent entry still leads to the file being cleared.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (ok && done) done(job);
    delete job;
    return ok;
}

// Makes sure the file exists with owner-only access before anything is written into it.
void prepareOwnerOnlyFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT with mode 0600 creates the file owner-only before it has content; fchmod also
    // narrows an existing file. A failed open is ignored.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

QString readFallback() {
    const QString path = ApiKeyStore::fallbackFilePath();
    if (!QFileInfo::exists(path)) return QString();
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(QLatin1String(kSettingName), QString()).toString();
}

void writeFallback(const QString& stored) {
    const QString path = ApiKeyStore::fallbackFilePath();
    prepareOwnerOnlyFile(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QLatin1String(kSettingName), stored);
        // Flushed inside the block, before the permissions are set again below.
        settings.sync();
    }
    // The settings writer replaces the file; keep it owner-only whatever it did.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QString ApiKeyStore::scramble(const QString& key) {
    return QString::fromLatin1(xorBytes(key.toUtf8()).toBase64());
}

QString ApiKeyStore::unscramble(const QString& stored) {
    QByteArray bytes = xorBytes(QByteArray::fromBase64(stored.toUtf8()));
    // Everything from the first zero byte on is dropped; an empty stored string yields an empty
    // key.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool ApiKeyStore::secretServiceAvailable() {
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    // With no bus address and no bus socket in the runtime folder, D-Bus is never contacted.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo::exists(runtimeBus)))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // Any one of these names being registered is enough.
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
        if (bus.interface()->isServiceRegistered(QLatin1String(name)).value()) return true;
    return false;
}

QString ApiKeyStore::fallbackFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kOrganisation) + QLatin1Char('/') + QLatin1String(kApplication) + QStringLiteral(".conf");
}

QString ApiKeyStore::load() {
    if (secretServiceAvailable()) {
        auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kApplication));
        job->setKey(QLatin1String(kSettingName));
        job->setInsecureFallback(false);
        QString value;
        if (runJob(job, [&value](QKeychain::Job* done) {
                if (done->error() == QKeychain::NoError)
                    value = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
            }))
            return value;
    }
    const QString stored = readFallback();
    // An empty stored value means no key, including the value left after a keychain save.
    return stored.isEmpty() ? QString() : unscramble(stored);
}

void ApiKeyStore::save(const QString& key) {
    if (secretServiceAvailable()) {
        QKeychain::Job* job = nullptr;
        // An empty key removes the keychain entry instead of storing an empty secret.
        if (key.isEmpty()) {
            job = new QKeychain::DeletePasswordJob(QLatin1String(kApplication));
        } else {
            auto* write = new QKeychain::WritePasswordJob(QLatin1String(kApplication));
            write->setTextData(key);
            job = write;
        }
        job->setKey(QLatin1String(kSettingName));
        job->setInsecureFallback(false);
        if (runJob(job)) {
            // The secret store holds it now; no copy stays in the file.
            if (QFileInfo::exists(fallbackFilePath())) writeFallback(QString());
            return;
        }
    }
    // Reached without a secret store or after a failed or timed-out job; an empty key writes an
    // empty value and keeps the file.
    writeFallback(key.isEmpty() ? QString() : scramble(key));
}
