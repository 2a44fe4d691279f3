#pragma once
#include <QDate>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

// The maker's web pages, the help document and the about text.
namespace help {

// Hands a URL (parsed tolerantly) to the desktop; false when it is invalid or nothing could open it, which is written
// as one diagnostic line.
bool openWebPage(const QString& url);

// Hands a URL to the desktop; when nothing can open it, one diagnostic line.
bool openUrl(const QUrl& url);

QString marketUrl();
QString apiUrl();

// Opens "help.pdf" in folder with the desktop's program for it. When the file is missing, or no program opened it
// (known once the opener has ended, while `context` lives), `report` gets the error line for the output panel, which
// names where the file is.
void openHelpDocument(const QString& folder, QObject* context, const std::function<void(const QString&)>& report);

// The about box's text for an application version (empty gives "1.0.0.0") and a day.
QString aboutText(const QString& version, const QDate& today);

}  // namespace help
