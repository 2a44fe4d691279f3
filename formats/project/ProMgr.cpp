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
#include "formats/project_loader.h"
#include "formats/script_encoding.h"

namespace {

// A script larger than the game can hold: more bytes than the engine's longest string has characters.
QString tooLargeLine(const QString& name, qint64 size, qint64 limit = ProMgr::kMaxScriptLength) {
    return QStringLiteral("错误：%1 有 %2 MB，超过游戏能运行的 %3 MB，游戏无法运行")
        .arg(name)
        .arg(double(size) / (1 << 20), 0, 'f', 1)
        .arg(double(limit) / (1 << 20), 0, 'f', 0);
}

// The first file of the node's tree (main.js aside), in the order of appendFileTree, larger than the game can hold.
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
        if (info.isFile() && info.size() > ProMgr::kMaxScriptLength)
            return tooLargeLine(QFileInfo(projectFolder).fileName() + QLatin1Char('/') + key, info.size());
    }
    return QString();
}

}  // namespace

QString ProMgr::oversizedScript(const QString& projectFolder, const QJsonObject& fileNode) {
    const QString line = oversizedInTree(projectFolder, QString(), fileNode);
    if (!line.isEmpty()) return line;
    const QFileInfo main(projectFolder + QStringLiteral("/main.js"));
    if (main.isFile() && main.size() > kMaxScriptLength)
        return tooLargeLine(QFileInfo(projectFolder).fileName() + QStringLiteral("/main.js"), main.size());
    return QString();
}

ProMgr::ProMgr(QObject* parent) : QObject(parent) {}

ProMgr::~ProMgr() = default;

ProMgr* ProMgr::instance() {
    static ProMgr* manager = new ProMgr();  // lives until the process ends
    return manager;
}

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

QString openFailureText(ProjectOpenFailure failure) {
    switch (failure) {
        case ProjectOpenFailure::NotThere:
            return QStringLiteral("文件不存在");
        case ProjectOpenFailure::NotRegular:
            return QStringLiteral("不是普通文件");
        case ProjectOpenFailure::OutsideProject:
            return QStringLiteral("链接到工程之外");
        case ProjectOpenFailure::Unreadable:
            break;
    }
    return QStringLiteral("无法读取");
}

}  // namespace

QString ProMgr::issueLine(const ProjectIssue& issue) {
    const QString name = fromUtf8(issue.name);
    const QString path = fromUtf8(issue.path);
    switch (issue.kind) {
        case ProjectIssue::Kind::ProjectUnreadable:
            return QStringLiteral("错误：无法打开工程文件 %1（%2）").arg(path, fromUtf8(issue.why));
        case ProjectIssue::Kind::ProjectTooLarge:
            return QStringLiteral("错误：") + projectfile::tooLargeText(path, issue.size);
        case ProjectIssue::Kind::ProjectInvalid:
            return QStringLiteral("错误：工程文件不是有效的 JSON 对象：") + path + QStringLiteral("（") +
                   fromUtf8(issue.why) + QStringLiteral("）");
        case ProjectIssue::Kind::NameNotSingle:
            return QStringLiteral("提示：工程列出的 %1 不是单个文件名，已跳过").arg(name);
        case ProjectIssue::Kind::SceneNotCompiled:
            return QStringLiteral("提示：场景脚本 %1 不存在（场景尚未编译），已跳过").arg(name);
        case ProjectIssue::Kind::MainMissing:
            return QStringLiteral("提示：%1 不存在，已跳过").arg(name);
        case ProjectIssue::Kind::ScriptNotOpened:
            return QStringLiteral("错误：工程列出的脚本 %1 无法打开（%2），游戏无法运行")
                .arg(name, openFailureText(issue.failure));
        case ProjectIssue::Kind::ScriptTooLarge:
            return tooLargeLine(name, issue.size, issue.limit);
        case ProjectIssue::Kind::ScriptBeyondEditor:
            return QStringLiteral("提示：") + boundedfile::tooLargeText(name, issue.size) +
                   QStringLiteral("，编辑器无法打开它；游戏可以运行它");
        case ProjectIssue::Kind::ScriptHasNul:
            return QStringLiteral("错误：%1:%2 含有 NUL 字节，游戏无法运行").arg(name).arg(issue.line);
        case ProjectIssue::Kind::ScriptUndecodable:
            return QStringLiteral("错误：%1 既不是 UTF-8 也不是 GBK 文本，游戏无法运行").arg(name);
        case ProjectIssue::Kind::ReadAsGbk:
            return QStringLiteral("提示：%1 不是 UTF-8 文本，已按 GBK 读入").arg(name);
    }
    return name;
}

// The scripts come from the reading the runtime uses, so an export runs what the runtime runs. Each file is followed
// by exactly one "\n"; the runtime joins with a blank line after every file, and the line map here describes this
// text only, its lines ended where JavaScript ends them. The text stays UTF-8 as read: a 10 MB script is never
// decoded, counted or copied as UTF-16.
class ProMgr::Sink : public ProjectScriptSink {
public:
    explicit Sink(ProMgr& manager) : manager(manager) {}

    bool script(ProjectScriptKind kind, const std::string& relative, std::string& bytes) override {
        const qint64 room = qint64{manager.maxScriptLength} - manager.scriptLength;
        const qint64 length = scriptbytes::utf16Length(bytes.data(), bytes.size());
        if (length < 0 || length + 1 > room ||
            manager.script.size() + bytes.size() >= size_t(std::numeric_limits<int>::max()))
            return false;
        // A lone CR at the file's end and the "\n" added behind it make one line end.
        const bool endsInCr = !bytes.empty() && bytes.back() == '\r';
        const int first = manager.lineCounter;
        manager.lineCounter += int(scriptbytes::countLineEnds(bytes.data(), bytes.size())) + (endsInCr ? 0 : 1);
        if (kind != ProjectScriptKind::Scene)
            manager.textAt.insert(fromUtf8(relative), qMakePair(manager.script.size(), bytes.size()));
        // The first file's text becomes the script as it was read (its reading left room for the line end).
        if (manager.script.empty())
            manager.script = std::move(bytes);
        else
            manager.script += bytes;
        manager.script += '\n';
        manager.scriptLength += length + 1;
        const QString key =
            kind == ProjectScriptKind::Scene ? QLatin1Char('/') + fromUtf8(relative) : fromUtf8(relative);
        manager.lineMap.insert(key, QString::number(first) + QLatin1Char(',') + QString::number(manager.lineCounter));
        return true;
    }

    void issue(const ProjectIssue& issue) override {
        const QString line = issueLine(issue);
        if (line.startsWith(QStringLiteral("提示：")))
            manager.notices << line;
        else
            manager.failure += (manager.failure.isEmpty() ? QString() : QStringLiteral("\n")) + line;
    }

private:
    ProMgr& manager;
};

void ProMgr::dropScript() {
    script = std::string();
    scenePart = std::string();
    scriptLength = 0;
    lineMap = QJsonObject();
    textAt.clear();
    lineCounter = 1;
}

void ProMgr::loadPro(const QString& gmpPath, ProjectScriptSet scripts) {
    if (!gmpPath.endsWith(QLatin1String(".gmp"), Qt::CaseSensitive)) {
        qDebug() << "path err:" << gmpPath << "\n";
        return;
    }
    dropScript();
    tooLarge = false;
    notices.clear();
    failure.clear();
    proName.clear();

    Sink sink(*this);
    ProjectFileFacts facts;
    // A script the editor cannot open is read as the game reads it; one larger than the game can hold is refused by
    // its size alone, unread.
    ProjectScriptBound bound;
    bound.bytes = maxScriptLength;
    bound.refuses = true;
    bound.noted = kEditorScriptBytes;
    const ProjectLoadStatus status = readProjectScripts(gmpPath.toStdString(), sink, &facts, bound, scripts);
    proName = fromUtf8(facts.proName);
    if (status == ProjectLoadStatus::TooLarge) tooLarge = true;
    // The jobs take nothing else for a project of theirs.
    if (status == ProjectLoadStatus::Joined && !facts.isIdeProject)
        failure = QStringLiteral("错误：") + projectfile::notProjectReason() + QStringLiteral("：") + gmpPath;
    if (status != ProjectLoadStatus::Joined && !tooLarge && failure.isEmpty())
        failure = QStringLiteral("错误：工程的脚本无法读取");
    if (tooLarge || !failure.isEmpty()) {
        if (tooLarge) qWarning() << "Script too large";
        dropScript();
    }
}

QString ProMgr::failureWith(const ProMgr& scenes, bool& tooLargeTogether) const {
    // Both loads read the project file: what it says is said once.
    QStringList lines = scenes.failure.isEmpty() ? QStringList() : scenes.failure.split(QLatin1Char('\n'));
    if (!failure.isEmpty())
        for (const QString& line : failure.split(QLatin1Char('\n')))
            if (!lines.contains(line)) lines << line;
    tooLargeTogether = lines.isEmpty() && (tooLarge || scenes.tooLarge ||
                                           scenes.scriptLength > qint64{maxScriptLength} - scriptLength);
    return lines.join(QLatin1Char('\n'));
}

void ProMgr::addScenes(const ProMgr& scenes) {
    notices = scenes.notices + notices;
    bool together = false;
    failure = failureWith(scenes, together);
    tooLarge = together;
    if (tooLarge || !failure.isEmpty()) {
        if (tooLarge) qWarning() << "Script too large";
        dropScript();
        return;
    }
    const int shift = scenes.lineCounter - 1;
    if (shift > 0) {
        for (auto it = lineMap.begin(); it != lineMap.end(); ++it) {
            const QStringList range = it.value().toString().split(QLatin1Char(','));
            if (range.size() != 2) continue;
            it.value() = QString::number(range.at(0).toInt() + shift) + QLatin1Char(',') +
                         QString::number(range.at(1).toInt() + shift);
        }
    }
    for (auto it = scenes.lineMap.begin(); it != scenes.lineMap.end(); ++it) lineMap.insert(it.key(), it.value());
    scenePart = scenes.scenePart + scenes.script;
    scriptLength += scenes.scriptLength;
    lineCounter += shift;
}

QByteArrayList ProMgr::scriptParts() const {
    QByteArrayList parts;
    for (const std::string* part : {&scenePart, &script})
        if (!part->empty()) parts << QByteArray::fromRawData(part->data(), int(part->size()));
    return parts;
}

bool ProMgr::scriptText(const QString& relative, QByteArray& text) const {
    const auto at = textAt.constFind(relative);
    if (at == textAt.constEnd()) return false;
    text = QByteArray::fromRawData(script.data() + at->first, int(at->second));
    return true;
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
