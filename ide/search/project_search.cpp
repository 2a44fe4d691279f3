/*
 * Walks the project file's tree of listed entries, resolving every name through ProjectBounds from
 * the project folder. In that tree each node's "n" array names its entries and its "c" object
 * holds the node of each sub-folder. Find reads each listed file and fills a QStandardItemModel
 * with a file row per matching file and a hit row per occurrence. Replace rewrites each matching
 * file as UTF-8 through the opened ProjectRoot. Both skip entries the bounds refuse and files that
 * cannot be read.
 */
#include "ide/search/project_search.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QStandardItemModel>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/project/project_root.h"
#include "formats/project/script_text.h"
#include "formats/project/text_file.h"

namespace project_search {

namespace {

// The path of a listed entry, or empty when the gate refuses it (a name that is no single component, or a link out).
QString joinPath(const ProjectBounds& bounds, const QString& folder, const QString& name) {
    QString path = bounds.entry(folder, name);
    // Collapses each "//" into "/", so "/p//a.lua" becomes "/p/a.lua".
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// A script larger than the editor opens is not read; notice names it with what was left undone.
bool readText(const QString& path, QString* text, const std::function<void(const QString&)>& notice,
              const QString& undone, scripttext::Encoding* encoding = nullptr) {
    scripttext::Encoding read = scripttext::Encoding::Utf8;
    qint64 tooLarge = -1;
    // Any failed read returns false, but notice is called only when tooLarge was set to a size;
    // other failures pass silently.
    if (!scripttext::read(path, *text, read, &tooLarge)) {
        if (tooLarge >= 0 && notice)
            notice(QStringLiteral("警告：") + boundedfile::tooLargeText(path, tooLarge) + QStringLiteral("，") +
                   undone);
        return false;
    }
    // *encoding is written only on success, so the caller's default stays after a failed read.
    if (encoding) *encoding = read;
    return true;
}

QStandardItem* readOnlyRow(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

}  // namespace

QString hitRowText(int line, const QString& passed, const QString& marked) {
    return QStringLiteral("%1 %2 %3").arg(QString::number(line) + QLatin1Char(':'), -8).arg(passed, marked);
}

namespace {

int findInTree(const ProjectBounds& bounds, const QString& folderPath, const QJsonObject& node, QStandardItem* parent,
               const QString& text, const std::function<void(const QString&)>& notice) {
    if (text.isEmpty() || !node.contains(QStringLiteral("n"))) return 0;
    const QJsonArray names = node.value(QStringLiteral("n")).toArray();
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    int count = 0;
    for (const QJsonValue& value : names) {
        const QString name = value.toString();
        const QString path = joinPath(bounds, folderPath, name);
        if (path.isEmpty()) continue;
        // A listed folder is searched only when it is a directory on disk; otherwise the entry is
        // dropped, not read as a file.
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir())
                count += findInTree(bounds, path, folders.value(name).toObject(), parent, text, notice);
            continue;
        }
        if (!QFileInfo(path).isFile()) continue;
        QString content;
        if (!readText(path, &content, notice, QStringLiteral("未搜索")) || !content.contains(text)) continue;
        // The file row is added only after the content is known to contain text.
        QStandardItem* fileRow = readOnlyRow(path);
        parent->appendRow(fileRow);
        const QStringList lines = content.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QString remaining = lines.at(i);
            QString passed;
            // Each occurrence is cut off with everything before it, so matches never overlap. For
            // "a=foo(foo)" and "foo", the first hit has passed "" and marked
            // "a=&c(&cfooc&)c&(foo)", and the second has passed "a=foo" and marked
            // "(&c(&cfooc&)c&)".
            for (int p = remaining.indexOf(text); p >= 0; p = remaining.indexOf(text)) {
                const QString marked = (remaining.left(p) + QStringLiteral("&c(&c") + text + QStringLiteral("c&)c&") +
                                        remaining.mid(p + text.size()))
                                           .trimmed();
                fileRow->appendRow(readOnlyRow(hitRowText(i + 1, passed, marked)));
                ++count;
                passed += remaining.left(p + text.size());
                remaining = remaining.mid(p + text.size());
            }
        }
    }
    return count;
}

void replaceInTree(const ProjectBounds& bounds, const ProjectRoot& root, const QString& folderPath,
                   const QJsonObject& node, const QString& text,
                   const QString& replacement, const std::function<void()>& reportFailure,
                   const std::function<void(const QString&)>& notice) {
    if (text.isEmpty() || !node.contains(QStringLiteral("n"))) return;
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        const QString path = joinPath(bounds, folderPath, name);
        if (path.isEmpty()) continue;
        // Unlike find, a listed folder name that is not a directory falls through and is replaced
        // as a file when it is one.
        if (folders.contains(name) && QFileInfo(path).isDir()) {
            replaceInTree(bounds, root, path, folders.value(name).toObject(), text, replacement, reportFailure,
                          notice);
            continue;
        }
        if (!QFileInfo(path).isFile()) continue;
        QString content;
        scripttext::Encoding encoding = scripttext::Encoding::Utf8;
        if (!readText(path, &content, notice, QStringLiteral("未替换"), &encoding) || !content.contains(text)) continue;
        // Replacement characters never go over bytes the file held.
        if (encoding == scripttext::Encoding::Undecodable) {
            if (notice) notice(QStringLiteral("警告：%1 既不是 UTF-8 也不是 GBK 文本，未替换其中的内容").arg(path));
            continue;
        }
        if (encoding == scripttext::Encoding::Gbk && notice)
            notice(QStringLiteral("警告：%1 不是 UTF-8 文本，已按 GBK 读入，替换后写成 UTF-8").arg(path));
        // Every occurrence in the whole content is replaced, including ones that span lines.
        content.replace(text, replacement);
        // Looked up from the project folder as opened: a link inside the project is written as the file it names, one
        // that leads out is not written through.
        if (!textfile::writeFile(path, content.toUtf8(), &root)) {
            if (reportFailure) reportFailure();
            // Returning leaves the rest of this folder's entries untouched; a recursive caller
            // then goes on with its own next entry.
            return;
        }
    }
}

}  // namespace

// The folder given at the top is the project folder: nothing below it is read or written outside it.
int findInFolder(const QString& folderPath, const QJsonObject& node, QStandardItem* parent, const QString& text,
                 const std::function<void(const QString&)>& notice) {
    // The bounds are rooted at folderPath, the same folder the walk starts in.
    return findInTree(ProjectBounds(folderPath), folderPath, node, parent, text, notice);
}

QStandardItemModel* searchProject(const projectfile::Location& project, const QString& text, QJsonObject* proJson,
                                  const std::function<void(const QString&)>& notice) {
    if (text.isEmpty()) return nullptr;
    const QString root = project.folder();
    // A project file that no longer parses leaves the open project's object as it was.
    if (projectfile::readProjectFile(project.projectFile(), *proJson) != projectfile::ReadStatus::Ok) return nullptr;
    // The model has no parent: the caller owns it until it is handed to a tree.
    auto* model = new QStandardItemModel();
    const int count =
        findInFolder(root, proJson->value(QStringLiteral("file")).toObject(), model->invisibleRootItem(), text, notice);
    // The summary row is appended after every file row, so it is always the last top-level row.
    model->invisibleRootItem()->appendRow(
        readOnlyRow(QStringLiteral("共搜索到") + QString::number(count) + QStringLiteral("处")));
    return model;
}

void replaceInFolder(const QString& folderPath, const QJsonObject& node, const QString& text,
                     const QString& replacement, const std::function<void()>& reportFailure,
                     const std::function<void(const QString&)>& notice, const ProjectRoot* root) {
    // A given root is used only while it is open; otherwise one is opened on folderPath for this
    // call alone.
    const ProjectRoot opened = root && root->isOpen() ? *root : ProjectRoot(folderPath);
    replaceInTree(ProjectBounds(folderPath), opened, folderPath, node, text, replacement, reportFailure, notice);
}

QString tabPathFor(const QString& proPath, const QString& filePath) {
    QString path = filePath;
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    // With proPath "/w/game" and "/w//game/src/a.lua", the collapse gives "/w/game/src/a.lua" and
    // the prefix "/w/game/" leaves "src/a.lua". An empty proPath removes only a leading "/".
    const QString prefix = proPath.endsWith(QLatin1Char('/')) ? proPath : proPath + QLatin1Char('/');
    if (!proPath.isEmpty() && path.startsWith(prefix)) path = path.mid(prefix.size());
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return path;
}

}  // namespace project_search
