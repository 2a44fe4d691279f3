/*
 * Reads, checks, parses and writes scene files for the scene editor and compiler. readScene gets
 * the bytes through the project root's handle when a project is open, and by path otherwise.
 * checkStream runs Qt's stream reader over them to bound the nesting and catch what it refuses,
 * and parseChecked builds a DOM tree only when that check passes, or from re-decoded text when the
 * only fault is bytes that are not UTF-8 and the caller wants them replaced. Saving goes through
 * saveInForm: either one node's values are edited in the bytes KnownText last held, or edited
 * keeps untouched lines and falls back to toBytes with its fixed attribute order. The rest builds
 * and queries the element tree: new scenes and nodes, properties, paths and generated names.
 */
#include "ide/scene/scene_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/project/bounded_file.h"
#include "formats/project/project_root.h"
#include "formats/project/text_file.h"
#include "ide/scene/xml_text_edit.h"

namespace scenefile {

namespace {

// The scene file's bytes, read without blocking; the error line (and the short reason for the user) when they cannot
// be had.
bool readScene(const QString& path, const ProjectRoot& root, QByteArray& bytes, QString* error,
               QString* reason = nullptr) {
    // Filled by readOpened with the file's size, which the too-large message reports.
    qint64 size = 0;
    int fd = -1;
    QString why;
    if (root.isOpen()) {
        ProjectRoot::Refusal refusal = ProjectRoot::Refusal::None;
        fd = root.openFile(path, O_RDONLY, false, &refusal);
        // errno is taken right after openFile, so the reason names that call's failure and not one
        // of the calls that build the text.
        const int error = errno;
        // Missing always reports ENOENT's text, whatever errno holds; only a refusal outside the
        // named ones uses the saved errno.
        if (fd < 0)
            why = refusal == ProjectRoot::Refusal::Missing ? QStringLiteral("无法打开（%1）").arg(std::strerror(ENOENT))
                  : refusal == ProjectRoot::Refusal::NotRegular ? QStringLiteral("不是普通文件")
                  : refusal == ProjectRoot::Refusal::Outside
                      ? QStringLiteral("经由链接通往工程文件夹之外")
                      : QStringLiteral("无法打开（%1）").arg(std::strerror(error));
    } else {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a
        // terminal device from becoming the controlling terminal.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) why = QStringLiteral("无法打开（%1）").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Starting at Unreadable sends a failed open down the error path below without a read.
    boundedfile::Read read = boundedfile::Read::Unreadable;
    if (fd >= 0) {
        // A FIFO or device is refused here, before any read could wait on it.
        read = boundedfile::readOpened(fd, bytes, &size);
        ::close(fd);
        // Set only after a successful open, so it replaces no reason from the open.
        if (read == boundedfile::Read::Unreadable) why = QStringLiteral("不是普通文件，或读不出来");
    }
    switch (read) {
        case boundedfile::Read::Ok:
            return true;
        case boundedfile::Read::TooLarge:
            if (error) *error = boundedfile::tooLargeText(path, size);
            if (reason) *reason = *error;
            return false;
        case boundedfile::Read::Unreadable:
            break;
    }
    // Reached for a failed open or an unreadable file; why holds the reason from whichever step
    // failed.
    if (error)
        *error =
            QStringLiteral("Cannot open file for reading: ") + path + QStringLiteral("（") + why + QStringLiteral("）");
    if (reason) *reason = why;
    return false;
}

// What the stream reader makes of a scene file's bytes. The tree is built only from bytes it reads whole: the DOM
// parser accepts some that it refuses (a raw control character, a repeated attribute, an undefined entity) and would
// build their tree at any depth.
struct StreamCheck {
    // Ok covers bytes the reader took to their end; TooDeep stops the read early, so no error
    // position is recorded for it.
    enum { Ok, TooDeep, Unreadable } result = Ok;
    QXmlStreamReader::Error error = QXmlStreamReader::NoError;
    QString message;  // the reader's reason, for Unreadable
    qint64 line = 0, column = 0;
    bool badBytes = false;  // Unreadable at a byte that is not UTF-8 where the file is read as UTF-8
};

// A template so the same depth count runs over raw bytes and, in parseChecked, over text already
// decoded.
template <class Input>
StreamCheck readStream(const Input& input) {
    QXmlStreamReader reader(input);
    StreamCheck check;
    // Each start tag raises the depth before the check, so with kMaxSceneDepth 256 the 257th
    // nested start returns TooDeep without reading the rest of the file.
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxSceneDepth) {
                    check.result = StreamCheck::TooDeep;
                    return check;
                }
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
        }
    }
    // Errors are looked at only after the loop, so a file that is both too deep and broken further
    // on reports TooDeep.
    if (reader.hasError()) {
        check.result = StreamCheck::Unreadable;
        check.error = reader.error();
        check.message = reader.errorString();
        check.line = reader.lineNumber();
        check.column = reader.columnNumber();
    }
    return check;
}

// The encoding that the bytes' XML declaration names, empty when it names none.
QByteArray declaredEncoding(const QByteArray& bytes) {
    // Only the first 200 bytes are searched; a declaration running past them is read as cut there.
    const QByteArray head = bytes.left(200);
    if (!head.startsWith("<?xml") && !head.startsWith("\xEF\xBB\xBF<?xml")) return QByteArray();
    const int end = head.indexOf("?>");
    // Without "?>" in the head, the whole head is searched.
    const QByteArray declaration = end < 0 ? head : head.left(end);
    const int at = declaration.indexOf("encoding");
    if (at < 0) return QByteArray();
    // 8 is the length of "encoding". From <?xml version="1.0" encoding='latin1'?> the scan skips
    // "=" to the first quote, the same quote character closes it, and "latin1" is returned.
    int quote = at + 8;
    while (quote < declaration.size() && declaration.at(quote) != '"' && declaration.at(quote) != '\'') ++quote;
    const int close = quote < declaration.size() ? declaration.indexOf(declaration.at(quote), quote + 1) : -1;
    return close > quote ? declaration.mid(quote + 1, close - quote - 1).trimmed() : QByteArray();
}

// Case is ignored, so "UTF-8", "utf-8" and "Utf8" all count.
bool isUtf8Name(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    return lower == "utf-8" || lower == "utf8";
}

// Where the first byte lies that is not UTF-8, in bytes the reader takes as UTF-8 (no other encoding declared, no
// UTF-16 byte-order mark); -1 when there is none.
int firstBadUtf8(const QByteArray& bytes) {
    // A UTF-16 byte-order mark means the reader decodes UTF-16, so UTF-8 rules do not apply.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return -1;
    const QByteArray declared = declaredEncoding(bytes);
    if (!declared.isEmpty() && !isUtf8Name(declared)) return -1;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    // Walks whole sequences: an ASCII byte moves on by one, a valid lead byte by its sequence
    // length.
    for (int i = 0; i < size;) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the second byte
        // 0xC0 and 0xC1 would only start overlong forms, and 0x80 to 0xBF or 0xF5 and above cannot
        // start a sequence; all of these fall to the else branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong form
            if (lead == 0xED) high = 0x9F;  // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return i;
        }
        // A sequence cut off by the end counts as bad at its lead: for "a\xE4\xB8", i is 1, the
        // length is 3 and 1 + 3 > 3, so 1 is returned.
        if (i + length > size || data[i + 1] < low || data[i + 1] > high) return i;
        for (int k = 2; k < length; ++k)
            if (data[i + k] < 0x80 || data[i + k] > 0xBF) return i;
        i += length;
    }
    return -1;
}

StreamCheck checkStream(const QByteArray& bytes) {
    StreamCheck check = readStream(bytes);
    // Only an Unreadable result is refined; Ok and TooDeep go back as the reader gave them.
    if (check.result != StreamCheck::Unreadable) return check;
    const int bad = firstBadUtf8(bytes);
    if (bad < 0) return check;
    // Qt's reader decodes the bytes before it reads them, so it stops at the start of the file wherever the byte
    // lies. Read up to that byte, the file says where a reader going through it stops: at an earlier error, or there.
    const StreamCheck before = readStream(bytes.left(bad));
    // Cutting the bytes short makes a premature end expected, so only that error lets the bad byte
    // itself become the reported spot.
    if (before.result == StreamCheck::TooDeep ||
        (before.result == StreamCheck::Unreadable && before.error != QXmlStreamReader::PrematureEndOfDocumentError))
        return before;
    // For "<a>\n\xC3\xA9\xFF" the bad byte is at 6, the line starts at 4, the line is 1 + 1 = 2,
    // and the column is 2, because the column counts decoded characters ("é") and not bytes.
    const int lineStart = bytes.lastIndexOf('\n', bad - 1) + 1;
    check.line = bytes.left(bad).count('\n') + 1;
    check.column = QString::fromUtf8(bytes.mid(lineStart, bad - lineStart)).size() + 1;
    check.badBytes = true;
    return check;
}

// A tree of the bytes as the reader takes them; with `bad` Replaced, bytes that are not UTF-8 read as U+FFFD.
bool parseChecked(const QByteArray& bytes, const StreamCheck& check, QDomDocument& document, BadBytes bad) {
    // Bytes the stream reader took whole go straight to the DOM parser.
    if (check.result == StreamCheck::Ok) return document.setContent(bytes);
    // Any other failure is final unless it is only bad UTF-8 and the caller asked for Replaced.
    if (!check.badBytes || bad != BadBytes::Replaced) return false;
    // QString::fromUtf8 turns each invalid sequence into U+FFFD; the decoded text is checked
    // again, since it can still be too deep or fail after that byte.
    const QString text = QString::fromUtf8(bytes);
    return readStream(text).result == StreamCheck::Ok && document.setContent(text);
}

QString tooDeepText() {
    return QStringLiteral("元素嵌套超过 %1 层").arg(kMaxSceneDepth);
}

}  // namespace

// The same check-then-parse path as load, on bytes already in hand.
bool parse(const QByteArray& bytes, QDomDocument& document, BadBytes bad) {
    return parseChecked(bytes, checkStream(bytes), document, bad);
}

// No error text is wanted here, only the bytes or false.
bool read(const QString& path, const ProjectRoot& root, QByteArray& bytes) {
    return readScene(path, root, bytes, nullptr);
}

bool load(const QString& path, const ProjectRoot& root, QDomDocument& document, QString* error, QByteArray* raw,
          QString* problem, BadBytes bad) {
    // Without blocking, a regular file only, of a size the editor can hold.
    QByteArray bytes;
    // A failed read leaves document and raw untouched.
    if (!readScene(path, root, bytes, error, problem)) return false;
    // raw is filled before the checks, so a caller gets the bytes even of a file that then fails
    // to parse.
    if (raw) *raw = bytes;
    const StreamCheck check = checkStream(bytes);
    if (check.result == StreamCheck::TooDeep) {
        if (error) *error = QStringLiteral("场景文件 %1 %2，未读入").arg(path, tooDeepText());
        if (problem) *problem = tooDeepText();
        return false;
    }
    // Parsed into a local copy so that document keeps its old tree when parsing fails.
    QDomDocument parsed;
    if (!parseChecked(bytes, check, parsed, bad)) {
        if (error) *error = QStringLiteral("Cannot read the XML file.");
        // The reason is worked out again from the bytes, with line and column.
        if (problem) *problem = xmlProblem(bytes);
        return false;
    }
    document = parsed;
    return true;
}

// The checks run in order; a NUL byte anywhere is taken as UTF-16 even without a byte-order mark.
QString foreignEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return QStringLiteral("UTF-16");
    if (bytes.contains('\0')) return QStringLiteral("UTF-16");
    const QByteArray declared = declaredEncoding(bytes);
    if (!declared.isEmpty() && !isUtf8Name(declared)) return QString::fromLatin1(declared);
    if (firstBadUtf8(bytes) >= 0) return QStringLiteral("无效的 UTF-8 字节");
    return QString();
}

// Known names compare by their place in first, a known name goes before any other, and two other
// names compare as text. ("name", "id") gives 1 against -1, so true; ("value", "type") gives 2
// against 0, so false.
bool attributeBefore(const QString& a, const QString& b) {
    static const QStringList first = {QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("value")};
    const int ia = first.indexOf(a), ib = first.indexOf(b);
    if (ia != ib) return ia >= 0 && (ib < 0 || ia < ib);
    return a < b;
}

// The stream check decides first; bytes it reads whole get the DOM parser's own message, or empty
// text when that parser accepts them too.
QString xmlProblem(const QByteArray& bytes) {
    const StreamCheck check = checkStream(bytes);
    if (check.result == StreamCheck::TooDeep) return tooDeepText();
    if (check.result == StreamCheck::Unreadable)
        return QStringLiteral("第 %1 行，第 %2 列：%3").arg(check.line).arg(check.column).arg(check.message);
    QDomDocument parsed;
    QString message;
    int line = 0, column = 0;
    if (parsed.setContent(bytes, &message, &line, &column)) return QString();
    return QStringLiteral("第 %1 行，第 %2 列：%3").arg(line).arg(column).arg(message);
}

// A read failure gives the short reason; readable bytes get xmlProblem's text.
QString fileProblem(const QString& path, const ProjectRoot& root) {
    QByteArray bytes;
    QString reason;
    if (!readScene(path, root, bytes, nullptr, &reason)) return reason;
    return xmlProblem(bytes);
}

namespace {

// A node as Qt writes it, each line indented by depth levels.
QString qtForm(const QDomNode& node, int depth) {
    QString text;
    QTextStream stream(&text);
    // QDomNode::save with an indent of 4 lays out nested children itself.
    node.save(stream, 4);
    stream.flush();
    const QString indent(depth * 4, QLatin1Char(' '));
    QStringList lines = text.split(QLatin1Char('\n'));
    // save ends with a line break, and the empty line after it is dropped so it gets no indent.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines) line.prepend(indent);
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// An attribute value escaped as Qt escapes it.
QString escapedValue(const QString& value) {
    // A throwaway element lets Qt do the escaping, so the value matches what qtForm writes
    // elsewhere.
    QDomDocument scratch;
    QDomElement element = scratch.createElement(QStringLiteral("a"));
    element.setAttribute(QStringLiteral("v"), value);
    const QString text = qtForm(element, 0).trimmed();  // <a v="..."/>
    // 6 is the length of <a v=" and 3 that of "/>; for x<y Qt writes <a v="x&lt;y"/>, and the
    // middle x&lt;y is returned.
    return text.mid(6, text.size() - 6 - 3);
}

// Qt's indented form, with the attributes of each element in one fixed order: Qt's own order changes from run to
// run, which would make every save rewrite lines the user never touched.
void writeElement(const QDomElement& element, int depth, QString& out) {
    // An element with any text or comment child is written whole by Qt, its attributes in Qt's
    // order.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        if (!child.isElement()) {
            out += qtForm(element, depth);  // text or comments inside: as Qt lays them out
            return;
        }
    QStringList names;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) names << attributes.item(i).nodeName();
    std::sort(names.begin(), names.end(), attributeBefore);
    out += QString(depth * 4, QLatin1Char(' ')) + QLatin1Char('<') + element.tagName();
    for (const QString& name : names)
        out +=
            QLatin1Char(' ') + name + QStringLiteral("=\"") + escapedValue(element.attribute(name)) + QLatin1Char('"');
    // An element with no children at all is written self-closing.
    if (element.firstChild().isNull()) {
        out += QStringLiteral("/>\n");
        return;
    }
    out += QStringLiteral(">\n");
    // The recursion follows the tree's nesting, which a parsed file keeps within kMaxSceneDepth.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        writeElement(child, depth + 1, out);
    out += QString(depth * 4, QLatin1Char(' ')) + QStringLiteral("</") + element.tagName() + QStringLiteral(">\n");
}

}  // namespace

QByteArray toBytes(const QDomDocument& document) {
    // The declaration is always written the same way, whatever form a parsed file had.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // A parsed file's own declaration is skipped, since the fixed one has been written
        // already.
        if (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml")) continue;
        if (node.isElement())
            writeElement(node.toElement(), 0, out);
        else
            out += qtForm(node, 0);
    }
    return out.toUtf8();
}

namespace {

// Below an open project only through its handle; the path route is left for a scene of no project.
const ProjectRoot* through(const QString& path, const ProjectRoot& root, QString* why) {
    // Gives root whenever it is open and null when it is not; an open root with a path outside its
    // folder also sets why, and the caller then refuses.
    if (!root.isOpen() || root.isBelow(path)) return root.isOpen() ? &root : nullptr;
    if (why) *why = ProjectRoot::refusalText(path, ProjectRoot::Refusal::Outside);
    return &root;
}

}  // namespace

bool create(const QString& path, const ProjectRoot& root, const QDomDocument& document, QString* why, bool* existed) {
    const ProjectRoot* via = through(path, root, why);
    // While a project is open a path outside it is refused; with none open, via is null and the
    // path is used.
    if (via && !root.isBelow(path)) return false;
    return textfile::createFile(path, toBytes(document), via, why, existed);
}

QByteArray edited(const QByteArray& read, const QDomDocument& document) {
    QDomDocument before;
    if (parse(read, before)) {
        // Same elements give back read byte for byte, so saving writes nothing.
        if (xmltext::sameElements(before.documentElement(), document.documentElement())) return read;
        // An empty result means the change could not be edited in place, and the whole document is
        // written instead.
        const QByteArray changed = xmltext::edited(read, before, document);
        if (!changed.isEmpty()) return changed;
    }
    // toBytes' text is put into the form textfile::formOf finds in read.
    return textfile::inForm(toBytes(document), textfile::formOf(read));
}

void KnownText::set(const QByteArray& text) {
    // Equal text with a layout already read keeps that layout rather than reading the text again.
    if (!layout.isEmpty() && text == bytes) return;
    bytes = text;
    layout.read(bytes);
}

void KnownText::clear() {
    bytes.clear();
    layout.clear();
}

textfile::Written saveInForm(const QString& path, const ProjectRoot& root, const QDomDocument& document,
                             const QByteArray& read, QByteArray* written, QString* why, KnownText* known,
                             const QDomElement& changed) {
    // Clearing known on failure keeps the next save from editing bytes the file may no longer
    // hold.
    const auto failed = [known] {
        if (known) known->clear();
        return textfile::Written::Failed;
    };
    const ProjectRoot* via = through(path, root, why);
    if (via && !root.isBelow(path)) return failed();
    // Checked before any edit, so a foreign-encoded file is never rewritten.
    const QString foreign = foreignEncoding(read);
    if (!foreign.isEmpty()) {
        if (why) *why = QStringLiteral("%1 不是 UTF-8 文本（%2），编辑器只显示它，不写入").arg(path, foreign);
        return failed();
    }
    // One node's values, in the text the document was last known as: those bytes alone are replaced.
    QByteArray bytes = read;
    // All five conditions must hold; editValues works on the copy in bytes, which edited's result
    // replaces when it fails.
    const bool inPlace = known && !changed.isNull() && changed.ownerDocument() == document && known->bytes == read &&
                         xmltext::editValues(bytes, known->layout, changed);
    if (inPlace)
        known->bytes = bytes;
    else
        bytes = edited(read, document);
    if (written) *written = bytes;
    const auto done = [known, &bytes](textfile::Written result) {
        if (known) known->set(bytes);
        return result;
    };
    // Nothing changed against what was read, so nothing is written.
    if (bytes == read) return done(textfile::Written::Unchanged);
    QByteArray now;
    // A file already holding these bytes is not written again; a failed read just leads on to the
    // write.
    if (textfile::readRaw(path, now) && now == bytes) return done(textfile::Written::Unchanged);
    // Into the file that is there: a scene removed meanwhile is not made again by an edit.
    return textfile::writeFile(path, bytes, via, why, false) ? done(textfile::Written::Changed) : failed();
}

namespace {
QDomElement makeAttribute(QDomDocument document, const QString& tag, const QString& name, const QString& value) {
    QDomElement attribute = document.createElement(tag);
    attribute.setAttribute(QStringLiteral("name"), name);
    attribute.setAttribute(QStringLiteral("value"), value);
    return attribute;
}
}  // namespace

QDomDocument newScene(int width, int height) {
    QDomDocument document;
    // toBytes skips this declaration and writes its own, so the file always gets the same one.
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(kRootTag);
    document.appendChild(root);
    QDomElement scene = document.createElement(kElementTag);
    scene.setAttribute(QStringLiteral("type"), kSceneType);
    scene.setAttribute(QStringLiteral("name"), kSceneName);
    root.appendChild(scene);
    // The Name property repeats the element's name attribute, kSceneName.
    scene.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Name"), kSceneName));
    scene.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Size"),
                                    QString::number(width) + " " + QString::number(height)));
    return document;
}

// The name goes both into the element's name attribute and into its Name property.
QDomElement appendNode(QDomElement parent, const QString& type, const QString& name) {
    QDomDocument document = parent.ownerDocument();
    QDomElement node = document.createElement(kElementTag);
    node.setAttribute(QStringLiteral("type"), type);
    node.setAttribute(QStringLiteral("name"), name);
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Name"), name));
    if (type == QLatin1String("ProgressBar"))
        node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("StyleAuto"), QStringLiteral("0")));
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Size"), QStringLiteral("0 0")));
    node.appendChild(makeAttribute(document, kAttributeTag, QStringLiteral("Position"), QStringLiteral("0 0")));
    parent.appendChild(node);
    return node;
}

QDomElement sceneElement(const QDomDocument& document) {
    return document.documentElement().firstChildElement(kElementTag);
}

QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        // A surrogate pair is kept as its two units; a lone surrogate falls outside both allowed
        // ranges and is dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        const bool allowed =
            c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (allowed) out += text.at(i);
    }
    return out;
}

QString property(const QDomElement& element, const QString& name) {
    for (QDomElement child = element.firstChildElement(kAttributeTag); !child.isNull();
         child = child.nextSiblingElement(kAttributeTag)) {
        // The first <attribute> with that name wins; later ones with the same name are not read.
        if (child.attribute(QStringLiteral("name")) == name) return child.attribute(QStringLiteral("value"));
    }
    return QString();
}

void setProperty(QDomElement element, const QString& name, const QString& value) {
    for (QDomElement child = element.firstChildElement(kAttributeTag); !child.isNull();
         child = child.nextSiblingElement(kAttributeTag)) {
        // Only the first match is changed, in place, keeping its position among the children.
        if (child.attribute(QStringLiteral("name")) == name) {
            child.setAttribute(QStringLiteral("value"), value);
            return;
        }
    }
    element.appendChild(makeAttribute(element.ownerDocument(), kAttributeTag, name, value));
}

QString elementPath(const QDomElement& element) {
    QStringList names;
    for (QDomElement at = element; !at.isNull(); at = at.parentNode().toElement()) {
        // Tags other than <element> are passed over on the way up.
        if (at.tagName() != kElementTag) continue;
        // The walk stops at the scene element without taking its name; scene > panel > ok gives
        // "scene/panel/ok".
        if (at.attribute(QStringLiteral("type")) == kSceneType) break;
        names.prepend(at.attribute(QStringLiteral("name")));
    }
    names.prepend(kSceneName);
    return names.join('/');
}

namespace {
// Its keys are also the types nodeClass keeps as their own class.
const QHash<QString, QString>& prefixes() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("Node"), QStringLiteral("node_")},
        {QStringLiteral("Sprite"), QStringLiteral("sprite_")},
        {QStringLiteral("Label"), QStringLiteral("label_")},
        {QStringLiteral("Edit"), QStringLiteral("edit_")},
        {QStringLiteral("ProgressBar"), QStringLiteral("progressBar_")},
        {QStringLiteral("ScrollView"), QStringLiteral("scrollView_")},
        {QStringLiteral("Slide"), QStringLiteral("slide_")},
    };
    return table;
}
}  // namespace

QString nodeClass(const QString& type) {
    return prefixes().contains(type) ? type : QStringLiteral("Node");
}

QString namePrefix(const QString& type) {
    // A type missing from the table gives an empty prefix.
    return prefixes().value(type);
}

QStringList elementNames(const QDomDocument& document) {
    QStringList names;
    const QDomNodeList elements = document.elementsByTagName(kElementTag);
    // Elements at every depth in document order, the scene element included; names that repeat
    // appear more than once.
    for (int i = 0; i < elements.size(); ++i) names << elements.at(i).toElement().attribute(QStringLiteral("name"));
    return names;
}

QString generatedName(const QString& prefix, const QStringList& usedNames) {
    // With "sprite_" and "sprite_1" in use, the loop skips 1 and returns "sprite_2"; it ends
    // because the list of used names is finite.
    if (!usedNames.contains(prefix)) return prefix;
    for (int counter = 1;; ++counter) {
        const QString name = prefix + QString::number(counter);
        if (!usedNames.contains(name)) return name;
    }
}

}  // namespace scenefile
