#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

// Checks the updater makes before it trusts a manifest, a download or a local package.
namespace updatechecks {

// True when `candidate` is a newer dotted version than `current`.
bool compareVersions(const QString& current, const QString& candidate);

// A package may come from any host, but only over HTTPS and without credentials in its address.
bool isAllowedDownloadUrl(const QUrl& url);

// Lower-case hexadecimal MD5 of the file; empty when it cannot be read.
QString fileMd5(const QString& path);

// The application version the build was made with.
QString buildVersion();

}  // namespace updatechecks
