#include "ide/debug/debug_mark_files.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSharedMemory>
#include <QStringList>

#include "formats/project/project_bounds.h"
#include "formats/project/text_file.h"
#include "ide/debug/shared_block.h"

namespace {
// Both files are entries of the project folder: a link out of it is neither read nor written through.
void writeFile(const QString& folder, const QString& path, const QByteArray& bytes) {
    if (!ProjectBounds(folder).contains(path) || !textfile::writeAtomically(path, bytes))
        qDebug().noquote() << QStringLiteral("写文件失败");
}

QJsonObject readObject(const QString& folder, const QString& path, QByteArray* bytes, bool& opened) {
    QFile file(path);
    opened = ProjectBounds(folder).contains(path) && file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!opened) return QJsonObject();
    const QByteArray text = file.readAll();
    if (bytes) *bytes = text;
    return QJsonDocument::fromJson(text).object();
}
}  // namespace

void DebugMarkFiles::setProject(const QString& folder, const QString& name) {
    projectFolder = folder;
    proName = name;
}

QString DebugMarkFiles::fileKey(const QString& fileName) const {
    const int cut = proName.size() + 1;
    return fileName.size() > cut ? fileName.mid(cut) : fileName;
}

QByteArray DebugMarkFiles::fileBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented) + "\n";
}

void DebugMarkFiles::writeDebugMemory(const QByteArray& text) {
    if (!debugMemory) return;
    if (!debugMemory->lock()) {
        qDebug().noquote() << QStringLiteral("debugChange lock err");
        return;
    }
    // A breakpoint text the block cannot hold is not cut into broken JSON: the runtime then sees none.
    if (sharedblock::fits(*debugMemory, text)) {
        sharedblock::writeText(*debugMemory, text);
    } else {
        qDebug().noquote() << QStringLiteral("breakpoints too large for game_debug");
        sharedblock::writeText(*debugMemory, QByteArray());
    }
    debugMemory->unlock();
}

void DebugMarkFiles::loadDebugFile() {
    QByteArray bytes;
    bool opened = false;
    debugJson = readObject(projectFolder, projectFolder + "/debug", &bytes, opened);
    if (!opened) return;
    const int end = bytes.indexOf('\0');
    writeDebugMemory(end < 0 ? bytes : bytes.left(end));
}

void DebugMarkFiles::loadBookMarkFile() {
    bool opened = false;
    bookMarkJson = readObject(projectFolder, projectFolder + "/bookmark", nullptr, opened);
}

void DebugMarkFiles::debugChange(const QString& fileName, const QVector<int>& lines) {
    QStringList numbers;
    for (int line : lines) numbers << QString::number(line);
    debugJson.insert(fileKey(fileName), numbers.join(','));
    const QByteArray bytes = fileBytes(debugJson);
    writeFile(projectFolder, projectFolder + "/debug", bytes);
    writeDebugMemory(bytes);
}

void DebugMarkFiles::bookMarkChange(const QString& fileName, int n, bool ishave) {
    const QString key = fileKey(fileName);
    const QString num = QString::number(n);
    const QString entry = key + "," + num;
    QJsonArray arr = bookMarkJson.value(QStringLiteral("arr")).toArray();
    QJsonObject files = bookMarkJson.value(QStringLiteral("data")).toObject();
    QStringList list = files.value(key).toString().split(',');
    if (ishave) {
        if (!list.contains(num)) list << num;
        if (!arr.contains(entry)) arr.append(entry);
    } else {
        list.removeOne(num);
        for (int i = arr.size() - 1; i >= 0; --i) {
            if (arr.at(i).toString() == entry) arr.removeAt(i);
        }
    }
    files.insert(key, list.join(','));
    bookMarkJson.insert(QStringLiteral("arr"), arr);
    bookMarkJson.insert(QStringLiteral("data"), files);
    writeFile(projectFolder, projectFolder + "/bookmark", fileBytes(bookMarkJson));
}

void DebugMarkFiles::deleteAllBreakpoints() {
    writeFile(projectFolder, projectFolder + "/debug", QByteArray("\n"));
    debugJson = QJsonObject();
    writeDebugMemory(QByteArray());
}

void DebugMarkFiles::clearDebugMemory() {
    writeDebugMemory(QByteArray());
}
