#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "formats/project/bounded_file.h"
#include "formats/project/script_text.h"

// A script file as an editor tab holds it: the text exactly as the file has it, how its bytes were read so that a
// save gives the same bytes back for every character left alone, and what the file was on disk, so that a change
// made outside the IDE is seen as one.
namespace scriptfile {

// Larger scripts are refused before anything is read: the editor could not hold them.
constexpr qint64 kMaxEditableBytes = boundedfile::kMaxScriptBytes;

// What a file was on disk when a tab last read or wrote it.
struct DiskState {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QByteArray hash;  // of the bytes; empty when only the file's times were looked at

    // Same size and modification time. Another stamp means other bytes; the same stamp proves nothing (a file system
    // that caches attributes shows an old one for seconds): the hash tells.
    bool sameStamp(const DiskState& other) const {
        return exists == other.exists && size == other.size && modified == other.modified;
    }
};

// The time and size of path, without reading it.
DiskState stamp(const QString& path);

enum class Read { Ok, Unreadable, TooLarge };

struct Script {
    // The text with "\n" line breaks; a file whose every line break is CR LF has them without the CR, any other CR
    // stays a character of the text.
    QString text;
    scripttext::Encoding encoding = scripttext::Encoding::Utf8;
    bool hasNul = false;
    bool byteOrderMark = false;
    bool crlf = false;
    DiskState disk;
    qint64 size = 0;  // bytes of the file
};

// Reads a regular file as a script; the size is checked before anything is read.
Read read(const QString& path, Script& script, qint64 maxBytes = kMaxEditableBytes);

// The bytes a save writes for text: UTF-8, with the file's byte-order mark and CR LF line breaks where it had them.
QByteArray bytes(const QString& text, bool byteOrderMark, bool crlf);

// Why a script read this way may not be saved; empty when it may.
QString readOnlyReason(const Script& script);

}  // namespace scriptfile
