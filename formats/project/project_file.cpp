#include "formats/project/project_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "formats/project/text_file.h"

namespace projectfile {

bool isPathComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isSafeRelativePath(const QStringList& parts) {
    if (parts.isEmpty()) return false;
    for (const QString& part : parts)
        if (!isPathComponent(part)) return false;
    return true;
}

Location locationOf(const QString& gmpPath) {
    Location location;
    const QFileInfo info(gmpPath);
    location.proName = info.fileName();
    location.proName.chop(4);
    location.proPath = info.path();
    location.proPath.chop(location.proName.size() + 1);
    return location;
}

ReadStatus readProjectFile(const QString& path, QJsonObject& project) {
    QString text;
    if (!textfile::readText(path, text, false)) return ReadStatus::OpenFailed;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return ReadStatus::NotAnObject;
    project = document.object();
    return ReadStatus::Ok;
}

bool saveProjectFile(const QString& path, const QJsonObject& project) {
    // A project file that does not parse is the user's to repair; never replace it.
    QJsonObject existing;
    if (QFileInfo::exists(path) && readProjectFile(path, existing) == ReadStatus::NotAnObject) return false;
    return textfile::writeAtomically(path, QJsonDocument(project).toJson());
}

QByteArray newProjectText(const QString& name) {
    // Qt escapes the string as JSON; cut it out of a one-element array.
    QByteArray quoted = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(1, quoted.size() - 2);
    return "{\"proName\":" + quoted + ",\"file\":{\"n\":[\"main.js\"]},\"scene\":{}}";
}

namespace {

int firstIndexOf(const QJsonArray& array, const QString& value) {
    for (int i = 0; i < array.size(); ++i)
        if (array.at(i).isString() && array.at(i).toString() == value) return i;
    return -1;
}

enum class EditKind { Rename, Remove };

QJsonObject editEntry(EditKind kind, const QString& newName, QStringList parts, QJsonObject node) {
    if (parts.isEmpty()) return node;
    const QString head = parts.takeFirst();
    QJsonArray arr = node.value(QLatin1String("n")).toArray();
    QJsonObject subs = node.value(QLatin1String("c")).toObject();
    if (parts.isEmpty()) {
        const int at = firstIndexOf(arr, head);
        if (at >= 0) {
            arr.removeAt(at);
            if (kind == EditKind::Rename) arr.insert(at, newName);
        }
        if (subs.contains(head)) {
            const QJsonValue moved = subs.take(head);
            if (kind == EditKind::Rename) subs.insert(newName, moved);
        }
    } else {
        subs.insert(head, editEntry(kind, newName, parts, subs.value(head).toObject()));
    }
    node.insert(QLatin1String("n"), arr);
    node.insert(QLatin1String("c"), subs);
    return node;
}

}  // namespace

QJsonObject addToFileTree(const QString& name, QStringList folderParts, QJsonObject node) {
    if (folderParts.isEmpty()) return node;
    const QString head = folderParts.takeFirst();
    const QJsonArray arr = node.value(QLatin1String("n")).toArray();
    QJsonObject subs = node.value(QLatin1String("c")).toObject();
    if (folderParts.isEmpty()) {
        QJsonObject target = subs.contains(head) ? subs.value(head).toObject() : QJsonObject();
        QJsonArray tArr = target.value(QLatin1String("n")).toArray();
        QJsonObject tSubs = target.value(QLatin1String("c")).toObject();
        int k = 0;
        while (k < tArr.size() && tSubs.contains(tArr.at(k).toString())) ++k;
        if (firstIndexOf(tArr, name) < 0) tArr.insert(k, name);
        if (!name.contains(QLatin1String(".js")) && !tSubs.contains(name)) tSubs.insert(name, QJsonObject());
        target.insert(QLatin1String("n"), tArr);
        target.insert(QLatin1String("c"), tSubs);
        subs.insert(head, target);
    } else {
        subs.insert(head, addToFileTree(name, folderParts, subs.value(head).toObject()));
    }
    node.insert(QLatin1String("n"), arr);
    node.insert(QLatin1String("c"), subs);
    return node;
}

QJsonObject renameInFileTree(const QString& newName, QStringList itemParts, QJsonObject node) {
    return editEntry(EditKind::Rename, newName, itemParts, node);
}

QJsonObject removeFromFileTree(const QString& name, QStringList itemParts, QJsonObject node) {
    Q_UNUSED(name);
    return editEntry(EditKind::Remove, QString(), itemParts, node);
}

}  // namespace projectfile
