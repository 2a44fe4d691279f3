#pragma once
// The settings file "./config.ini" in the working folder. The working folder may be a folder others can write to, so
// the file is read and written only when it is a plain file of this user's, opened without following a link, and it
// is written by replacing it from the folder's handle with a new file made beside it. A file that is anything else is
// left alone: one line on standard error says so, and the defaults apply.
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace workingsettings {

// The value of `key` ("group/name"), or defaultValue when the file has none, is missing or is refused.
QVariant value(const QString& key, const QVariant& defaultValue = QVariant());

// Sets each key to its value and writes the file (made when missing). False when the file was refused or could not
// be written; it is then as it was.
bool setValues(const QVariantMap& values);

}  // namespace workingsettings
