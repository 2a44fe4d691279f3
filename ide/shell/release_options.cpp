/*
 * Builds an AndroidReleaseConfig from a batch job's Android options, taking defaults from the
 * project name. checkAndroidOptions refuses an empty or badly formed app name. A malformed package
 * name is instead repaired through repairPackageName, which cleans each dot-separated segment.
 * Both checks require the pattern to cover the whole text.
 */
#include "ide/shell/release_options.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Lower-cases the segment and keeps only a-z, 0-9 and "_". For example, "2Fast" becomes "2fast"
// and then "pkg2fast", because a segment may not start with a digit; "-" alone becomes the
// replacement.
QString cleanSegment(const QString& segment, const QString& replacement) {
    QString cleaned = segment.toLower();
    cleaned.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    if (cleaned.isEmpty()) return replacement;
    if (cleaned.at(0).isDigit() || cleaned.at(0) == QLatin1Char('_')) cleaned.prepend(QStringLiteral("pkg"));
    return cleaned;
}

// The text as the debug stream shows a string value.
QString quoted(const QString& text) {
    QString out;
    QDebug(&out) << text;
    return out.trimmed();
}

bool matchesWhole(const QString& pattern, const QString& text) {
    // anchoredPattern makes a partial match fail. The Unicode option lets \s in the app-name rule
    // match Unicode spaces.
    const QRegularExpression rule(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::UseUnicodePropertiesOption);
    return rule.match(text).hasMatch();
}

}  // namespace

QString projectSafeName(const QString& proName) {
    QString safe = proName.toLower();
    safe.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    return safe.isEmpty() ? QStringLiteral("mygame") : safe;
}

QString repairPackageName(const QString& packageName) {
    QString prefix = QStringLiteral("com.mycompany");
    QString last = packageName;
    const int dot = packageName.lastIndexOf(QLatin1Char('.'));
    // With no dot, or a dot at the very end, the whole name becomes the last segment under
    // com.mycompany. For example, "com.x." gives "com.mycompany.comx".
    if (dot >= 0 && dot != packageName.size() - 1) {
        prefix = packageName.left(dot);
        last = packageName.mid(dot + 1);
    }
    QStringList parts = prefix.split(QLatin1Char('.'));
    // Prefix segments that clean to nothing become "p", so "a..b.c" yields "a.p.b.c".
    for (QString& part : parts) part = cleanSegment(part, QStringLiteral("p"));
    return QStringLiteral("%1.%2").arg(parts.join(QLatin1Char('.')), cleanSegment(last, QStringLiteral("mygame")));
}

QString storePassword(const QString& option) {
    return option.isEmpty() ? qEnvironmentVariable("TRENVIO_STOREPASS") : option;
}

bool checkAndroidOptions(const QString& proName, const QString& name, const QString& pkg, const QString& ver, int code,
                         const QString& keystore, const QString& alias, const QString& storepass, const QString& icon,
                         const QString& splash, AndroidReleaseConfig& config, bool landscape) {
    config.appName = name.isEmpty() ? proName : name;
    // The default can still fail the pattern: a project named "3D" gives "com.mycompany.3d", which
    // is repaired below to "com.mycompany.pkg3d".
    config.packageName = pkg.isEmpty() ? QStringLiteral("com.mycompany.%1").arg(projectSafeName(proName)) : pkg;
    if (config.appName.isEmpty() || config.packageName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("提示: 应用名称和包名不能为空！");
        return false;
    }
    if (!matchesWhole(QStringLiteral("[a-zA-Z0-9_\\x{4e00}-\\x{9fa5}\\s\\-]+"), config.appName)) {
        qDebug().noquote() << QStringLiteral("提示: 应用名称包含非法字符！只允许中英文、数字、下划线、空格、短横线。");
        return false;
    }
    if (!matchesWhole(QStringLiteral("[a-zA-Z][a-zA-Z0-9_]*(\\.[a-zA-Z][a-zA-Z0-9_]*)+"), config.packageName)) {
        qDebug().noquote() << QStringLiteral("检测到应用包名格式不合法:") << quoted(config.packageName);
        config.packageName = repairPackageName(config.packageName);
        qDebug().noquote() << QStringLiteral("-> 已自动修复包名为合法的 Cordova 规范格式:")
                           << quoted(config.packageName);
    }
    config.versionName = ver.isEmpty() ? QStringLiteral("1.0.0") : ver;
    // A code of -1 becomes 1. Any other value, zero or negative included, is kept as is.
    config.versionCode = code == -1 ? 1 : code;
    config.keystorePath = keystore;
    config.keyAlias = alias;
    config.keyPassword = storepass;
    config.iconPath = icon;
    config.splashPath = splash;
    config.orientation = landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    return true;
}
