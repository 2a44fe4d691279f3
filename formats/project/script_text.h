#pragma once
#include <QByteArray>
#include <QString>

// Script files as editors meet them: UTF-8, or GBK/GB18030 as editors on Chinese systems write, or neither. A text is
// only ever decoded in a way that gives back the file's bytes when written in the same encoding, so that nothing
// saves replacement characters over bytes a file held.
namespace scripttext {

enum class Encoding {
    Utf8,
    Gbk,          // read as GB18030; saving writes UTF-8
    Undecodable,  // neither (or holding NUL bytes): the text shows U+FFFD and must never be written back
};

// The text of a script's bytes: UTF-8 when they are well-formed UTF-8, else GB18030 when they decode as GB18030 and
// encode back to the same bytes, else UTF-8 with U+FFFD for each invalid sequence.
Encoding decode(const QByteArray& bytes, QString& text);

// Reads a regular file as a script: a leading UTF-8 byte-order mark is dropped and "\r\n" becomes "\n" before the
// bytes are decoded. False when it is no regular file, does not open, or is larger than the editor opens (then
// tooLarge, when given, receives its size and nothing is read).
bool read(const QString& path, QString& text, Encoding& encoding, qint64* tooLarge = nullptr);

}  // namespace scripttext
