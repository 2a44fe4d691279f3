#include "ide/shell/help.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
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

QString openHelpDocument(const QString& folder) {
    const QString path = folder + QStringLiteral("/help.pdf");
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << QStringLiteral("Help file does not exist:") << path;
        return QStringLiteral("错误：找不到帮助文档：") + QDir::toNativeSeparators(path);
    }
    qDebug().noquote() << QStringLiteral("Opening help file:") << path;
    if (openUrl(QUrl::fromLocalFile(path))) return QString();
    return QStringLiteral("错误：没有可以打开帮助文档的程序：") + QDir::toNativeSeparators(path);
}

QString aboutText(const QString& version, const QDate& today) {
    const QString year = QLocale(QLocale::Chinese, QLocale::China).toString(today, QStringLiteral("yyyy"));
    return QStringLiteral("Plarnix 游戏引擎\n版本：%1\n\nCopyright © %2 Plarnix 工作室\n保留所有权利。\n%3")
        .arg(version.isEmpty() ? QStringLiteral("1.0.0.0") : version, year, QLatin1String(kSite));
}

}  // namespace help
