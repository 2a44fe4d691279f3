#include "ide/export/Daochugongcheng.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "formats/packed_line_table.h"
#include "formats/packed_script_writer.h"
#include "formats/project/ProMgr.h"
#include "formats/project/project_bounds.h"
#include "ide/platform/app_folder.h"
#include "ide/projects/file_operations.h"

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

PlainText packedPlainText(const QByteArray& bytes, const QByteArray& table) {
    const char* data = bytes.constData();
    const size_t size = size_t(bytes.size());
    PlainText out;
    out.bytes.reset(new char[size + size_t(std::count(data, data + size, '\n')) + size_t(table.size()) + 1]);
    char* const start = out.bytes.get();
    char* to = start;
    for (size_t from = 0; from < size;) {
        const void* found = std::memchr(data + from, '\n', size - from);
        const size_t end = found ? size_t(static_cast<const char*>(found) - data) : size;
        std::memcpy(to, data + from, end - from);
        to += end - from;
        if (!found) break;
        if (end == 0 || data[end - 1] != '\r') *to++ = '\r';
        *to++ = '\n';
        from = end + 1;
    }
    out.size = placeLineTable(start, size_t(to - start), std::string_view(table.constData(), size_t(table.size())));
    return out;
}

}  // namespace

// The browser build of the engine that the page (and the Android package's web content) starts.
const QStringList Daochugongcheng::kPageEngine = {QStringLiteral("corvex.js"), QStringLiteral("corvex.wasm")};

Daochugongcheng::Daochugongcheng(QObject* parent) : QObject(parent) {}

Daochugongcheng::~Daochugongcheng() = default;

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
    QStringList openFolders;
    return copyTree(src, dst, ProjectBounds(src), openFolders, false);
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

// Two copies that meet at one file: the template's file is there and stays.
bool alreadyPlaced(const QString& path) {
    const QFileInfo existing(path);
    return existing.isFile() && !existing.isSymLink();
}

}  // namespace

// The export never holds a symbolic link: a link whose target lies inside the copied folder is copied as what it
// points to; one that leads out, dangles or loops is refused and fails the copy. Only a file that is already there
// (the template's, met again in "Data") is a warning; any other file that cannot be copied fails the copy.
bool Daochugongcheng::copyTree(const QString& src, const QString& dst, const ProjectBounds& bounds,
                               QStringList& openFolders, bool shareFiles) {
    if (!QDir().mkpath(dst)) {
        qDebug() << "Cannot create destination directory.";
        emit sendMsg(QStringLiteral("错误：无法创建目录 ") + dst);
        return false;
    }
    openFolders.append(QFileInfo(src).canonicalFilePath());
    bool copied = true;
    auto fail = [&](const QString& line) {
        emit sendMsg(line);
        copied = false;
    };
    // Names that begin with a dot are files like any other here.
    const QFileInfoList entries = QDir(src).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
        const QString target = dst + "/" + entry.fileName();
        if (hasControlCharacter(entry.fileName())) {
            fail(QStringLiteral("错误：文件名含有换行或控制字符，已拒绝：") + printablePath(entry.filePath()));
            continue;
        }
        QString source = entry.filePath();
        if (entry.isSymLink()) {
            source = entry.canonicalFilePath();
            if (source.isEmpty()) {
                fail(QStringLiteral("错误：文件复制失败（链接指向的文件不存在）") + entry.filePath());
                continue;
            }
            if (!bounds.contains(entry.filePath()) || openFolders.contains(source)) {
                fail(QStringLiteral("错误：链接指向导出内容之外，已拒绝：") + entry.filePath());
                continue;
            }
        }
        if (QFileInfo(source).isDir()) {
            // An export folder chosen inside the copied folder is not copied into itself.
            const QString from = QFileInfo(source).canonicalFilePath();
            const QString into = QFileInfo(dst).canonicalFilePath();
            if (into == from || into.startsWith(from + "/")) continue;
            if (!copyTree(source, target, bounds, openFolders, shareFiles)) copied = false;
            continue;
        }
        if (entry.fileName().endsWith(QLatin1String(".exe"))) continue;  // Windows programs have no use here
        const QString name = entry.fileName() == QLatin1String("Corvex") ? QStringLiteral("run") : entry.fileName();
        const QString destination = dst + "/" + name;
        if (!QFileInfo(source).isFile()) {
            fail(QStringLiteral("错误：文件复制失败（不是普通文件）") + entry.filePath());
            continue;
        }
        const bool fileCopied = shareFiles ? shareOrCopyFile(source, destination) : copyFileData(source, destination);
        if (fileCopied) continue;
        if (alreadyPlaced(destination)) {
            qDebug().noquote() << QStringLiteral("文件复制失败") << destination;
            emit sendMsg(QStringLiteral("警告：文件已存在，保留模板中的文件 ") + destination);
        } else {
            fail(QStringLiteral("错误：文件复制失败 ") + destination);
        }
    }
    // The listing leaves out names it cannot decode.
    for (const QString& entry : undecodableEntries(src, true))
        fail(QStringLiteral("错误：文件复制失败（文件名不是有效的 UTF-8）") + entry);
    openFolders.removeLast();
    return copied;
}

void Daochugongcheng::collectAssets(const QString& folder) {
    const QDir base = QFileInfo(folder).absoluteDir();
    std::function<void(const QString&)> walk = [&](const QString& path) {
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                               QDir::Name | QDir::DirsLast);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && !entry.isSymLink())
                walk(entry.filePath());
            else if (entry.isFile())
                assetList += base.relativeFilePath(entry.absoluteFilePath()) + "\n";
        }
    };
    if (QFileInfo(folder).isDir()) walk(folder);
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

bool Daochugongcheng::loadScript(ProMgr& manager) {
    manager.loadPro(projectFile);
    for (const QString& notice : manager.getNotices()) emit sendMsg(notice);
    QString failure = manager.getFailure();
    if (failure.isEmpty() && manager.isTooLarge()) failure = QStringLiteral("错误：工程的脚本过大，游戏无法运行");
    if (failure.isEmpty()) return true;
    emit sendMsg(failure);
    return false;
}

QString Daochugongcheng::projectName() const {
    return QFileInfo(projectFile).dir().dirName();
}

bool Daochugongcheng::loadWebScript(QByteArrayList& parts) {
    ProMgr manager;
    if (!loadScript(manager)) return false;
    parts = webScriptParts(manager.getScriptUtf8(), manager.getLineMap(), projectName());
    return true;
}

bool Daochugongcheng::prepareFolder(const QString& templateName, const QString& dataName) {
    const QString apps = appsFolder();
    if ((QFileInfo::exists(exportFolder) || QFileInfo(exportFolder).isSymLink()) &&
        !removeDirectoryTree(exportFolder)) {
        qDebug().noquote() << QStringLiteral("无法清空导出目录") << exportFolder;
        emit sendMsg(QStringLiteral("错误：无法清空导出目录 ") + exportFolder);
        return false;
    }
    // Both copies run; either failing fails the export.
    const bool templateCopied = copyDirectory(apps + "/" + templateName, exportFolder);
    // Staging made "Data" moments ago and only ever replaces its files, so the export may share them rather than
    // copy them a second time.
    QStringList openFolders;
    const bool dataCopied =
        copyTree(apps + "/Data", exportFolder + "/" + dataName, ProjectBounds(apps + "/Data"), openFolders, true);
    return templateCopied && dataCopied;
}

bool Daochugongcheng::writeText(const QString& path, const QByteArray& bytes) {
    return writeText(path, QByteArrayList{bytes});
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

void Daochugongcheng::finish(bool ok) {
    busy = false;
    emit runend(ok);
}

void Daochugongcheng::run() {
    busy = true;
    ProMgr manager;
    if (!loadScript(manager)) return finish(false);
    // Packed in memory and written once, with the table that lets the program name the project's files and lines.
    // Every joined file ends with a line end, so a script that the runtime can run is longer than its last CR LF.
    std::string image;
    {
        const PlainText plain =
            packedPlainText(manager.getScriptUtf8(), lineTable(manager.getLineMap(), projectName(), 0));
        if (plain.size > 2)
            image = packScriptImage(reinterpret_cast<const unsigned char*>(plain.bytes.get()), plain.size,
                                    packedTimestamp());
    }
    if (!prepareFolder(QStringLiteral("CreateExe"), QStringLiteral("Data"))) return finish(false);

    const QString jsdata = exportFolder + "/jsdata";
    const bool packed = !image.empty();
    if (!writeText(jsdata, packed ? QByteArray::fromRawData(image.data(), int(image.size())) : QByteArray()))
        return finish(false);
    if (!packed) {
        qDebug().noquote() << QStringLiteral("jsdata 打包失败") << jsdata;
        emit sendMsg(QStringLiteral("错误：脚本打包失败（工程没有可运行的脚本，或 jsdata 无法写入）"));
        return finish(false);
    }
    if (!QFileInfo(exportFolder + "/run").isExecutable()) {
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
    if (!prepareFolder(QStringLiteral("CreateHtml"), QStringLiteral("Data"))) return finish(false);
    if (!writeText(exportFolder + "/runjs.js", script)) return finish(false);
    script.clear();
    assetList.clear();
    collectAssets(exportFolder + "/Data");
    if (assetList.isEmpty()) return finish(true);
    finish(writeText(exportFolder + "/assets.txt", assetList.toUtf8()));
}

void Daochugongcheng::runWeixin() {
    busy = true;
    if (!engineReady(QStringLiteral("CreateWeixin"), {QStringLiteral("corvex-wx.js"), QStringLiteral("corvex.wasm")}))
        return finish(false);
    QByteArrayList script;
    {
        ProMgr manager;
        if (!loadScript(manager)) return finish(false);
        script = weixinScriptParts(manager.getScriptUtf8());
    }
    if (!prepareFolder(QStringLiteral("CreateWeixin"), QStringLiteral("resource"))) return finish(false);
    finish(writeText(exportFolder + "/rungame.js", script));
}
