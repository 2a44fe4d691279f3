#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// Checks the updater makes before it trusts a manifest, a download or a local package.
namespace updatechecks {

// True when `candidate` is a newer dotted version than `current`.
bool compareVersions(const QString& current, const QString& candidate);

// A package may only come over HTTPS from the host (and port) that served the manifest.
bool isAllowedDownloadUrl(const QUrl& url, const QUrl& manifestUrl);

// True for 32 hexadecimal digits.
bool isMd5Text(const QString& text);

// Lower-case hexadecimal MD5 of the file; empty when it cannot be read.
QString fileMd5(const QString& path);

// The application version the build was made with.
QString buildVersion();

}  // namespace updatechecks
