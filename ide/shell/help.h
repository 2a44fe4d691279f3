#pragma once
#include <QDate>
#include <QString>
#include <QUrl>

// The maker's web pages, the help document and the about text.
namespace help {

// Hands a URL (parsed tolerantly) to the desktop; false when it is invalid or nothing could open it, which is written
// as one diagnostic line.
bool openWebPage(const QString& url);

// Hands a URL to the desktop; when nothing can open it, one diagnostic line.
bool openUrl(const QUrl& url);

QString marketUrl();
QString apiUrl();

// Opens "help.pdf" in folder with the desktop's handler. Returns an empty text when it was handed over, else the
// error line for the output panel (no such file, or nothing to open it with).
QString openHelpDocument(const QString& folder);

// The about box's text for an application version (empty gives "1.0.0.0") and a day.
QString aboutText(const QString& version, const QDate& today);

}  // namespace help
