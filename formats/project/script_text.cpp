#include "formats/project/script_text.h"

#include <string>

#include "formats/project/bounded_file.h"
#include "formats/script_encoding.h"

namespace scripttext {

// The same rule the runtime and the exporters read scripts by.
Encoding decode(const QByteArray& bytes, QString& text) {
    std::string utf8;
    switch (scriptbytes::decode(bytes.constData(), size_t(bytes.size()), utf8)) {
        case scriptbytes::Encoding::Utf8:
            text = QString::fromUtf8(bytes);
            return Encoding::Utf8;
        case scriptbytes::Encoding::Gbk:
            text = QString::fromUtf8(utf8.data(), int(utf8.size()));
            return Encoding::Gbk;
        default:
            text = QString::fromUtf8(bytes);
            return Encoding::Undecodable;
    }
}

bool read(const QString& path, QString& text, Encoding& encoding, qint64* tooLarge) {
    QByteArray bytes;
    qint64 size = 0;
    const boundedfile::Read read = boundedfile::read(path, bytes, &size);
    if (read == boundedfile::Read::TooLarge && tooLarge) *tooLarge = size;
    if (read != boundedfile::Read::Ok) return false;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    encoding = decode(bytes, text);
    return true;
}

}  // namespace scripttext
