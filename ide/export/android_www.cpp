// The Android job's web content ("www" of the Cordova project) and the copy of the finished package.
#include <fcntl.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

#include "ide/export/Daochugongcheng.h"
#include "formats/project/bounded_file.h"
#include "ide/projects/file_operations.h"

// Rebuilds the Cordova www folder. The job's script is loaded first, so a failed load clears
// nothing. Then the folder is emptied, the page and its Data are copied in, and the orientation is
// forced into index.html. Last come the script and, when Data holds assets, their list.
bool Daochugongcheng::runAndroid_MoveWebToMyAppWWW() {
    const QString apps = appsFolder();
    const QString www = apps + "/CreateAndroid/MyApp/www";
    QByteArrayList script;
    if (!loadWebScript(script)) return false;
    // Everything an earlier export left, dot-files included; the folder itself stays.
    const QFileInfoList old =
        QDir(www).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    bool cleared = true;
    // The removal is the left operand so every entry is tried even after an earlier failure. A
    // link to a folder is removed as a link, never descended into, so nothing outside www is
    // deleted.
    for (const QFileInfo& entry : old) {
        if (entry.isDir() && !entry.isSymLink())
            cleared = removeDirectoryTree(entry.filePath()) && cleared;
        else
            cleared = QFile::remove(entry.filePath()) && cleared;
    }
    if (!cleared) {
        emit sendMsg(QStringLiteral("apk：错误：无法清空 ") + www);
        return false;
    }
    // Both copies run even when the first one fails, because the Data copy is the first operand of
    // the test. One message covers either failure.
    const bool pageCopied = copyDirectory(apps + "/CreateHtml", www);
    if (!copyDirectory(apps + "/Data", www + "/Data") || !pageCopied) {
        emit sendMsg(QStringLiteral("apk：错误：网页工程复制失败"));
        return false;
    }
    injectOrientation(www + "/index.html");
    if (!writeText(www + "/runjs.js", script)) {
        emit sendMsg(QStringLiteral("apk：创建网页html工程，写js代码失败"));
        return false;
    }
    assetList.clear();
    collectAssets(www + "/Data");
    // With no assets no list is written, and because www was emptied above, no older assets.txt is
    // left behind.
    if (assetList.isEmpty()) return true;
    if (!writeText(www + "/assets.txt", {assetList.toUtf8()})) {
        emit sendMsg(QStringLiteral("apk：创建网页html工程，写assets资源目录失败"));
        return false;
    }
    return true;
}

// Rewrites an existing FORCED_ORIENTATION constant, or adds one in a script just before </head>. A
// page that has neither is written back unchanged.
bool Daochugongcheng::injectOrientation(const QString& page) {
    QFile in(page);
    if (!in.open(QIODevice::ReadOnly)) {
        emit sendMsg(QStringLiteral("apk：读取复制后的 index.html 失败，路径检测: %1").arg(page));
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    in.close();
    // The same fallback as the config file and the manifest.
    const QString used = orientation.isEmpty() ? QStringLiteral("landscape") : orientation;
    QString quotedValue = used;
    // Backslashes are doubled before quotes are escaped so the added backslashes are not doubled
    // again. '<' becomes \x3c so a value containing "</script>" cannot close the inline script;
    // for example a"b becomes a\"b.
    quotedValue.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    quotedValue.replace(QLatin1Char('<'), QLatin1String("\\x3c"));
    const QString line = QStringLiteral("const FORCED_ORIENTATION = \"%1\";").arg(quotedValue);
    // Accepts either quote style and an optional semicolon. Every match is rewritten in the one
    // double-quoted form ending in a semicolon.
    const QRegularExpression existing(QStringLiteral("const\\s+FORCED_ORIENTATION\\s*=\\s*[\"'][^\"']*[\"'];?"));
    if (!existing.match(text).hasMatch())
        text.replace(QLatin1String("</head>"), QStringLiteral("<script>\n  %1\n</script>\n</head>").arg(line));
    else
        text.replace(existing, line);
    QFile out(page);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        emit sendMsg(QStringLiteral("apk：写入目标 index.html 失败"));
        return false;
    }
    emit sendMsg(QStringLiteral("apk：Android 屏幕设置index.html，方向: %1")
                     .arg(used == QLatin1String("portrait") ? QStringLiteral("竖屏") : QStringLiteral("横屏")));
    return true;
}

// Copies the built package into the export folder. Debug builds take app-debug.apk. Release builds
// take app-release.apk, or the .aab bundle when only the bundle exists.
bool Daochugongcheng::runAndroid_MoveApkToCreateAndroid() {
    const QString apps = appsFolder();
    const QString outputs = apps + "/CreateAndroid/MyApp/platforms/android/app/build/outputs";
    QString source = outputs + "/apk/debug/app-debug.apk";
    QString target = exportFolder + "/app-debug.apk";
    if (release) {
        source = outputs + "/apk/release/app-release.apk";
        target = exportFolder + "/app-release.apk";
        const QString bundle = outputs + "/bundle/release/app-release.aab";
        if (!QFileInfo(source).isFile() && QFileInfo(bundle).isFile()) {
            source = bundle;
            target = exportFolder + "/app-release.aab";
            qDebug().noquote() << QStringLiteral("检测到未成功强制出 APK，切换为捕获 AAB 文件");
        }
    }
    const int in = boundedfile::openRegular(source);
    if (in < 0) {
        qDebug().noquote() << QStringLiteral("未找到生成的源构建产物: ") + source;
        emit sendMsg(QStringLiteral("apk：未找到编译生成的 APK/AAB 构建产物"));
        return false;
    }
    // Into the folder the job opened at its start: the earlier package goes itself (a link there too, never what it
    // names), and the new one is made exclusively.
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    // A negative descriptor means no output folder is open. This call then opens one and closes it
    // again afterwards. Inside the job, the job's descriptor is used and left open.
    const bool opened = outputFd < 0;  // called on its own, not from the job
    if (opened && !openOutput(true)) {
        ::close(in);
        return false;
    }
    // unlinkat with flags 0 removes a link itself, not its target. ENOENT counts as success, since
    // having no earlier package is fine. The exclusive copy runs only after the name is free.
    const bool placed = (::unlinkat(outputFd, name.constData(), 0) == 0 || errno == ENOENT) &&
                        boundedfile::copyInto(in, outputFd, name) == boundedfile::Copied::Done;
    ::close(in);
    if (opened) closeOutput();
    if (!placed) {
        qDebug().noquote() << QStringLiteral("应用文件移动失败: ") + source + " -> " + target;
        emit sendMsg(QStringLiteral("apk：错误：移动到相应目录失败 ") + target);
        return false;
    }
    qDebug().noquote() << QStringLiteral("应用文件移动成功");
    emit sendMsg(QStringLiteral("apk：移动到相应目录"));
    return true;
}
