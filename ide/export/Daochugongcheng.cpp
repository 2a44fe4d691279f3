#include "ide/export/Daochugongcheng.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "formats/packed_line_table.h"
#include "formats/packed_script.h"
#include "formats/packed_script_writer.h"
#include "formats/project/ProMgr.h"
#include "formats/project/bounded_file.h"
#include "formats/project/project_root.h"
#include "ide/export/android_job.h"
#include "ide/platform/app_folder.h"

namespace {

// The classes of the browser build that a game uses, in the order the page binds them.
const char* const kWebBindings[] = {"Game",
                                    "Edit",
                                    "Label",
                                    "Scene",
                                    "Node",
                                    "Sprite",
                                    "ProgressBar",
                                    "Slide",
                                    "ScrollBar",
                                    "ScrollView",
                                    "log",
                                    "Audio",
                                    "Http",
                                    "SocketIO",
                                    "BulletConeTwist",
                                    "BulletHinge",
                                    "BulletPoint2Point",
                                    "BulletSlider"};

QByteArray bindingLines(bool withMediaAndNet) {
    QByteArray lines;
    for (const char* name : kWebBindings) {
        // The mini game hands these three to runGame itself.
        if (!withMediaAndNet &&
            (!std::strcmp(name, "Audio") || !std::strcmp(name, "Http") || !std::strcmp(name, "SocketIO")))
            continue;
        lines += QByteArray("let ") + name + " = Module." + name + ";\n";
    }
    return lines;
}

// The packed script's plain bytes in one pass and one buffer: the script with CR LF line ends (which the runtime's
// reader drops behind the last line), and the line table placed before those last two bytes. The buffer is not
// cleared first: every byte of it that counts is written once.
struct PlainText {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// The script as one text: in place when it is one part.
QByteArray wholeScript(const ProMgr& manager) {
    const QByteArrayList parts = manager.scriptParts();
    return parts.size() == 1 ? parts.first() : parts.join();
}

// The parts of a script as the packed format's plain text (every LF after a CR), the line table placed behind.
// lineEnds: the number of LF bytes in the parts (each may gain a CR), or more; a count found short is made exact.
PlainText packedPlainText(const QByteArrayList& parts, const QByteArray& table, size_t lineEnds) {
    size_t size = 0;
    for (const QByteArray& part : parts) size += size_t(part.size());
    PlainText out;
    const size_t capacity = size + lineEnds + size_t(table.size()) + 1;
    out.bytes.reset(new char[capacity]);
    char* const start = out.bytes.get();
    char* to = start;
    char last = 0;  // the byte before the part's first
    for (const QByteArray& part : parts) {
        const char* data = part.constData();
        const size_t length = size_t(part.size());
        for (size_t from = 0; from < length;) {
            const void* found = std::memchr(data + from, '\n', length - from);
            const size_t end = found ? size_t(static_cast<const char*>(found) - data) : length;
            const char before = end > 0 ? data[end - 1] : last;
            const bool addsCr = found && before != '\r';
            const size_t need = (end - from) + (found ? 1 : 0) + (addsCr ? 1 : 0);
            // Never reached with the exact count.
            if (size_t(to - start) + need + size_t(table.size()) + 1 > capacity) {
                size_t exact = 0;
                for (const QByteArray& counted : parts)
                    exact += size_t(std::count(counted.constData(), counted.constData() + counted.size(), '\n'));
                return packedPlainText(parts, table, exact);
            }
            std::memcpy(to, data + from, end - from);
            to += end - from;
            if (!found) break;
            if (addsCr) *to++ = '\r';
            *to++ = '\n';
            from = end + 1;
        }
        if (length > 0) last = data[length - 1];
    }
    out.size = placeLineTable(start, size_t(to - start), std::string_view(table.constData(), size_t(table.size())));
    return out;
}

}  // namespace

// The browser build of the engine that the page (and the Android package's web content) starts.
const QStringList Daochugongcheng::kPageEngine = {QStringLiteral("corvex.js"), QStringLiteral("corvex.wasm")};

Daochugongcheng::Daochugongcheng(QObject* parent) : QObject(parent) {}

Daochugongcheng::~Daochugongcheng() {
    closeOutput();
}

void Daochugongcheng::setPaths(const QString& projectFile_, const QString& exportFolder_) {
    projectFile = projectFile_;
    exportFolder = exportFolder_;
}

void Daochugongcheng::setReleaseConfig(const QString& appName_, const QString& packageName_,
                                       const QString& versionName_, int versionCode_, const QString& keystorePath_,
                                       const QString& keyAlias_, const QString& keyPassword_,
                                       const QString& orientation_, const QString& iconPath_,
                                       const QString& splashPath_) {
    appName = appName_;
    packageName = packageName_;
    versionName = versionName_;
    versionCode = versionCode_;
    keystorePath = keystorePath_;
    keyAlias = keyAlias_;
    keyPassword = keyPassword_;
    orientation = orientation_;
    iconPath = iconPath_;
    splashPath = splashPath_;
    qDebug().noquote() << QStringLiteral("Release 参数已成功注入到打包核心。包名:") << packageName;
}

bool Daochugongcheng::copyDirectory(const QString& src, const QString& dst) {
    if (!QDir().mkpath(dst)) {
        qDebug() << "Cannot create destination directory.";
        emit sendMsg(QStringLiteral("错误：无法创建目录 ") + dst);
        return false;
    }
    const int to = ::open(QFile::encodeName(dst).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0) {
        emit sendMsg(QStringLiteral("错误：无法创建目录 ") + dst);
        return false;
    }
    const bool copied = copyTree(src, to, dst, false);
    ::close(to);
    return copied;
}

namespace {

// A name that a web page's asset list or a game's file list cannot carry intact: line ends would split it into other
// entries, and other control characters are never part of a resource's name.
bool hasControlCharacter(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// The path with each control character written as an escape ("\n", "\x1b"), so that it stays on one line.
QString printablePath(const QString& path) {
    QString text;
    for (const QChar c : path) {
        if (c == QLatin1Char('\n'))
            text += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            text += QLatin1String("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// The files and folders in the folder open at fd (links and special files left out): files first, each by name.
QList<QPair<QString, bool>> listFolder(int fd) {
    QList<QPair<QString, bool>> entries;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0) ::close(own);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
        entries.append({QFile::decodeName(name), S_ISDIR(info.st_mode)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? !a.second : a.first < b.first;
    });
    return entries;
}

}  // namespace

// The export never holds a symbolic link: a link whose target lies inside the copied folder is copied as what it
// points to; one that leads out, dangles or loops is refused and fails the copy. Only a file that is already there
// (the template's, met again in "Data") is a warning; any other file that cannot be copied fails the copy.
bool Daochugongcheng::copyTree(const QString& src, int to, const QString& dst, bool shareFiles) {
    // A source that does not exist lists nothing.
    if (!QFileInfo::exists(src) && !QFileInfo(src).isSymLink()) return true;
    const ProjectRoot source(src);
    bool copied = true;
    auto fail = [&](const QString& line) {
        emit sendMsg(line);
        copied = false;
    };
    ProjectRoot::CopyOut how;
    how.keepExisting = true;
    how.shareFiles = shareFiles;
    if (outputFd >= 0) how.leaveOut.push_back(outputFd);
    how.rename = [&](const QByteArray& name, const QString& shown, bool folder) {
        const QString decoded = QFile::decodeName(name);
        if (hasControlCharacter(decoded)) {
            fail(QStringLiteral("错误：文件名含有换行或控制字符，已拒绝：") + printablePath(shown));
            return QByteArray();
        }
        if (folder) return name;
        if (name.endsWith(".exe")) return QByteArray();  // Windows programs have no use here
        return name == "Corvex" ? QByteArray("run") : name;
    };
    ProjectRoot::TreeReport report;
    report.refused = [&](const QString& entry) { fail(QStringLiteral("错误：链接指向导出内容之外，已拒绝：") + entry); };
    // A file that did not arrive is named where it should be, and where it came from.
    const QString from = QDir::cleanPath(QFileInfo(src).absoluteFilePath());
    // The walk reports a failure right after the call that failed: errno holds the system's reason.
    report.failed = [&](const QString& entry) {
        const int error = errno;
        const QString reason =
            error == 0 ? QString() : QStringLiteral("：") + QString::fromLocal8Bit(std::strerror(error));
        if (!entry.startsWith(from + QLatin1Char('/')))
            return fail(QStringLiteral("错误：文件复制失败 ") + printablePath(entry) + reason);
        fail(QStringLiteral("错误：文件复制失败 ") + printablePath(dst + entry.mid(from.size())) +
             QStringLiteral("（") + printablePath(entry) + reason + QStringLiteral("）"));
    };
    report.overLimit = [&](const QString& line) { fail(QStringLiteral("错误：") + line); };
    report.kept = [&](const QString& entry) {
        qDebug().noquote() << QStringLiteral("文件复制失败") << entry;
        emit sendMsg(QStringLiteral("警告：文件已存在，保留模板中的文件 ") + entry);
    };
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    errno = 0;
    if (!source.copyTreeTo(src, to, how, report, &why) && why != ProjectRoot::Refusal::Failed)
        fail(QStringLiteral("错误：文件复制失败 ") + ProjectRoot::refusalText(src, why));
    return copied;
}

void Daochugongcheng::collectAssets(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    collectAssets(fd, QFileInfo(folder).fileName(), 0);
    ::close(fd);
}

void Daochugongcheng::collectAssets(int fd, const QString& prefix, int depth) {
    if (depth > ProjectRoot::kMaxTreeDepth) return;
    for (const auto& [name, folder] : listFolder(fd)) {
        const QString path = prefix + QLatin1Char('/') + name;
        if (!folder) {
            assetList += path + QLatin1Char('\n');
            continue;
        }
        const int sub =
            ::openat(fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        collectAssets(sub, path, depth + 1);
        ::close(sub);
    }
}

QByteArrayList Daochugongcheng::webScriptParts(const QByteArray& script, const QJsonObject& lineMap,
                                               const QString& projectName) {
    const QByteArray head = "function runJS()\n{\n" + bindingLines(true) + "var game = new Game();\n";
    const QByteArray table = lineTable(lineMap, projectName, int(head.count('\n')));
    return {head, script, table.isEmpty() ? QByteArray("}\n") : "}\nrunJS.lines = " + table + ";\n"};
}

QByteArray Daochugongcheng::webScript(const QByteArray& script, const QJsonObject& lineMap,
                                      const QString& projectName) {
    return webScriptParts(script, lineMap, projectName).join();
}

QByteArray Daochugongcheng::lineTable(const QJsonObject& lineMap, const QString& projectName, int linesBefore) {
    QList<QPair<int, QJsonArray>> files;
    for (auto it = lineMap.begin(); it != lineMap.end(); ++it) {
        const QStringList range = it.value().toString().split(QLatin1Char(','));
        bool firstOk = false, endOk = false;
        const int first = range.value(0).toInt(&firstOk), end = range.value(1).toInt(&endOk);
        if (range.size() != 2 || !firstOk || !endOk) continue;
        // Scene scripts are keyed "/scene/<name>.js".
        QString path = it.key();
        while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
        files.append(
            {first, QJsonArray{first + linesBefore, end + linesBefore, projectName + QLatin1Char('/') + path}});
    }
    if (files.isEmpty()) return QByteArray();
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray table;
    for (const auto& file : files) table.append(file.second);
    return QJsonDocument(table).toJson(QJsonDocument::Compact);
}

QByteArrayList Daochugongcheng::weixinScriptParts(const QByteArray& script) {
    return {"export function runGame(Module,canvas, Audio, Http, SocketIO)\n{\n" + bindingLines(false) +
                "var game = new Game();\n",
            script, "}\n"};
}

QByteArray Daochugongcheng::weixinScript(const QByteArray& script) {
    return weixinScriptParts(script).join();
}

QString Daochugongcheng::appsFolder() const {
    return appFolder.isEmpty() ? appfolder::path() : appFolder;
}

std::shared_ptr<ProMgr> Daochugongcheng::loadScript() {
    std::shared_ptr<ProMgr> manager = std::move(loadedScripts);
    if (manager) {
        // The other scripts were read before the staging; the scene scripts are what it compiled.
        ProMgr scenes;
        scenes.loadPro(projectFile, ProjectScriptSet::Scenes);
        manager->addScenes(scenes);
    } else {
        manager = std::make_shared<ProMgr>();
        manager->loadPro(projectFile);
    }
    for (const QString& notice : manager->getNotices()) emit sendMsg(notice);
    QString failure = manager->getFailure();
    if (failure.isEmpty() && manager->isTooLarge()) failure = QStringLiteral("错误：工程的脚本过大，游戏无法运行");
    if (failure.isEmpty()) return manager;
    emit sendMsg(failure);
    return nullptr;
}

QString Daochugongcheng::projectName() const {
    return QFileInfo(projectFile).dir().dirName();
}

bool Daochugongcheng::loadWebScript(QByteArrayList& parts) {
    const std::shared_ptr<ProMgr> manager = loadScript();
    if (!manager) return false;
    // The parts hold the script in place: the job keeps it until it ends.
    heldScripts = manager;
    parts = webScriptParts(wholeScript(*manager), manager->getLineMap(), projectName());
    return true;
}

namespace {

// The record every export leaves in its folder.
const char kRecordName[] = ".corvex-export";
const char kRecordHead[] = "Corvex export";
constexpr qint64 kMaxRecordBytes = 64 << 10;

// Reads the regular file name of the folder open at folder, never through a link, when it holds at most maxBytes.
// False with errno set (ENOENT when there is none; EFBIG when it is larger).
bool readEntry(int folder, const QByteArray& name, qint64 maxBytes, QByteArray& bytes) {
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    qint64 size = 0;
    const boundedfile::Read read = boundedfile::readOpened(fd, bytes, &size, maxBytes);
    ::close(fd);
    if (read == boundedfile::Read::Ok) return true;
    errno = read == boundedfile::Read::TooLarge ? EFBIG : EINVAL;
    return false;
}

// The names in the folder open at fd; false when it cannot be listed.
bool entryNames(int fd, QList<QByteArray>& names) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0) ::close(own);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    return listed;
}

}  // namespace

QString Daochugongcheng::ownProject() const {
    const QFileInfo file(projectFile);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
}

bool Daochugongcheng::isEarlierExport(int fd) {
    const QString notOurs = QStringLiteral("不是本工程先前的导出");
    QByteArray record;
    if (readEntry(fd, kRecordName, kMaxRecordBytes, record)) {
        QString kind, project;
        const QList<QByteArray> lines = record.split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("kind: ")) kind = QString::fromUtf8(line.mid(6));
            if (line.startsWith("project: ")) project = QString::fromUtf8(line.mid(9));
        }
        if (lines.value(0) != kRecordHead || kind.isEmpty() || project.isEmpty()) {
            refusedEarlier = notOurs + QStringLiteral("（导出记录 ") + QString::fromLatin1(kRecordName) +
                             QStringLiteral(" 无法识别）");
            return false;
        }
        if (project != ownProject()) {
            refusedEarlier = QStringLiteral("是另一工程（") + project + QStringLiteral("）的导出");
            return false;
        }
        if (kind != outputKind) {
            refusedEarlier = QStringLiteral("是本工程的另一种导出（") + kind + QStringLiteral("）");
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        refusedEarlier = notOurs + QStringLiteral("（导出记录 ") + QString::fromLatin1(kRecordName) +
                         QStringLiteral(" 无法读取）");
        return false;
    }
    // Made before exports left records: only what such an export writes, with the script it writes now.
    refusedEarlier = notOurs + QStringLiteral("（没有导出记录，且其中的内容不只是本工程当前的导出）");
    QList<QByteArray> names;
    if (!entryNames(fd, names)) return false;
    if (names.isEmpty()) return true;  // nothing there to lose
    if (outputKind == QLatin1String("android")) {
        // Its contents stay: only the packages such an export leaves (and its note), each a plain file.
        const QList<QByteArray> packages = {"app-debug.apk", "app-release.apk", "app-release.aab",
                                            QFile::encodeName(QString::fromUtf8(kEarlierPackageNote))};
        for (const QByteArray& name : names) {
            struct stat entry {};
            if (!packages.contains(name) || ::fstatat(fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(entry.st_mode))
                return false;
        }
        return true;
    }
    if (ownScriptName.isEmpty() || !isOwnScript) return false;
    QList<QByteArray> allowed;
    const int templ = ::open(QFile::encodeName(appsFolder() + QLatin1Char('/') + outputTemplate).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (templ >= 0) {
        QList<QByteArray> templateNames;
        entryNames(templ, templateNames);
        ::close(templ);
        for (const QByteArray& name : templateNames) allowed.append(name == "Corvex" ? QByteArray("run") : name);
    }
    allowed << "Data" << "resource" << ownScriptName << "assets.txt" << "game.json" << "project.config.json";
    for (const QByteArray& name : names)
        if (!allowed.contains(name)) return false;
    struct stat script {};
    if (::fstatat(fd, ownScriptName.constData(), &script, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(script.st_mode) ||
        script.st_size != ownScriptSize)
        return false;
    QByteArray bytes;
    return readEntry(fd, ownScriptName, ownScriptSize, bytes) && isOwnScript(bytes);
}

bool Daochugongcheng::openOutput(bool keepContents, const QString& templateName) {
    closeOutput();
    outputTemplate = templateName;
    outputKind = keepContents ? QStringLiteral("android")
                 : templateName == QLatin1String("CreateHtml")   ? QStringLiteral("html")
                 : templateName == QLatin1String("CreateWeixin") ? QStringLiteral("weixin")
                                                                 : QStringLiteral("exe");
    // The folder is the one the kernel finds at the path as given (a ".." after a link included): the folder that
    // holds it is opened once, and the job makes, checks and writes its own folder from there. The chosen folder is
    // the user's, links among its parents included; the job's own folder in it is not taken on trust.
    QByteArray path = QFile::encodeName(exportFolder);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const int slash = path.lastIndexOf('/');
    outputName = path.mid(slash + 1);
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    if (!outputName.isEmpty() && outputName != "." && outputName != "..") {
        QDir().mkpath(QFile::decodeName(parentPath));
        outputParentFd = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ProjectRoot::TreeReport report;
    QString failed;
    report.failed = [&failed](const QString& entry) {
        if (failed.isEmpty()) failed = entry;
    };
    ProjectRoot::OutputFolder output;
    output.recordName = kRecordName;
    output.record = QByteArray(kRecordHead) + "\nkind: " + outputKind.toUtf8() + "\nproject: " +
                    ownProject().toUtf8() + '\n';
    output.isEarlier = [this](int fd) { return isEarlierExport(fd); };
    output.keepContents = keepContents;
    refusedEarlier.clear();
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    if (outputParentFd >= 0) {
        const ProjectRoot parent = ProjectRoot::fromOpened(::fcntl(outputParentFd, F_DUPFD_CLOEXEC, 0));
        if (parent.isOpen())
            outputFd = parent.makeFreshFolder(parent.folder() + QLatin1Char('/') + QFile::decodeName(outputName),
                                              output, report, &why);
    }
    if (outputFd >= 0) return true;
    QString line;
    switch (why) {
        case ProjectRoot::Refusal::Outside:
            line = QStringLiteral("错误：导出目录是符号链接，已拒绝（不经由链接写入）：") + exportFolder;
            break;
        case ProjectRoot::Refusal::Foreign:
            line = QStringLiteral("错误：导出目录属于其他用户，已拒绝：") + exportFolder;
            break;
        case ProjectRoot::Refusal::NotRegular:
            line = QStringLiteral("错误：导出目录的位置上已有其他文件，已拒绝：") + exportFolder;
            break;
        case ProjectRoot::Refusal::Exists:
            line = QStringLiteral("错误：导出目录") + refusedEarlier +
                   QStringLiteral("，已拒绝，其中的文件均未删除（请选择其他导出位置，或确认不再需要后自行移走或删除它）：") +
                   exportFolder;
            break;
        default:
            line = failed.isEmpty() ? QStringLiteral("错误：无法创建导出目录 ") + exportFolder
                                    : QStringLiteral("错误：无法清空导出目录 ") + exportFolder +
                                          QStringLiteral("（") + failed + QStringLiteral("）");
    }
    closeOutput();
    emit sendMsg(line);
    return false;
}

void Daochugongcheng::closeOutput() {
    // A folder the job left with nothing but its record is left empty, as it was before the job or as the job made
    // it, for the caller that made it to take away.
    QList<QByteArray> names;
    if (outputFd >= 0 && entryNames(outputFd, names) && names == QList<QByteArray>{kRecordName})
        ::unlinkat(outputFd, kRecordName, 0);
    if (outputFd >= 0) ::close(outputFd);
    if (outputParentFd >= 0) ::close(outputParentFd);
    outputFd = outputParentFd = -1;
}

bool Daochugongcheng::outputStillInPlace() {
    struct stat there {}, opened {};
    if (::fstatat(outputParentFd, outputName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstat(outputFd, &opened) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino)
        return true;
    emit sendMsg(QStringLiteral("错误：导出时导出目录被替换，导出的文件不在 ") + exportFolder);
    return false;
}

bool Daochugongcheng::prepareFolder(const QString& templateName, const QString& dataName) {
    if (!openOutput(false, templateName)) return false;
    const QString apps = appsFolder();
    // Both copies run; either failing fails the export.
    const bool templateCopied = copyTree(apps + "/" + templateName, outputFd, exportFolder, false);
    const QByteArray data = QFile::encodeName(dataName);
    if (::mkdirat(outputFd, data.constData(), 0777) != 0 && errno != EEXIST) {
        emit sendMsg(QStringLiteral("错误：无法创建目录 ") + exportFolder + "/" + dataName);
        return false;
    }
    const int dataFd = ::openat(outputFd, data.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dataFd < 0) {
        emit sendMsg(QStringLiteral("错误：无法创建目录 ") + exportFolder + "/" + dataName);
        return false;
    }
    // Staging made "Data" moments ago and only ever replaces its files, so the export may share them rather than
    // copy them a second time.
    const bool dataCopied = copyTree(apps + "/Data", dataFd, exportFolder + "/" + dataName, true);
    ::close(dataFd);
    return templateCopied && dataCopied;
}

bool Daochugongcheng::writeOutput(const QString& name, const QByteArrayList& parts) {
    const QByteArray encoded = QFile::encodeName(name);
    // A file the template placed goes first; a folder stays and the exclusive open fails.
    ::unlinkat(outputFd, encoded.constData(), 0);
    const int fd =
        ::openat(outputFd, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    for (const QByteArray& part : parts) {
        const char* data = part.constData();
        qint64 left = part.size();
        while (written && left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) written = false;
            data += n;
            left -= n;
        }
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
        const QString path = exportFolder + "/" + name;
        if (fd >= 0) ::unlinkat(outputFd, encoded.constData(), 0);
        qDebug().noquote() << QStringLiteral("写文件失败") << path;
        emit sendMsg(QStringLiteral("错误：写文件失败 ") + path);
    }
    return written;
}

QByteArray Daochugongcheng::landscapeGameJson() {
    return "{\r\n\t\"deviceOrientation\": \"landscape\",\r\n\t\"renderer\": \"webgl2\"\r\n}\r\n";
}

bool Daochugongcheng::withAppId(const QByteArray& text, const QString& appid, QByteArray& out, QString* why) {
    const auto fail = [why](const QString& reason) {
        qDebug().noquote() << reason;
        if (why) *why = reason;
        return false;
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("JSON解析错误：") + parseError.errorString());
    if (!document.isObject()) return fail(QStringLiteral("非JSON对象"));
    QJsonObject object = document.object();
    object.insert(QStringLiteral("appid"), appid);
    out = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return true;
}

bool Daochugongcheng::finishWeixin() {
    if (weixinLandscape && !writeOutput(QStringLiteral("game.json"), {landscapeGameJson()})) return false;
    const QString config = exportFolder + QStringLiteral("/project.config.json");
    QString why;
    QByteArray text, updated;
    const int fd = ::openat(outputFd, "project.config.json", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? QStringLiteral("文件不存在") : QString::fromLocal8Bit(std::strerror(errno));
    } else {
        if (boundedfile::readOpened(fd, text, nullptr, qint64{16} << 20) != boundedfile::Read::Ok)
            why = QStringLiteral("打开失败：不是可读的普通文件");
        ::close(fd);
    }
    if (why.isEmpty() && withAppId(text, weixinAppId, updated, &why)) {
        // Written as a new file in the job's own folder: the template's copy goes first.
        if (writeOutput(QStringLiteral("project.config.json"), {updated})) return true;
        why = QStringLiteral("写入失败");
    }
    emit sendMsg(QStringLiteral("错误：无法写入 appid：") + config + QStringLiteral("（") + why + QStringLiteral("）"));
    return false;
}

// The parts one after the other, so that a large script is written from where it lies rather than joined first.
bool Daochugongcheng::writeText(const QString& path, const QByteArrayList& parts) {
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QByteArray& part : parts) written = written && file.write(part) == part.size();
    if (!written || !file.flush()) {
        qDebug().noquote() << QStringLiteral("写文件失败") << path;
        emit sendMsg(QStringLiteral("错误：写文件失败 ") + path);
        return false;
    }
    return true;
}

bool Daochugongcheng::engineReady(const QString& templateName, const QStringList& files) {
    QStringList missing;
    for (const QString& file : files) {
        const QString path = appsFolder() + "/" + templateName + "/" + file;
        if (!QFileInfo(path).isFile()) missing << path;
    }
    if (missing.isEmpty()) return true;
    qDebug().noquote() << QStringLiteral("浏览器引擎文件缺失") << missing.join(QLatin1Char(' '));
    emit sendMsg(QStringLiteral("错误：缺少浏览器引擎文件，导出的游戏无法启动：") + missing.join(QStringLiteral("、")));
    return false;
}

void Daochugongcheng::ownScript(const QByteArray& name, const QByteArrayList& parts) {
    ownScriptName = name;
    ownScriptSize = 0;
    for (const QByteArray& part : parts) ownScriptSize += part.size();
    isOwnScript = [&parts](const QByteArray& bytes) {
        qint64 at = 0;
        for (const QByteArray& part : parts) {
            if (bytes.size() - at < part.size() ||
                std::memcmp(bytes.constData() + at, part.constData(), size_t(part.size())))
                return false;
            at += part.size();
        }
        return at == bytes.size();
    };
}

void Daochugongcheng::finish(bool ok) {
    // Written where the job began, or the job says where its files went instead.
    if (ok && outputFd >= 0) ok = outputStillInPlace();
    closeOutput();
    isOwnScript = nullptr;
    heldScripts.reset();
    busy = false;
    emit runend(ok);
}

void Daochugongcheng::run() {
    busy = true;
    const std::shared_ptr<ProMgr> manager = loadScript();
    if (!manager) return finish(false);
    // Packed in memory and written once, with the table that lets the program name the project's files and lines.
    // Every joined file ends with a line end, so a script that the runtime can run is longer than its last CR LF.
    std::string image;
    {
        const PlainText plain =
            packedPlainText(manager->scriptParts(), lineTable(manager->getLineMap(), projectName(), 0),
                            size_t(std::max<qint64>(manager->lineEnds(), 0)));
        if (plain.size > 2)
            image = packScriptImage(reinterpret_cast<const unsigned char*>(plain.bytes.get()), plain.size,
                                    packedTimestamp());
    }
    ownScriptName = "jsdata";
    ownScriptSize = qint64(image.size());
    // The same script packs to the same bytes; only the banner (which holds the time of packing) differs.
    isOwnScript = [&image](const QByteArray& bytes) {
        constexpr size_t banner = PackedScriptHeader::kBannerOffset, bannerEnd = banner + PackedScriptHeader::kBannerSize;
        const size_t size = image.size();
        return size > bannerEnd && size_t(bytes.size()) == size &&
               std::memcmp(bytes.constData(), image.data(), banner) == 0 &&
               std::memcmp(bytes.constData() + bannerEnd, image.data() + bannerEnd, size - bannerEnd) == 0;
    };
    if (!prepareFolder(QStringLiteral("CreateExe"), QStringLiteral("Data"))) return finish(false);

    const QString jsdata = exportFolder + "/jsdata";
    const bool packed = !image.empty();
    if (!writeOutput(QStringLiteral("jsdata"),
                     {packed ? QByteArray::fromRawData(image.data(), int(image.size())) : QByteArray()}))
        return finish(false);
    if (!packed) {
        qDebug().noquote() << QStringLiteral("jsdata 打包失败") << jsdata;
        emit sendMsg(QStringLiteral("错误：脚本打包失败（工程没有可运行的脚本，或 jsdata 无法写入）"));
        return finish(false);
    }
    struct stat runtime {};
    if (::fstatat(outputFd, "run", &runtime, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(runtime.st_mode) ||
        !(runtime.st_mode & S_IXUSR)) {
        emit sendMsg(QStringLiteral("错误：导出目录中没有运行程序 run（模板 CreateExe 缺失或不完整）"));
        return finish(false);
    }
    finish(true);
}

void Daochugongcheng::runWeb() {
    busy = true;
    if (!engineReady(QStringLiteral("CreateHtml"), kPageEngine)) return finish(false);
    QByteArrayList script;
    if (!loadWebScript(script)) return finish(false);
    ownScript("runjs.js", script);
    if (!prepareFolder(QStringLiteral("CreateHtml"), QStringLiteral("Data"))) return finish(false);
    if (!writeOutput(QStringLiteral("runjs.js"), script)) return finish(false);
    script.clear();
    assetList.clear();
    const int data = ::openat(outputFd, "Data", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (data >= 0) {
        collectAssets(data, QStringLiteral("Data"), 0);
        ::close(data);
    }
    if (assetList.isEmpty()) return finish(true);
    finish(writeOutput(QStringLiteral("assets.txt"), {assetList.toUtf8()}));
}

void Daochugongcheng::runWeixin() {
    busy = true;
    if (!engineReady(QStringLiteral("CreateWeixin"), {QStringLiteral("corvex-wx.js"), QStringLiteral("corvex.wasm")}))
        return finish(false);
    QByteArrayList script;
    {
        const std::shared_ptr<ProMgr> manager = loadScript();
        if (!manager) return finish(false);
        heldScripts = manager;
        script = weixinScriptParts(wholeScript(*manager));
    }
    ownScript("rungame.js", script);
    if (!prepareFolder(QStringLiteral("CreateWeixin"), QStringLiteral("resource"))) return finish(false);
    finish(writeOutput(QStringLiteral("rungame.js"), script) && finishWeixin());
}
