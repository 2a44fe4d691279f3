// Clipboard and inline images: data-URL string literals become images when pasted, and images go back to their
// data-URL text when copied or when the text is taken for saving.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <memory>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/kept_chars.h"

namespace {

const QString kPrefix = QStringLiteral("data:image/png;base64,");
const QString kMarker = QStringLiteral("\"") + kPrefix;
constexpr int kPieceLength = 102400;
int pasteCounter = 1;  // GUI thread only, like the drop counter
int dropCounter = 1;

QString pngDataUrl(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPixmap::fromImage(image).toImage().save(&buffer, "PNG");
    return kPrefix + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

void MycodeEdit::insertTextWithImages(const QString& text) {
    QTextCursor cursor = textCursor();
    QString rest = text;
    while (true) {
        const int open = rest.indexOf(kMarker);
        if (open < 0) {
            insertKeepingCharacters(cursor, rest);
            break;
        }
        const QString afterQuote = rest.mid(open + 1);
        const int close = afterQuote.indexOf(QLatin1Char('"'));
        if (close < 0) {
            for (int at = 0; at < rest.size(); at += kPieceLength)
                insertKeepingCharacters(cursor, rest.mid(at, kPieceLength));
            break;
        }
        insertKeepingCharacters(cursor, rest.left(open + 1));
        QString payload = afterQuote.left(close);
        const QString literal = payload;
        payload.remove(kPrefix);
        const QImage image = QImage::fromData(QByteArray::fromBase64(payload.toLatin1()));
        if (!image.isNull()) {
            // Named by its cache key, as an unnamed insertImage would; the literal is kept for getText.
            const QString name = QString::number(image.cacheKey());
            document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat format;
            format.setName(name);
            cursor.insertImage(format);
            imagePayloads_.insert(name, literal);
        }
        rest = afterQuote.mid(close);
    }
    setTextCursor(cursor);
}

QString MycodeEdit::imageLiteral(const QString& name) const {
    const auto it = imagePayloads_.constFind(name);
    if (it != imagePayloads_.constEnd()) return *it;
    const QVariant resource = document()->resource(QTextDocument::ImageResource, QUrl(name));
    QImage image = resource.value<QImage>();
    if (image.isNull()) image = resource.value<QPixmap>().toImage();
    return image.isNull() ? QString() : pngDataUrl(image);
}

QString MycodeEdit::getText() const {
    if (!holdsRichContent_ && !holdsKeptChars_) {
        // The raw text: toPlainText() would turn U+00A0 into a space and U+2028 into a line feed.
        QString text = document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    return textBetween(0, document()->characterCount() - 1);
}

bool MycodeEdit::textEquals(const QString& text) const {
    if (holdsRichContent_ || holdsKeptChars_) return getText() == text;
    if (document()->characterCount() - 1 != text.size()) return false;
    int at = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            if (at >= text.size() || text.at(at) != QLatin1Char('\n')) return false;
            ++at;
        }
        const QString line = block.text();
        if (QStringView(text).mid(at, line.size()) != line) return false;
        at += line.size();
    }
    return at == text.size();
}

QString MycodeEdit::textBetween(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from) text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start >= end) continue;
            const QTextCharFormat format = fragment.charFormat();
            const int kept = keptchars::code(format);
            if (format.isImageFormat()) {
                const QString literal = imageLiteral(format.toImageFormat().name());
                for (int i = start; i < end; ++i) text += literal;
            } else if (kept >= 0) {
                // Text typed next to such an object takes its format but is no object itself.
                const QString part = fragment.text().mid(start - fragment.position(), end - start);
                for (QChar c : part) text += c == QChar::ObjectReplacementCharacter ? QChar(ushort(kept)) : c;
            } else {
                text += fragment.text().midRef(start - fragment.position(), end - start);
            }
        }
    }
    return text;
}

void MycodeEdit::insertKeepingCharacters(QTextCursor& cursor, const QString& text) {
    int done = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!keptchars::isKept(text.at(i))) continue;
        if (i > done) cursor.insertText(text.mid(done, i - done), QTextCharFormat());
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), keptchars::format(text.at(i)));
        done = i + 1;
    }
    if (done < text.size()) cursor.insertText(text.mid(done), QTextCharFormat());
    holdsKeptChars_ = holdsKeptChars_ || done > 0;
}

void MycodeEdit::paste() {
    if (isReadOnly()) return;
    const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime) return;
    if (mime->hasImage()) {
        const QString name = QStringLiteral("dropped_image_%1").arg(pasteCounter++);
        insertImageResource(QUrl(name), qvariant_cast<QImage>(mime->imageData()));
    }
    if (mime->hasText()) insertTextWithImages(mime->text());
}

void MycodeEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) return;
    if (source->hasImage()) {
        const QString name = QStringLiteral("dropped_image_%1").arg(dropCounter++);
        insertImageResource(QUrl(name), qvariant_cast<QImage>(source->imageData()));
        return;
    }
    if (source->hasUrls()) {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const QUrl& url : source->urls()) {
            const QString path = url.toLocalFile();
            const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
            if (formats.contains(suffix))
                insertImageResource(url, QImage(path));
            else
                insertFileText(url);
        }
        return;
    }
    if (source->hasText()) {
        insertTextWithImages(source->text());
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

// The text a save would write: kept characters as themselves, images as their data-URL text, and U+00A0 and U+2028
// as they are (the selection's plain text would turn them into a space and a line feed).
QMimeData* MycodeEdit::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    auto* mime = new QMimeData();
    mime->setText(textBetween(selection.selectionStart(), selection.selectionEnd()));
    return mime;
}

void MycodeEdit::copy() {
    if (!textCursor().hasSelection()) return;
    std::unique_ptr<QMimeData> mime(createMimeDataFromSelection());
    QApplication::clipboard()->setText(mime->text(), QClipboard::Clipboard);
}

void MycodeEdit::cut() {
    copy();
    if (!isReadOnly()) textCursor().removeSelectedText();
}
