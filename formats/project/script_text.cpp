#include "formats/project/script_text.h"

#include <iconv.h>
#include <QTextCodec>
#include <cerrno>

#include "formats/project/text_file.h"

namespace scripttext {

namespace {

// The bytes converted whole between two encodings that iconv knows; false at the first invalid or incomplete sequence.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    QByteArray source = in;
    char* inPtr = source.data();
    size_t inLeft = size_t(source.size());
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, int(sizeof buffer - outLeft));
        if (done == size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

bool isUtf8(const QByteArray& bytes, QString& text) {
    QTextCodec::ConverterState state;
    text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

}  // namespace

Encoding decode(const QByteArray& bytes, QString& text) {
    const bool hasNul = bytes.contains('\0');
    if (isUtf8(bytes, text) && !hasNul) return Encoding::Utf8;
    QByteArray utf8, back;
    if (!hasNul && convert("UTF-8", "GB18030", bytes, utf8) && convert("GB18030", "UTF-8", utf8, back) &&
        back == bytes) {
        text = QString::fromUtf8(utf8);
        return Encoding::Gbk;
    }
    text = QString::fromUtf8(bytes);
    return Encoding::Undecodable;
}

bool read(const QString& path, QString& text, Encoding& encoding) {
    QByteArray bytes;
    if (!textfile::readBytes(path, bytes)) return false;
    encoding = decode(bytes, text);
    return true;
}

}  // namespace scripttext
