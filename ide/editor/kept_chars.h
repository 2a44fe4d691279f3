#pragma once
#include <QChar>
#include <QTextFormat>

class QTextDocument;

// Characters a QTextDocument cannot hold as themselves: it turns CR, U+2029, U+FDD0 and U+FDD1 into paragraph breaks
// and shows U+2028 as one. The editor keeps each as an inline object that carries the character and shows a small
// labelled box, so that the text shown is the file's text and a save writes the character back.
namespace keptchars {

constexpr int kObjectType = QTextFormat::UserObject + 1;
constexpr int kCodeProperty = QTextFormat::UserProperty + 1;

// NUL, CR, U+2028, U+2029, U+FDD0 and U+FDD1.
bool isKept(QChar c);
// The format of the object that stands for c.
QTextCharFormat format(QChar c);
// The character an object of format stands for; -1 when the format is no such object.
int code(const QTextCharFormat& format);
// Lets the document's layout draw the objects.
void registerPainter(QTextDocument* document);

}  // namespace keptchars
