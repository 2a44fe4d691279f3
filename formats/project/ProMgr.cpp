#include "formats/project/ProMgr.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <string>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/script_encoding.h"

namespace {

QString tooLargeLine(const QString& name, qint64 size) {
    return QStringLiteral("错误：") + boundedfile::tooLargeText(name, size) + QStringLiteral("，游戏无法运行");
}

// The first file of the node's tree (main.js aside), in the order of appendFileTree, larger than the editor opens.
QString oversizedInTree(const QString& projectFolder, const QString& relativePath, const QJsonObject& node) {
    const QJsonObject subs = node.value(QLatin1String("c")).toObject();
    for (const QJsonValue& entry : node.value(QLatin1String("n")).toArray()) {
        const QString name = entry.toString();
        if (name == QLatin1String("main.js") || !projectfile::isPathComponent(name)) continue;
        const QString key = relativePath.isEmpty() ? name : relativePath + QLatin1Char('/') + name;
        if (subs.contains(name)) {
            const QString line = oversizedInTree(projectFolder, key, subs.value(name).toObject());
            if (!line.isEmpty()) return line;
            continue;
        }
        const QFileInfo info(projectFolder + QLatin1Char('/') + key);
        if (info.isFile() && info.size() > boundedfile::kMaxScriptBytes)
            return tooLargeLine(QFileInfo(projectFolder).fileName() + QLatin1Char('/') + key, info.size());
    }
    return QString();
}

}  // namespace

QString ProMgr::oversizedScript(const QString& projectFolder, const QJsonObject& fileNode) {
    const QString line = oversizedInTree(projectFolder, QString(), fileNode);
    if (!line.isEmpty()) return line;
    const QFileInfo main(projectFolder + QStringLiteral("/main.js"));
    if (main.isFile() && main.size() > boundedfile::kMaxScriptBytes)
        return tooLargeLine(QFileInfo(projectFolder).fileName() + QStringLiteral("/main.js"), main.size());
    return QString();
}

ProMgr::ProMgr(QObject* parent) : QObject(parent) {}

ProMgr::~ProMgr() = default;

ProMgr* ProMgr::instance() {
    static ProMgr* manager = new ProMgr();  // lives until the process ends
    return manager;
}

// Each file is followed by exactly one "\n". A listed script that does not open (missing, no regular file, or resolving
// outside the project folder through a symbolic link, which is never read) fails the load, named with its reason;
// the scripts of the scenes are compiled, not listed, and one that is not there adds nothing. A script larger than the
// editor opens fails the load unread. The runtime's own project loader joins differently on purpose (a blank line
// after every file); the line map here describes this text only, its lines ended where JavaScript ends them.
// Scripts are read by the editor's rule (UTF-8, else GBK that converts back to the same bytes); one that is neither,
// or holds a NUL byte, fails the load. The text stays UTF-8 as read: a 10 MB script is never decoded, counted or
// copied as UTF-16.
void ProMgr::appendFile(const QString& path, const QString& key, bool listed) {
    if (tooLarge || !failure.isEmpty()) return;
    QString name = key;
    while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    name = QFileInfo(folder).fileName() + QLatin1Char('/') + name;
    const QFileInfo info(path);
    const auto lost = [&](const QString& why) {
        if (listed) missing << QStringLiteral("错误：工程列出的脚本 %1 无法打开（%2），游戏无法运行").arg(name, why);
    };
    if (!ProjectBounds(folder).contains(path)) return lost(QStringLiteral("链接到工程之外"));
    if (!info.exists()) return lost(QStringLiteral("文件不存在"));
    // A folder listed as a script holds no script; it was never part of the program.
    if (info.isDir()) return;
    if (!info.isFile()) return lost(QStringLiteral("不是普通文件"));
    const qint64 room = qint64{maxScriptLength} - scriptLength;
    // UTF-8 takes at most three bytes per UTF-16 unit (a byte-order mark aside): a larger file cannot fit, so it is
    // not even read.
    if (info.size() > 3 * room + 3) {
        tooLarge = true;
        return;
    }
    QByteArray text;
    qint64 size = 0;
    switch (boundedfile::read(path, text, &size)) {
        case boundedfile::Read::TooLarge:
            failure = tooLargeLine(name, size);
            return;
        case boundedfile::Read::Unreadable:
            return lost(QStringLiteral("无法读取"));
        case boundedfile::Read::Ok:
            break;
    }
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    text.replace("\r\n", "\n");
    // The engine's reading of UTF-8 drops one more leading byte-order mark.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    std::string converted;
    int nulLine = 0;
    switch (scriptbytes::decode(text.constData(), size_t(text.size()), converted, &nulLine)) {
        case scriptbytes::Encoding::Utf8:
            break;
        case scriptbytes::Encoding::Gbk:
            if (converted.size() > size_t(std::numeric_limits<int>::max())) {
                tooLarge = true;
                return;
            }
            text = QByteArray(converted.data(), int(converted.size()));
            notices << QStringLiteral("提示：%1 不是 UTF-8 文本，已按 GBK 读入").arg(name);
            break;
        case scriptbytes::Encoding::HasNul:
            failure = QStringLiteral("错误：%1:%2 含有 NUL 字节，游戏无法运行").arg(name).arg(nulLine);
            return;
        case scriptbytes::Encoding::Undecodable:
            failure = QStringLiteral("错误：%1 既不是 UTF-8 也不是 GBK 文本，游戏无法运行").arg(name);
            return;
    }
    const qint64 length = scriptbytes::utf16Length(text.constData(), size_t(text.size()));
    if (length < 0 || length + 1 > room) {
        tooLarge = true;
        return;
    }
    // A lone CR at the file's end and the "\n" added behind it make one line end.
    const bool endsInCr = text.endsWith('\r');
    const int first = lineCounter;
    lineCounter += int(scriptbytes::countLineEnds(text.constData(), size_t(text.size()))) + (endsInCr ? 0 : 1);
    // The line end first, so that the first file's buffer becomes the script's without a copy.
    text += '\n';
    script += text;
    scriptLength += length + 1;
    lineMap.insert(key, QString::number(first) + QLatin1Char(',') + QString::number(lineCounter));
}

void ProMgr::loadPro(const QString& gmpPath) {
    if (!gmpPath.endsWith(QLatin1String(".gmp"), Qt::CaseSensitive)) {
        qDebug() << "path err:" << gmpPath << "\n";
        return;
    }
    script.clear();
    scriptLength = 0;
    lineMap = QJsonObject();
    lineCounter = 1;
    tooLarge = false;
    notices.clear();
    failure.clear();
    missing.clear();

    QJsonObject project;
    if (projectfile::readProjectFile(gmpPath, project) == projectfile::ReadStatus::OpenFailed) return;

    proName = project.value(QLatin1String("proName")).toString();
    const QJsonObject root = project.value(QLatin1String("file")).toObject();
    const QJsonObject scenes = project.value(QLatin1String("scene")).toObject();

    const int slash = gmpPath.lastIndexOf(QLatin1Char('/'));
    folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : gmpPath.left(slash);

    if (scenes.contains(QLatin1String("name"))) {
        for (const QJsonValue& entry : scenes.value(QLatin1String("name")).toArray()) {
            QString name = entry.toString();
            name.remove(QLatin1String(".scene"));
            // A scene name that is not one path component would lead outside the "scene" folder.
            if (!projectfile::isPathComponent(name + QLatin1String(".js"))) continue;
            appendFile(folder + QLatin1String("/scene/") + name + QLatin1String(".js"),
                       QLatin1String("/scene/") + name + QLatin1String(".js"), false);
        }
    }
    appendFileTree(folder, QString(), root);
    appendFile(folder + QLatin1String("/main.js"), QStringLiteral("main.js"),
               root.value(QLatin1String("n")).toArray().contains(QLatin1String("main.js")));
    if (failure.isEmpty() && !tooLarge && !missing.isEmpty()) failure = missing.join(QLatin1Char('\n'));
    if (tooLarge || !failure.isEmpty()) {
        if (tooLarge) qWarning() << "Script too large";
        script.clear();
        scriptLength = 0;
        lineMap = QJsonObject();
        lineCounter = 1;
    }
}

void ProMgr::appendFileTree(const QString& projectFolder, const QString& relativePath, const QJsonObject& node) {
    if (!node.contains(QLatin1String("n"))) return;
    const QJsonArray names = node.value(QLatin1String("n")).toArray();
    const QJsonObject subs = node.value(QLatin1String("c")).toObject();
    for (const QJsonValue& entry : names) {
        const QString name = entry.toString();
        if (name == QLatin1String("main.js")) continue;
        if (!projectfile::isPathComponent(name)) continue;
        const QString key = relativePath.isEmpty() ? name : relativePath + QLatin1Char('/') + name;
        if (subs.contains(name))
            appendFileTree(projectFolder, key, subs.value(name).toObject());
        else
            appendFile(projectFolder + QLatin1Char('/') + key, key);
    }
}

int ProMgr::getScriptLine(const QString& key, int line) const {
    const QStringList parts = lineMap.value(key).toString().split(QLatin1Char(','));
    if (!lineMap.contains(key) || parts.size() != 2) return -1;
    return parts.at(0).toInt() + line - 1;
}

QPair<int, QString> ProMgr::getFileLine(int line) const {
    for (auto it = lineMap.begin(); it != lineMap.end(); ++it) {
        const QStringList parts = it.value().toString().split(QLatin1Char(','));
        if (parts.size() != 2) continue;
        bool firstOk = false, lastOk = false;
        const int first = parts.at(0).toInt(&firstOk);
        const int last = parts.at(1).toInt(&lastOk);
        if (firstOk && lastOk && first <= line && line < last)
            return qMakePair(line - first + 1, proName + QLatin1Char('/') + it.key());
    }
    return qMakePair(-1, QString());
}

void ProMgr::removeDir(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) return;
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removeDir(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    dir.rmdir(path);
}
