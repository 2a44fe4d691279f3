/*
 * Holds the updater's checks. Versions are ordered through QVersionNumber, and download addresses
 * must be HTTPS with a host and no user info. A file's MD5 is streamed from disk, and the version
 * string comes from the build.
 */
#include "ide/update/update_checks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QVersionNumber>

namespace updatechecks {

bool compareVersions(const QString& current, const QString& candidate) {
    // QVersionNumber never throws; text that holds no number at all falls back to a plain text order.
    const QVersionNumber currentNumber = QVersionNumber::fromString(current);
    const QVersionNumber candidateNumber = QVersionNumber::fromString(candidate);
    if (currentNumber.isNull() || candidateNumber.isNull()) {
        qWarning("Failed to parse version numbers, using string comparison");
        return current < candidate;
    }
    // Segments are compared as numbers, so "1.10" is newer than "1.9", although as text it sorts
    // before it.
    return QVersionNumber::compare(candidateNumber, currentNumber) > 0;
}

bool isAllowedDownloadUrl(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

QString fileMd5(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the whole device. A read error gives an empty result, the same as a file that
    // cannot be opened.
    if (!hash.addData(&file)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString buildVersion() {
    return QStringLiteral(TRENVIO_VERSION);
}

}  // namespace updatechecks
