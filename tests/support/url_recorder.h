#pragma once
// Receives the URLs handed to the desktop: QDesktopServices::setUrlHandler(scheme, &recorder, "open").
#include <QList>
#include <QObject>
#include <QUrl>

namespace testsupport {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace testsupport
