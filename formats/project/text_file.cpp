#include "formats/project/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace textfile {

bool readBytes(const QString& path, QByteArray& bytes) {
    // Only regular files: opening a FIFO named by a project would block.
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    file.close();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size()))) bytes.replace("\r\n", "\n");
    return true;
}

bool readText(const QString& path, QString& out, bool cutAtNul) {
    QByteArray bytes;
    if (!readBytes(path, bytes)) return false;
    if (cutAtNul) {
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
    }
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

namespace {

bool readRaw(const QString& path, QByteArray& raw) {
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    raw = file.readAll();
    return true;
}

}  // namespace

Form formOf(const QByteArray& raw) {
    Form form;
    form.byteOrderMark = raw.startsWith("\xEF\xBB\xBF");
    const int crlfs = raw.count("\r\n");
    form.crlf = crlfs > 0 && crlfs * 2 >= raw.count('\n');
    return form;
}

bool readWithForm(const QString& path, QByteArray& text, Form& form) {
    if (!readRaw(path, text)) return false;
    form = formOf(text);
    if (form.byteOrderMark) text.remove(0, 3);
    text.replace("\r\n", "\n");
    return true;
}

QByteArray inForm(const QByteArray& text, Form form) {
    QByteArray out = form.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    if (!form.crlf) return out + text;
    QByteArray withCr = text;
    withCr.replace("\n", "\r\n");
    return out + withCr;
}

Written writeInForm(const QString& path, const QByteArray& text, Form form) {
    const QByteArray bytes = inForm(text, form);
    QByteArray now;
    if (readRaw(path, now) && now == bytes) return Written::Unchanged;
    return writeAtomically(path, bytes) ? Written::Changed : Written::Failed;
}

}  // namespace textfile
