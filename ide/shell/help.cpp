#include "ide/shell/help.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace help {

namespace {
const char* const kSite = "https://www.plarnix.com";
}  // namespace

bool openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) return true;
    qDebug().noquote() << QStringLiteral("No application to open:") << url.toString();
    return false;
}

bool openWebPage(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && openUrl(parsed);
}

QString marketUrl() {
    return QLatin1String(kSite) + QStringLiteral("/plarnix/index.html#/Market");
}

QString apiUrl() {
    return QLatin1String(kSite) + QStringLiteral("/plarnix/api/index.html");
}

void openHelpDocument(const QString& folder, QObject* context, const std::function<void(const QString&)>& report) {
    const QString path = folder + QStringLiteral("/help.pdf");
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << QStringLiteral("Help file does not exist:") << path;
        report(QStringLiteral("错误：找不到帮助文档：") + QDir::toNativeSeparators(path));
        return;
    }
    qDebug().noquote() << QStringLiteral("Opening help file:") << path;
    const QString noViewer = QStringLiteral("错误：没有程序打开帮助文档（找不到 PDF 阅读器）。帮助文档在：") +
                             QDir::toNativeSeparators(path);
    // Qt's openUrl only tells whether xdg-open started; xdg-open itself ends with an error when no program can open
    // the file, so it is run here and its end is watched.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!openUrl(QUrl::fromLocalFile(path))) report(noViewer);
        return;
    }
    auto* process = new QProcess();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), context,
                     [report, noViewer](int code, QProcess::ExitStatus status) {
                         if (code != 0 || status != QProcess::NormalExit) report(noViewer);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context, [report, noViewer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) report(noViewer);
    });
    // Not owned by the window: a viewer that xdg-open waits for outlives the IDE.
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    process->start(opener, {path});
}

QString aboutText(const QString& version, const QDate& today) {
    const QString year = QLocale(QLocale::Chinese, QLocale::China).toString(today, QStringLiteral("yyyy"));
    return QStringLiteral("Plarnix 游戏引擎\n版本：%1\n\nCopyright © %2 Plarnix 工作室\n保留所有权利。\n%3")
        .arg(version.isEmpty() ? QStringLiteral("1.0.0.0") : version, year, QLatin1String(kSite));
}

}  // namespace help
