#include "ide/editor/script_file.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace scriptfile {

DiskState stamp(const QString& path) {
    DiskState state;
    const QFileInfo info(path);
    state.exists = info.isFile();
    if (!state.exists) return state;
    state.size = info.size();
    state.modified = info.fileTime(QFileDevice::FileModificationTime);
    return state;
}

Read read(const QString& path, Script& script, qint64 maxBytes) {
    const DiskState before = stamp(path);
    QByteArray raw;
    switch (boundedfile::read(path, raw, &script.size, maxBytes)) {
        case boundedfile::Read::Unreadable:
            return Read::Unreadable;
        case boundedfile::Read::TooLarge:
            return Read::TooLarge;
        case boundedfile::Read::Ok:
            break;
    }
    script.disk = before;
    script.disk.hash = QCryptographicHash::hash(raw, QCryptographicHash::Sha1);
    script.byteOrderMark = raw.startsWith("\xEF\xBB\xBF");
    if (script.byteOrderMark) raw.remove(0, 3);
    script.hasNul = raw.contains('\0');
    script.encoding = scripttext::decode(raw, script.text);
    // Shown whole, read-only: the text goes on past the NUL.
    if (script.hasNul) script.text = QString::fromUtf8(raw.constData(), raw.size());
    const int feeds = script.text.count(QLatin1Char('\n'));
    script.crlf = feeds > 0 && script.text.count(QStringLiteral("\r\n")) == feeds;
    if (script.crlf) script.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Read::Ok;
}

QByteArray bytes(const QString& text, bool byteOrderMark, bool crlf) {
    QByteArray out = byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    if (!crlf) return out + text.toUtf8();
    QString withCr = text;
    withCr.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out + withCr.toUtf8();
}

QString readOnlyReason(const Script& script) {
    if (script.hasNul) return QStringLiteral("文件中有 NUL 字节，只读打开，以免保存时改动其中的字节");
    if (script.encoding == scripttext::Encoding::Undecodable)
        return QStringLiteral("文件既不是 UTF-8 也不是 GBK 文本，只读打开，以免保存时改动其中的字节");
    return QString();
}

}  // namespace scriptfile
