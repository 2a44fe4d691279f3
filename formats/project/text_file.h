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

}  // namespace textfile
