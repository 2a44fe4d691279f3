#include "formats/project/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace textfile {

bool readText(const QString& path, QString& out, bool cutAtNul) {
    // Only regular files: opening a FIFO named by a project would block.
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (cutAtNul) {
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
    }
    if (bytes.contains('\r')) bytes.replace("\r\n", "\n");
    out = QString::fromUtf8(bytes.constData(), bytes.size());
    return true;
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so a short write (full disk, file size limit) shows in write()'s result; a buffered QSaveFile
    // reports success at commit after writing only part of the bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool saveText(const QString& path, const QString& text) {
    return writeAtomically(path, text.toUtf8());
}

void TextSnapshot::remember(const QString& path, const QString& text) {
    const QFileInfo info(path);
    valid_ = info.isFile();
    path_ = path;
    modified_ = info.fileTime(QFileDevice::FileModificationTime);
    size_ = info.size();
    text_ = text;
}

bool TextSnapshot::refresh(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        valid_ = false;
        return false;
    }
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    if (valid_ && path == path_ && modified == modified_ && info.size() == size_) return true;
    QString text;
    if (!readText(path, text, false)) {
        valid_ = false;
        return false;
    }
    valid_ = true;
    path_ = path;
    modified_ = modified;
    size_ = info.size();
    text_ = text;
    return true;
}

bool TextSnapshot::differsFrom(const QString& path, const QString& text) {
    if (!refresh(path)) return true;
    return text != text_;
}

bool TextSnapshot::differsFrom(const QString& path, int length, const std::function<QString()>& text) {
    if (!refresh(path)) return true;
    if (length != text_.size()) return true;
    return text() != text_;
}

}  // namespace textfile
