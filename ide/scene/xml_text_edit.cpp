/*
 * Reads an XML file's bytes as a flat list of element records that hold byte offsets and child
 * indices, then changes those bytes while leaving the surrounding text as it was. Scanner::scan
 * builds the records. For edited, Editor walks the before and after DOM trees alongside them and
 * collects Splices, and apply writes all the splices back to front. The result is then parsed
 * again and compared with `after`. Layout keeps one scan between calls, and editValues uses it to
 * replace attribute values in place and shift every stored offset. The header fixes the outcome on
 * failure: edited returns an empty array, and editValues returns false with the bytes and layout
 * unchanged.
 */
#include "ide/scene/xml_text_edit.h"

#include <QDomNamedNodeMap>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "formats/project/text_file.h"
#include "ide/scene/scene_file.h"

namespace xmltext {

namespace {

// Byte offsets of one attribute in its start tag. To remove the attribute, [spaceStart, valueEnd +
// 1) is cut, which takes the closing quote and the blanks before the name with it. For example, in
// ` a="1"` at offset 10, spaceStart is 10, valueStart is 14 and valueEnd is 15, so [10, 16) is
// cut.
struct Attribute {
    QString name;
    int spaceStart = 0;  // where the blanks before its name start
    int valueStart = 0;  // after the opening quote
    int valueEnd = 0;    // at the closing quote
    char quote = '"';
};

// An element as it stands in the bytes.
struct Element {
    int start = 0;
    int attributesEnd = 0;  // after the last attribute (or the tag name)
    int startTagEnd = 0;    // after '>'
    bool selfClosing = false;
    // Together with start and end, this lets an element's content be found at [startTagEnd,
    // endTagStart) whichever kind of tag closed it.
    int endTagStart = 0;  // at "</" (startTagEnd when self-closing)
    int end = 0;
    std::vector<Attribute> attributes;
    // Indexes into the same elements vector, in document order. Only elements are recorded, never
    // text or comments.
    std::vector<int> children;
};

}  // namespace

// The scan that a Layout keeps. editValues refuses bytes whose length differs from size.
struct Layout::Data {
    std::vector<Element> elements;
    int root = -1;
    int size = 0;  // of the bytes the positions are in
};

namespace {

// Finds each '<' and sorts it by the text that follows it rather than parsing XML in full.
// Elements are appended in start-tag order, so a parent's index is always lower than its
// children's.
class Scanner {
public:
    explicit Scanner(const QByteArray& bytes) : b_(bytes) {}
    std::vector<Element> elements;
    int root = -1;
    bool declaration = false;  // a <!DOCTYPE ...> was skipped

    // open is a stack of indices of elements not yet closed. The next end tag closes the element
    // on top of it. The scan fails on an unterminated construct, an end tag with nothing open, a
    // second top-level element, or nesting deeper than scenefile::kMaxSceneDepth.
    bool scan() {
        std::vector<int> open;
        // Steps over a UTF-8 byte-order mark. Offsets are still counted from byte 0 of the whole
        // array, so they index the bytes as given.
        int pos = b_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        for (;;) {
            pos = b_.indexOf('<', pos);
            if (pos < 0) break;
            // Comments and CDATA are tested before the general "<!" case; otherwise they would be
            // taken for a declaration. Skipping them whole keeps any '<' inside them from being
            // read as a tag.
            if (b_.mid(pos, 4) == "<!--") {
                if (!skipPast(pos, "-->")) return false;
            } else if (b_.mid(pos, 9) == "<![CDATA[") {
                if (!skipPast(pos, "]]>")) return false;
            } else if (b_.mid(pos, 2) == "<?") {
                if (!skipPast(pos, "?>")) return false;
            } else if (b_.mid(pos, 2) == "<!") {
                // read() refuses a layout once this flag is set; edited does not check it.
                declaration = true;
                if (!skipDeclaration(pos)) return false;
            } else if (b_.mid(pos, 2) == "</") {
                if (open.empty()) return false;
                Element& element = elements[open.back()];
                element.endTagStart = pos;
                // The end tag runs to the first '>' after "</".
                const int close = b_.indexOf('>', pos);
                if (close < 0) return false;
                pos = element.end = close + 1;
                open.pop_back();
            } else {
                Element element;
                element.start = pos;
                if (!scanStartTag(pos, element)) return false;
                const int index = int(elements.size());
                if (open.empty()) {
                    if (root >= 0) return false;
                    root = index;
                } else {
                    elements[open.back()].children.push_back(index);
                }
                elements.push_back(element);
                // Self-closing elements never go on the stack, so only a later "</" can close a
                // non-self-closing element.
                if (!element.selfClosing) open.push_back(index);
                // The edit walks the tree recursively: a file nested deeper than a scene may be is not edited.
                if (open.size() > size_t(scenefile::kMaxSceneDepth)) return false;
            }
        }
        // Bytes with no element at all, or with an element left open at the end, give false.
        return open.empty() && root >= 0;
    }

private:
    // Moves pos just past the first marker at or after pos. A marker that never appears, such as
    // an unterminated comment, fails the scan.
    bool skipPast(int& pos, const char* marker) {
        const int at = b_.indexOf(marker, pos);
        if (at < 0) return false;
        pos = at + int(qstrlen(marker));
        return true;
    }
    // <!DOCTYPE ...> with an internal subset in brackets and quoted strings.
    bool skipDeclaration(int& pos) {
        // depth counts the brackets of an internal subset, and quote holds the open quote
        // character. A '>' inside either one does not end the declaration. In `<!DOCTYPE a
        // [<!ENTITY b "x>">]>`, only the final '>' is reached at depth 0 outside quotes.
        int depth = 0;
        char quote = 0;
        for (int i = pos + 2; i < b_.size(); ++i) {
            const char c = b_.at(i);
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                pos = i + 1;
                return true;
            }
        }
        return false;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The tag name runs to the first blank, '/' or '>'. attributesEnd starts there, so a tag
    // without attributes receives new ones right after its name. Each loop either ends the tag or
    // reads one name="value" pair. The value ends at the next occurrence of its own quote
    // character, so it may contain the other quote.
    bool scanStartTag(int& pos, Element& element) {
        int i = pos + 1;
        while (i < b_.size() && !isSpace(b_.at(i)) && b_.at(i) != '/' && b_.at(i) != '>') ++i;
        element.attributesEnd = i;
        for (;;) {
            const int spaceStart = i;
            while (i < b_.size() && isSpace(b_.at(i))) ++i;
            if (i >= b_.size()) return false;
            // A '/' not followed by '>' does not end the tag; it is read as the start of an
            // attribute name.
            if (b_.at(i) == '>' || (b_.at(i) == '/' && i + 1 < b_.size() && b_.at(i + 1) == '>')) {
                element.selfClosing = b_.at(i) == '/';
                element.startTagEnd = i + (element.selfClosing ? 2 : 1);
                // Gives a self-closing element the same fields an end tag would set, with empty
                // content.
                if (element.selfClosing) element.endTagStart = element.end = element.startTagEnd;
                pos = element.startTagEnd;
                return true;
            }
            Attribute attribute;
            attribute.spaceStart = spaceStart;
            const int nameStart = i;
            while (i < b_.size() && !isSpace(b_.at(i)) && b_.at(i) != '=' && b_.at(i) != '>') ++i;
            attribute.name = QString::fromUtf8(b_.mid(nameStart, i - nameStart));
            while (i < b_.size() && isSpace(b_.at(i))) ++i;
            if (i >= b_.size() || b_.at(i) != '=') return false;
            ++i;
            while (i < b_.size() && isSpace(b_.at(i))) ++i;
            if (i >= b_.size() || (b_.at(i) != '"' && b_.at(i) != '\'')) return false;
            attribute.quote = b_.at(i);
            attribute.valueStart = ++i;
            const int close = b_.indexOf(attribute.quote, i);
            if (close < 0) return false;
            attribute.valueEnd = close;
            i = close + 1;
            // Set after each closing quote, so blanks before '>' or "/>" stay after any inserted
            // attribute. In `<a x="1" >`, a new ` y="2"` goes before the final space.
            element.attributesEnd = i;
            element.attributes.push_back(attribute);
        }
    }

    const QByteArray& b_;
};

// An attribute value as it goes between quotes of this kind.
QByteArray escaped(const QString& value, char quote) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            case '\n':
                out += QStringLiteral("&#10;");
                break;
            case '\r':
                out += QStringLiteral("&#13;");
                break;
            case '\t':
                out += QStringLiteral("&#9;");
                break;
            case '"':
                out += quote == '"' ? QStringLiteral("&quot;") : QStringLiteral("\"");
                break;
            case '\'':
                out += quote == '\'' ? QStringLiteral("&apos;") : QStringLiteral("'");
                break;
            default:
                out += c;
        }
    }
    return out.toUtf8();
}

// Element children only, in order. Text, comments and other nodes are skipped.
QList<QDomElement> childElements(const QDomElement& element) {
    QList<QDomElement> children;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        children << child;
    return children;
}

// The same node for matching siblings: tag, type and name.
bool sameNode(const QDomElement& a, const QDomElement& b) {
    return a.tagName() == b.tagName() && a.attribute(QStringLiteral("type")) == b.attribute(QStringLiteral("type")) &&
           a.attribute(QStringLiteral("name")) == b.attribute(QStringLiteral("name"));
}

// Replaces [start, end) of the original bytes with text. When start equals end, the splice inserts
// text without removing anything.
struct Splice {
    int start;
    int end;
    QByteArray text;
};

// Reads the original bytes and records Splices against them while walking the trees; the bytes
// change only in apply. elements_ must be the Scanner's output for these same bytes.
class Editor {
public:
    Editor(const QByteArray& bytes, const std::vector<Element>& elements) : b_(bytes), elements_(elements) {
        // New lines use the file's own line ending, as reported by textfile::formOf.
        newline_ = textfile::formOf(bytes).crlf ? "\r\n" : "\n";
        // One level of indentation: the first indented line's, four blanks in a file without one.
        for (int at = b_.indexOf('\n'); at >= 0; at = b_.indexOf('\n', at + 1)) {
            const QByteArray indent = indentAt(at + 1);
            if (!indent.isEmpty()) {
                unit_ = indent;
                break;
            }
        }
        if (unit_.isEmpty()) unit_ = "    ";
    }

    // Sticky: once set it is never cleared, and edited gives up when it is set after edit or after
    // apply.
    bool failed = false;
    std::vector<Splice> splices;

    // index is the scanned element that stands for `before`. Values are compared as the DOM reads
    // them, so an unchanged value keeps its original escaping and quotes. A removed attribute is
    // cut together with its leading blanks. A changed value is replaced between its quotes using
    // the original quote character. Then the children are handled.
    void edit(int index, const QDomElement& before, const QDomElement& after) {
        const Element& element = elements_[size_t(index)];
        if (before.tagName() != after.tagName()) {
            failed = true;
            return;
        }
        QStringList added;
        const QDomNamedNodeMap afterAttributes = after.attributes();
        for (int i = 0; i < afterAttributes.count(); ++i) {
            const QString name = afterAttributes.item(i).nodeName();
            if (!before.hasAttribute(name)) added << name;
        }
        for (const Attribute& attribute : element.attributes) {
            if (!after.hasAttribute(attribute.name))
                splices.push_back({attribute.spaceStart, attribute.valueEnd + 1, QByteArray()});
            else if (before.attribute(attribute.name) != after.attribute(attribute.name))
                splices.push_back({attribute.valueStart, attribute.valueEnd,
                                   escaped(after.attribute(attribute.name), attribute.quote)});
        }
        // Added attributes follow scenefile::attributeBefore order and use double quotes. All of
        // them go in one insertion at attributesEnd.
        std::sort(added.begin(), added.end(), scenefile::attributeBefore);
        QByteArray newAttributes;
        for (const QString& name : added)
            newAttributes += " " + name.toUtf8() + "=\"" + escaped(after.attribute(name), '"') + "\"";
        // This insertion can meet a removal of the last attribute, which also ends at
        // attributesEnd. apply takes the insertion first because its start is larger, so the two
        // do not count as overlapping.
        if (!newAttributes.isEmpty()) splices.push_back({element.attributesEnd, element.attributesEnd, newAttributes});
        editChildren(element, before, after);
    }

    // Splices run from the highest start down, and for equal starts the larger end comes first.
    // Editing from the back keeps every lower offset valid. limit is the start of the last applied
    // splice, so one that ends past it overlaps. For example, with [10,16) and [16,16), the
    // insertion is applied first and limit becomes 16. Then [10,16) ends at 16 and is applied.
    QByteArray apply() {
        std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
            return a.start != b.start ? a.start > b.start : a.end > b.end;
        });
        QByteArray out = b_;
        int limit = out.size();
        for (const Splice& splice : splices) {
            if (splice.end > limit) {
                failed = true;  // overlapping edits: no safe text
                return QByteArray();
            }
            out.replace(splice.start, splice.end - splice.start, splice.text);
            limit = splice.start;
        }
        return out;
    }

private:
    // Offset just after the last '\n' before pos, or 0 on the first line.
    int lineStart(int pos) const {
        const int newline = b_.lastIndexOf('\n', pos - 1);
        return newline < 0 ? 0 : newline + 1;
    }
    // The run of spaces and tabs at lineBegin, which is empty when the line starts with other
    // text.
    QByteArray indentAt(int lineBegin) const {
        int end = lineBegin;
        while (end < b_.size() && (b_.at(end) == ' ' || b_.at(end) == '\t')) ++end;
        return b_.mid(lineBegin, end - lineBegin);
    }
    // Looks only at what precedes pos on its line; trimmed() treats any whitespace as blank.
    bool aloneOnLine(int pos) const { return b_.mid(lineStart(pos), pos - lineStart(pos)).trimmed().isEmpty(); }
    // The start of the next line when only blanks follow pos on its line, else -1.
    int restOfLineEnd(int pos) const {
        int i = pos;
        while (i < b_.size() && (b_.at(i) == ' ' || b_.at(i) == '\t' || b_.at(i) == '\r')) ++i;
        if (i >= b_.size()) return i;
        return b_.at(i) == '\n' ? i + 1 : -1;
    }

    // A new element whose first line starts at indent; inline, children and all, where its parent is laid out so.
    QByteArray serialize(const QDomElement& element, const QByteArray& indent, bool inLine) {
        QStringList names;
        const QDomNamedNodeMap attributes = element.attributes();
        for (int i = 0; i < attributes.count(); ++i) names << attributes.item(i).nodeName();
        std::sort(names.begin(), names.end(), scenefile::attributeBefore);
        QByteArray out = "<" + element.tagName().toUtf8();
        for (const QString& name : names)
            out += " " + name.toUtf8() + "=\"" + escaped(element.attribute(name), '"') + "\"";
        const QList<QDomElement> children = childElements(element);
        if (children.size() != element.childNodes().count()) failed = true;  // text or comments: not made here
        if (children.isEmpty()) return out + "/>";
        out += ">";
        for (const QDomElement& child : children)
            out += inLine ? serialize(child, indent, true)
                          : newline_ + indent + unit_ + serialize(child, indent + unit_, false);
        return out + (inLine ? QByteArray() : newline_ + indent) + "</" + element.tagName().toUtf8() + ">";
    }

    // An element that is alone on its line, with only blanks after it, is removed together with
    // that whole line and its line end. For example, the line "  <a/>\n" disappears entirely.
    // Otherwise only the element's own bytes are cut.
    void remove(const Element& element) {
        const int lineEnd = restOfLineEnd(element.end);
        if (aloneOnLine(element.start) && lineEnd >= 0)
            splices.push_back({lineStart(element.start), lineEnd, QByteArray()});
        else
            splices.push_back({element.start, element.end, QByteArray()});
    }

    // The DOM's child count for `before` must equal the scanned one, or the edit fails. Matching
    // runs at the front (prefix) and back (suffix) stay in place. The next `common` pairs are
    // matched by position, leftover old children are removed, and leftover new ones are inserted.
    // Example: old [A,B,C] and new [A,X,Y,C] give prefix 1, suffix 1 and common = min(3,4) - 2 =
    // 1. B is edited into X, which fails unless their tags match, and Y is inserted after B.
    void editChildren(const Element& element, const QDomElement& before, const QDomElement& after) {
        const QList<QDomElement> oldNodes = childElements(before), newNodes = childElements(after);
        if (oldNodes.size() != int(element.children.size())) {
            failed = true;
            return;
        }
        const int oldCount = oldNodes.size(), newCount = newNodes.size();
        int prefix = 0;
        while (prefix < oldCount && prefix < newCount && sameNode(oldNodes[prefix], newNodes[prefix])) ++prefix;
        int suffix = 0;
        // The bound on suffix keeps it from reaching into the prefix when one list is a run of the
        // other.
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               sameNode(oldNodes[oldCount - 1 - suffix], newNodes[newCount - 1 - suffix]))
            ++suffix;
        const int common = std::min(oldCount, newCount) - prefix - suffix;
        // Kept in place (edited where they differ): the prefix, the middle pairs, the suffix.
        for (int i = 0; i < prefix + common; ++i) edit(element.children[size_t(i)], oldNodes[i], newNodes[i]);
        for (int k = 0; k < suffix; ++k)
            edit(element.children[size_t(oldCount - 1 - k)], oldNodes[oldCount - 1 - k], newNodes[newCount - 1 - k]);
        // Old children between the edited pairs and the suffix have no counterpart in the new
        // list.
        for (int i = prefix + common; i < oldCount - suffix; ++i)
            remove(elements_[size_t(element.children[size_t(i)])]);
        // When this returns, there are no new children to insert.
        if (newCount - suffix <= prefix + common) return;

        // New children are indented one unit deeper than the parent's line by default. The
        // indentation of the first existing child that starts its own line takes precedence.
        const QByteArray ownIndent = indentAt(lineStart(element.start));
        QByteArray indent = ownIndent + unit_;
        for (int child : element.children)
            if (aloneOnLine(elements_[size_t(child)].start)) {
                indent = indentAt(lineStart(elements_[size_t(child)].start));
                break;
            }
        // A parent written in one line gets its new children in that line too.
        const bool inLine =
            !b_.mid(element.start, element.end - element.start).contains('\n') && !aloneOnLine(element.start);
        QList<QByteArray> added;
        for (int i = prefix + common; i < newCount - suffix; ++i) added << serialize(newNodes[i], indent, inLine);
        if (inLine) {
            QByteArray text;
            for (const QByteArray& node : added) text += node;
            // The insertion point is after the last child kept at the front, else before the first
            // child kept at the back, else at the parent's end tag.
            int at = element.endTagStart;
            if (prefix + common > 0)
                at = elements_[size_t(element.children[size_t(prefix + common - 1)])].end;
            else if (suffix > 0)
                at = elements_[size_t(element.children[size_t(oldCount - suffix)])].start;
            // "/>" becomes ">" followed by the children and an end tag. after's tag name equals
            // before's, because edit already checked them.
            if (element.selfClosing)
                splices.push_back(
                    {element.startTagEnd - 2, element.startTagEnd, ">" + text + "</" + after.tagName().toUtf8() + ">"});
            else
                splices.push_back({at, at, text});
            return;
        }
        QByteArray text;
        // The new elements follow the previous kept child, each on a new line.
        if (prefix + common > 0) {
            const Element& previous = elements_[size_t(element.children[size_t(prefix + common - 1)])];
            for (const QByteArray& node : added) text += newline_ + indent + node;
            splices.push_back({previous.end, previous.end, text});
        } else if (suffix > 0) {
            const Element& next = elements_[size_t(element.children[size_t(oldCount - suffix)])];
            // When the next kept child starts its own line, the new elements go in as whole lines
            // at that line's start. Otherwise they go directly before it.
            const bool alone = aloneOnLine(next.start);
            for (const QByteArray& node : added) text += alone ? indent + node + newline_ : node;
            const int at = alone ? lineStart(next.start) : next.start;
            splices.push_back({at, at, text});
        } else if (element.selfClosing) {
            for (const QByteArray& node : added) text += newline_ + indent + node;
            text = ">" + text + newline_ + ownIndent + "</" + after.tagName().toUtf8() + ">";
            splices.push_back({element.startTagEnd - 2, element.startTagEnd, text});
        } else if (aloneOnLine(element.endTagStart) && element.endTagStart > element.startTagEnd &&
                   b_.mid(element.startTagEnd, element.endTagStart - element.startTagEnd).contains('\n')) {
            for (const QByteArray& node : added) text += indent + node + newline_;
            const int at = lineStart(element.endTagStart);
            splices.push_back({at, at, text});
        } else {
            // Here the end tag shares a line with something, as in `<a></a>`. A line break and the
            // parent's indentation are added before the end tag so that it moves to a line of its
            // own.
            for (const QByteArray& node : added) text += newline_ + indent + node;
            splices.push_back({element.endTagStart, element.endTagStart, text + newline_ + ownIndent});
        }
    }

    const QByteArray& b_;
    const std::vector<Element>& elements_;
    QByteArray newline_;
    QByteArray unit_;
};

}  // namespace

namespace {
// depth starts at 1 and grows by one per level, so any pair deeper than scenefile::kMaxSceneDepth
// compares false. Attribute order does not matter, but children are compared in order.
bool sameElementsBelow(const QDomElement& a, const QDomElement& b, int depth) {
    if (depth > scenefile::kMaxSceneDepth || a.tagName() != b.tagName()) return false;
    const QDomNamedNodeMap attributes = a.attributes();
    if (attributes.count() != b.attributes().count()) return false;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (!b.hasAttribute(name) || b.attribute(name) != attributes.item(i).nodeValue()) return false;
    }
    const QList<QDomElement> left = childElements(a), right = childElements(b);
    if (left.size() != right.size()) return false;
    for (int i = 0; i < left.size(); ++i)
        if (!sameElementsBelow(left[i], right[i], depth + 1)) return false;
    return true;
}
}  // namespace

bool sameElements(const QDomElement& a, const QDomElement& b) {
    return sameElementsBelow(a, b, 1);
}

// Every failure returns an empty array: a scan that fails, a document without an element, a failed
// edit, overlapping splices, or a result that does not read back as `after`.
QByteArray edited(const QByteArray& bytes, const QDomDocument& before, const QDomDocument& after) {
    Scanner scanner(bytes);
    if (!scanner.scan() || before.documentElement().isNull() || after.documentElement().isNull()) return QByteArray();
    Editor editor(bytes, scanner.elements);
    editor.edit(scanner.root, before.documentElement(), after.documentElement());
    if (editor.failed) return QByteArray();
    const QByteArray changed = editor.apply();
    if (editor.failed) return QByteArray();
    // Only bytes that read back as exactly `after` are given out.
    QDomDocument check;
    // The positions and DOM comparisons alone do not prove that the spliced text reads as `after`,
    // so the result is parsed with scenefile::parse and compared in full.
    if (!scenefile::parse(changed, check) || !sameElements(check.documentElement(), after.documentElement()))
        return QByteArray();
    return changed;
}

Layout::Layout() = default;
Layout::~Layout() = default;
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

void Layout::clear() {
    data_.reset();
}

// data_ is reset first, so every false return leaves the layout empty. Scanner's vector is moved
// into the layout rather than copied.
bool Layout::read(const QByteArray& bytes) {
    data_.reset();
    Scanner scanner(bytes);
    if (!scanner.scan() || scanner.declaration) return false;
    data_ = std::make_unique<Data>();
    data_->elements = std::move(scanner.elements);
    data_->root = scanner.root;
    data_->size = bytes.size();
    return true;
}

namespace {

// The start tags at [start, end) of bytes, each closed as an empty element, in one wrapper, read by the parser that
// reads the whole file: each value comes out as it does there. The elements in order, or none when they do not read.
QList<QDomElement> readStartTags(const QByteArray& bytes, const std::vector<std::pair<int, int>>& tags,
                                 QDomDocument& holder) {
    // Each tag's bytes [start, attributesEnd) get "/>" appended. For example, `<a x="1"` and `<b`
    // become `<r><a x="1"/><b/></r>`. holder owns the parsed document that the returned elements
    // come from. A parse failure, or a different count, gives an empty list.
    QByteArray text = "<r>";
    for (const auto& tag : tags) {
        text.append(bytes.constData() + tag.first, tag.second - tag.first);
        text += "/>";
    }
    text += "</r>";
    if (!scenefile::parse(text, holder)) return {};
    QList<QDomElement> read = childElements(holder.documentElement());
    if (read.size() != int(tags.size())) return {};
    return read;
}

// The same tag and attribute values; children are not looked at.
bool sameTag(const QDomElement& a, const QDomElement& b) {
    if (a.tagName() != b.tagName()) return false;
    const QDomNamedNodeMap attributes = a.attributes();
    if (attributes.count() != b.attributes().count()) return false;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (!b.hasAttribute(name) || b.attribute(name) != attributes.item(i).nodeValue()) return false;
    }
    return true;
}

// element and attribute index the Layout, so that valueEnd can be reset once the bytes are
// rewritten.
struct ValueSplice {
    int element;
    int attribute;
    int start;  // the old value's bytes: [start, end)
    int end;
    QByteArray text;
};

}  // namespace

bool editValues(QByteArray& bytes, Layout& layout, const QDomElement& changed) {
    // A length other than the one the layout was read from rejects the bytes at once.
    if (!layout.data_ || changed.isNull() || bytes.size() != layout.data_->size) return false;
    Layout::Data& data = *layout.data_;
    std::vector<Element>& elements = data.elements;

    // Where the element is: its place among its parent's elements, at each level up to the document's element.
    std::vector<int> steps;
    const QDomElement top = changed.ownerDocument().documentElement();
    // Climbs from `changed` to the document element, recording how many element siblings come
    // before it at each level. For example, the third child of the root's second child gives steps
    // [2, 1], which are followed from the back: root, then children[1], then children[2]. A parent
    // that is not an element fails the call.
    for (QDomElement at = changed; at != top;) {
        const QDomNode parent = at.parentNode();
        if (!parent.isElement() || steps.size() > size_t(scenefile::kMaxSceneDepth)) return false;
        int place = 0;
        for (QDomElement before = at.previousSiblingElement(); !before.isNull();
             before = before.previousSiblingElement())
            ++place;
        steps.push_back(place);
        at = parent.toElement();
    }
    int index = data.root;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        const std::vector<int>& children = elements[size_t(index)].children;
        if (*step >= int(children.size())) return false;
        index = children[size_t(*step)];
    }

    // The element and those of its children that have no elements below them: their tags are all that is read.
    std::vector<std::pair<int, QDomElement>> targets{{index, changed}};
    const std::vector<int>& children = elements[size_t(index)].children;
    size_t k = 0;
    for (QDomElement child = changed.firstChildElement(); !child.isNull(); child = child.nextSiblingElement(), ++k) {
        if (k >= children.size()) return false;  // an element added
        const int at = children[k];
        const bool leaf = child.firstChildElement().isNull();
        // The DOM and the scan must agree on whether each child is a leaf, or the positions cannot
        // be trusted to match.
        if (leaf != elements[size_t(at)].children.empty()) return false;
        if (leaf) targets.emplace_back(at, child);
    }
    if (k != children.size()) return false;  // an element removed

    // Each range runs from '<' to the end of the last attribute and leaves out "/>" or ">", which
    // readStartTags supplies.
    std::vector<std::pair<int, int>> tags;
    for (const auto& target : targets) {
        const Element& element = elements[size_t(target.first)];
        tags.emplace_back(element.start, element.attributesEnd);
    }
    QDomDocument oldHolder;
    // The old values are read by the same parser as the whole file, so entity and character
    // references decode exactly as they did there.
    const QList<QDomElement> old = readStartTags(bytes, tags, oldHolder);
    if (old.isEmpty()) return false;
    std::vector<ValueSplice> splices;
    for (size_t t = 0; t < targets.size(); ++t) {
        const Element& element = elements[size_t(targets[t].first)];
        const QDomElement& after = targets[t].second;
        const QDomElement& before = old[int(t)];
        const int count = int(element.attributes.size());
        // The attribute count from the scan, the old tag and `changed` must all agree. Together
        // with the name checks below, this means only values may differ.
        if (before.tagName() != after.tagName() || before.attributes().count() != count ||
            after.attributes().count() != count)
            return false;  // an attribute added or removed
        for (int a = 0; a < count; ++a) {
            const Attribute& attribute = element.attributes[size_t(a)];
            if (!before.hasAttribute(attribute.name) || !after.hasAttribute(attribute.name)) return false;
            const QString value = after.attribute(attribute.name);
            if (value != before.attribute(attribute.name))
                splices.push_back(
                    {targets[t].first, a, attribute.valueStart, attribute.valueEnd, escaped(value, attribute.quote)});
        }
    }
    // No value differs, so the call succeeds without touching the bytes or the layout.
    if (splices.empty()) return true;

    // Where a position of the old bytes is in the new ones (a value's own end aside).
    std::sort(splices.begin(), splices.end(),
              [](const ValueSplice& a, const ValueSplice& b) { return a.start < b.start; });
    // Adds the length change of every splice that starts before position. For example, a splice
    // [20,23) that becomes 5 bytes shifts 30 to 32 but leaves 20 where it is.
    const auto moved = [&splices](int position) {
        int shift = 0;
        for (const ValueSplice& splice : splices) {
            if (splice.start >= position) break;
            shift += splice.text.size() - (splice.end - splice.start);
        }
        return position + shift;
    };
    QByteArray out;
    out.reserve(bytes.size() + 64);
    int from = 0;
    // Copies the unchanged span before each value, then the new text, then resumes after the old
    // value.
    for (const ValueSplice& splice : splices) {
        out.append(bytes.constData() + from, splice.start - from);
        out += splice.text;
        from = splice.end;
    }
    out.append(bytes.constData() + from, bytes.size() - from);

    // Only tags that read back as the elements are written.
    std::vector<std::pair<int, int>> newTags;
    // Tags are reread from the new bytes at their shifted positions. Every target must then read
    // exactly as its element, value for value.
    for (const auto& tag : tags) newTags.emplace_back(moved(tag.first), moved(tag.second));
    QDomDocument newHolder;
    const QList<QDomElement> now = readStartTags(out, newTags, newHolder);
    if (now.isEmpty()) return false;
    for (size_t t = 0; t < targets.size(); ++t)
        if (!sameTag(now[int(t)], targets[t].second)) return false;

    // This update comes after every check and before the bytes are assigned, so a false return
    // above leaves both untouched. Every stored position is shifted, because any of them may lie
    // after a changed value.
    for (Element& element : elements) {
        for (int* position :
             {&element.start, &element.attributesEnd, &element.startTagEnd, &element.endTagStart, &element.end})
            *position = moved(*position);
        for (Attribute& attribute : element.attributes)
            for (int* position : {&attribute.spaceStart, &attribute.valueStart, &attribute.valueEnd})
                *position = moved(*position);
    }
    // A value's end is set from its new length rather than shifted, because moved does not map a
    // value's own end.
    for (const ValueSplice& splice : splices) {
        Attribute& attribute = elements[size_t(splice.element)].attributes[size_t(splice.attribute)];
        attribute.valueEnd = attribute.valueStart + splice.text.size();
    }
    bytes = out;
    // Keeps the next call's length check in step with the new bytes.
    data.size = bytes.size();
    return true;
}

}  // namespace xmltext
