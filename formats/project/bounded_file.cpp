#include "formats/project/bounded_file.h"

#include <QFile>
#include <QFileInfo>

namespace boundedfile {

Read read(const QString& path, QByteArray& bytes, qint64* size, qint64 maxBytes) {
    // Only regular files: opening a FIFO named by a project would block.
    const QFileInfo info(path);
    if (!info.isFile()) return Read::Unreadable;
    if (size) *size = info.size();
    if (info.size() > maxBytes) return Read::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Read::Unreadable;
    // One byte more than allowed: the file may have grown since its size was looked at.
    bytes = file.read(maxBytes + 1);
    if (size) *size = bytes.size();
    if (bytes.size() > maxBytes) {
        bytes.clear();
        return Read::TooLarge;
    }
    return Read::Ok;
}

QString tooLargeText(const QString& path, qint64 size) {
    return QStringLiteral("%1 有 %2 MB，超过编辑器能打开的 %3 MB")
        .arg(path)
        .arg(double(size) / (1 << 20), 0, 'f', 1)
        .arg(kMaxScriptBytes >> 20);
}

}  // namespace boundedfile
