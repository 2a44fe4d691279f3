#pragma once
#include <QByteArray>
#include <QString>

// Script and project text files: UTF-8 without byte-order mark, read with CR LF as LF, written through a temporary
// file and an atomic rename so that a failed write never destroys the old file.
namespace textfile {

// The bytes of a regular file (folders, FIFOs and devices are refused) without a leading byte-order mark and with
// "\r\n" as "\n". False when it does not open.
bool readBytes(const QString& path, QByteArray& bytes);

// Reads a regular file (folders, FIFOs and devices are refused) as UTF-8 text. A leading byte-order mark is dropped,
// "\r\n" becomes "\n", and with cutAtNul the text ends at its first NUL character. False when it does not open.
bool readText(const QString& path, QString& out, bool cutAtNul = true);

// Replaces the file at `path` with one holding `bytes`: a new file written in the same folder and renamed over the
// path, so a link found there is replaced, never written through. The new file keeps the mode of the regular file it
// replaces. False, with the old file untouched, on any failure.
bool writeAtomically(const QString& path, const QByteArray& bytes);

// writeAtomically with the text as UTF-8.
bool saveText(const QString& path, const QString& text);

// How a file lays out its text: a rewrite keeps its byte-order mark and its line breaks.
struct Form {
    bool byteOrderMark = false;
    bool crlf = false;  // most of its line breaks are CR LF
};

// The form of a file's bytes.
Form formOf(const QByteArray& raw);

// A regular file's bytes as they are, without any decoding.
bool readRaw(const QString& path, QByteArray& raw);

// A file's text as readBytes gives it (no byte-order mark, "\n" line breaks) and its form. False when it does not
// open.
bool readWithForm(const QString& path, QByteArray& text, Form& form);

// Text with "\n" line breaks as a file of form holds it.
QByteArray inForm(const QByteArray& text, Form form);

enum class Written { Changed, Unchanged, Failed };
// Writes text in form through writeAtomically; a file that holds those bytes already is left alone.
Written writeInForm(const QString& path, const QByteArray& text, Form form);

}  // namespace textfile
