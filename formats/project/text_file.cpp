#include "formats/project/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdint>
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

qint64 utf16Length(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    qint64 units = 0;
    while (p < end) {
        // Eight ASCII bytes at a time.
        std::uint64_t word = 0;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
            p += 8;
            units += 8;
            continue;
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            ++units;
            continue;
        }
        int extra = 0;
        char32_t code = 0, least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return -1;
        }
        if (end - p <= extra) return -1;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return -1;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
        p += extra + 1;
        units += extra == 3 ? 2 : 1;
    }
    return units;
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

}  // namespace textfile
