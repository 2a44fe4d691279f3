#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "formats/project/bounded_file.h"

class ProjectRoot;

// Script and project text files: UTF-8 without byte-order mark, read with CR LF as LF. A write changes the text of the
// file that is there and nothing else about it: its owner, group, mode, ACL and hard links stay.
namespace textfile {

// The bytes of a regular file (folders, FIFOs and devices are refused, without blocking) of at most the editor's size
// limit, without a leading byte-order mark and with "\r\n" as "\n". False when it does not open or is larger.
bool readBytes(const QString& path, QByteArray& bytes);

// Reads a regular file (folders, FIFOs and devices are refused) as UTF-8 text. A leading byte-order mark is dropped,
// "\r\n" becomes "\n", and with cutAtNul the text ends at its first NUL character. False when it does not open.
bool readText(const QString& path, QString& out, bool cutAtNul = true);

// Writes bytes into the regular file at path, or creates it (with the mode any new file of the process gets) unless
// create is false. Below root's folder the path is looked up from root's handle, and a link is followed only to a file
// below the folder; elsewhere a link at path is not written through. The space for the new text is taken before any
// old byte is overwritten, and a write that fails after that puts the old bytes back; a file made by the write is
// removed again. False, with why set, when nothing was written.
bool writeFile(const QString& path, const QByteArray& bytes, const ProjectRoot* root = nullptr, QString* why = nullptr,
               bool create = true);

// Why the file at path cannot be opened for writing now, as writeFile opens it (without making it); empty when it can.
// Nothing is written.
QString writeRefusal(const QString& path, const ProjectRoot* root = nullptr);

// Makes the new file path and writes bytes into it: never into an entry that is there already (a file or a link of
// that name: existed is set), and a file whose write fails is removed again. Below root's folder the folders on the
// way are looked up from root's handle. False, with why set, when no file was made.
bool createFile(const QString& path, const QByteArray& bytes, const ProjectRoot* root = nullptr, QString* why = nullptr,
                bool* existed = nullptr);

// createFile at the first of name(0), name(1), ... that is free; the path made, or empty with why set.
QString createFirstFree(const std::function<QString(int)>& name, const QByteArray& bytes,
                        const ProjectRoot* root = nullptr, QString* why = nullptr);

// writeFile with the text as UTF-8.
bool saveText(const QString& path, const QString& text, const ProjectRoot* root = nullptr);

// How a file lays out its text: a rewrite keeps its byte-order mark and its line breaks.
struct Form {
    bool byteOrderMark = false;
    bool crlf = false;  // most of its line breaks are CR LF
};

// The form of a file's bytes.
Form formOf(const QByteArray& raw);

// A regular file's bytes as they are, without any decoding; at most maxBytes (size, when given, receives the size of a
// file refused for it).
bool readRaw(const QString& path, QByteArray& raw, qint64 maxBytes = boundedfile::kMaxScriptBytes,
             qint64* size = nullptr);

// A file's text as readBytes gives it (no byte-order mark, "\n" line breaks) and its form. False when it does not
// open or holds more than maxBytes (then size, when given, receives its size). fresh reads past the caches of a network
// or FUSE mount (boundedfile::readFresh).
bool readWithForm(const QString& path, QByteArray& text, Form& form, qint64 maxBytes = boundedfile::kMaxScriptBytes,
                  qint64* size = nullptr, bool fresh = false);

// Text with "\n" line breaks as a file of form holds it.
QByteArray inForm(const QByteArray& text, Form form);

enum class Written { Changed, Unchanged, Failed };
// Writes text in form through writeFile; a file that holds those bytes already is left alone. why says why a write
// failed.
Written writeInForm(const QString& path, const QByteArray& text, Form form, const ProjectRoot* root = nullptr,
                    QString* why = nullptr);

}  // namespace textfile
