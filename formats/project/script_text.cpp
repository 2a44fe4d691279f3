#include "formats/project/script_text.h"

#include <string>

#include "formats/project/text_file.h"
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

bool read(const QString& path, QString& text, Encoding& encoding) {
    QByteArray bytes;
    if (!textfile::readBytes(path, bytes)) return false;
    encoding = decode(bytes, text);
    return true;
}

}  // namespace scripttext
