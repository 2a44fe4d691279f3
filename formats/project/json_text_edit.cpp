/*
 * Edits the text of a JSON document so that it reads back as `after`, changing only the bytes of
 * values that differ between `before` and `after`. Scanner parses the text into Nodes that record
 * each value's byte range. Editor walks that tree alongside `before` and `after`: it copies
 * unchanged spans verbatim and writes new or changed values in the style it found in the text
 * (indent unit, colon spacing, key order, empty containers over lines). edited drives both and
 * returns the new text only when it reads back as exactly `after`; otherwise it returns an empty
 * QByteArray. Array items are paired with `before` by position, so the text must be the one
 * `before` was read from.
 */
#include "formats/project/json_text_edit.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <vector>

namespace jsontext {

namespace {

struct Member;

// A value as it stands in the text: [start, end) in bytes, and for a container its parts in text order.
struct Node {
    // 'v' covers strings, numbers and the literals true, false and null alike.
    char kind = 0;  // '{', '[', or 'v' for any other value
    // Byte offsets into the scanned text, end one past the last byte: `[1]` at offset 5 has start
    // 5 and end 8.
    int start = 0;
    int end = 0;
    // items is filled only for '[' and members only for '{'.
    std::vector<Node> items;
    std::vector<Member> members;
};

struct Member {
    // keyStart is the opening quote and keyEnd one past the closing quote, so span(keyEnd,
    // value.start) is the colon with its blanks, such as `": "`.
    int keyStart = 0;
    int keyEnd = 0;
    // The key with escapes resolved, compared with QJsonObject keys.
    QString key;
    Node value;
};

// Deeper nesting fails the parse (the root is depth 0), which bounds parseValue's recursion;
// edited then returns an empty result.
constexpr int kMaxDepth = 200;

// Parses by recursive descent and only records where values lie; numbers and literals are taken as
// any run of their characters, and edited's read-back through QJsonDocument decides whether the
// result is JSON.
class Scanner {
public:
    // Holds a reference, so the text must outlive the scanner.
    explicit Scanner(const QByteArray& text) : text_(text) {}

    bool parseDocument(Node& root) {
        // A UTF-8 byte-order mark is stepped over; offsets still count from the text's first byte,
        // so edited copies the mark back with the leading span.
        if (text_.startsWith("\xEF\xBB\xBF")) pos_ = 3;
        skipSpace();
        // Only an object is accepted at the top, the shape edited compares with `after`.
        if (!parseValue(root, 0) || root.kind != '{') return false;
        skipSpace();
        // Anything but blanks after the root fails.
        return pos_ == text_.size();
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // '\0' at the end makes every expected-character check fail there, so nothing reads past the
    // text.
    char peek() const { return atEnd() ? '\0' : text_.at(pos_); }

    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    bool parseValue(Node& node, int depth) {
        if (depth > kMaxDepth) return false;
        node.start = pos_;
        const char c = peek();
        if (c == '{') return parseObject(node, depth);
        if (c == '[') return parseArray(node, depth);
        node.kind = 'v';
        if (c == '"') {
            if (!parseString(nullptr)) return false;
        } else {
            const int from = pos_;
            while (!atEnd() && (QByteArray("+-.0123456789eEtrufalsn").contains(peek()))) ++pos_;
            // An empty run means an unexpected character, such as a stray ',' or '}'.
            if (pos_ == from) return false;
        }
        node.end = pos_;
        return true;
    }

    bool parseObject(Node& node, int depth) {
        node.kind = '{';
        ++pos_;
        skipSpace();
        if (peek() == '}') {
            node.end = ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            Member member;
            member.keyStart = pos_;
            // Keys must be strings; the decoded key goes into member.key.
            if (peek() != '"' || !parseString(&member.key)) return false;
            member.keyEnd = pos_;
            skipSpace();
            if (peek() != ':') return false;
            ++pos_;
            skipSpace();
            if (!parseValue(member.value, depth + 1)) return false;
            // Repeated keys are all kept in text order; rewriteObject decides which one counts.
            node.members.push_back(std::move(member));
            skipSpace();
            // A comma must be followed by another member, so `{"a":1,}` fails at the key check.
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != '}') return false;
            node.end = ++pos_;
            return true;
        }
    }

    bool parseArray(Node& node, int depth) {
        node.kind = '[';
        ++pos_;
        skipSpace();
        if (peek() == ']') {
            node.end = ++pos_;
            return true;
        }
        for (;;) {
            skipSpace();
            Node item;
            if (!parseValue(item, depth + 1)) return false;
            node.items.push_back(std::move(item));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != ']') return false;
            node.end = ++pos_;
            return true;
        }
    }

    // A string at pos_; decoded into out when given (bytes that are no UTF-8 decode as Qt decodes them).
    bool parseString(QString* out) {
        // Steps over the opening quote; flush decodes plain bytes a run at a time, and escapes are
        // appended one by one between runs.
        ++pos_;
        int runStart = pos_;
        const auto flush = [&] {
            if (out) out->append(QString::fromUtf8(text_.constData() + runStart, pos_ - runStart));
        };
        while (!atEnd()) {
            const char c = peek();
            if (c == '"') {
                flush();
                ++pos_;
                return true;
            }
            if (c != '\\') {
                ++pos_;
                continue;
            }
            flush();
            ++pos_;
            if (atEnd()) return false;
            const char e = text_.at(pos_++);
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    if (out) out->append(QLatin1Char(e));
                    break;
                case 'b':
                    if (out) out->append(QLatin1Char('\b'));
                    break;
                case 'f':
                    if (out) out->append(QLatin1Char('\f'));
                    break;
                case 'n':
                    if (out) out->append(QLatin1Char('\n'));
                    break;
                case 'r':
                    if (out) out->append(QLatin1Char('\r'));
                    break;
                case 't':
                    if (out) out->append(QLatin1Char('\t'));
                    break;
                case 'u': {
                    if (pos_ + 4 > text_.size()) return false;
                    bool ok = false;
                    // One UTF-16 unit per escape; a surrogate pair written as two escapes appends
                    // both halves in turn and so decodes to one character.
                    const ushort unit = text_.mid(pos_, 4).toUShort(&ok, 16);
                    if (!ok) return false;
                    if (out) out->append(QChar(unit));
                    pos_ += 4;
                    break;
                }
                // Any other escape letter fails the parse.
                default:
                    return false;
            }
            // The next plain run starts after the escape.
            runStart = pos_;
        }
        // The text ended inside the string.
        return false;
    }

    const QByteArray& text_;
    int pos_ = 0;
};

// A scalar, or a container in one line, as Qt's compact writer gives it.
QByteArray compactJson(const QJsonValue& value) {
    // Qt writes only arrays and objects as documents, so the value is wrapped in a one-item array
    // and the brackets are cut off: `["a"]` becomes `"a"`.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray quotedKey(const QString& key) {
    // The key escaped and quoted as a JSON string.
    return compactJson(QJsonValue(key));
}

// Builds the replacement text for a node, reusing original bytes by range and serializing only
// values that have no counterpart in the text.
class Editor {
public:
    // For "{\n  \"a\": 1\n}", the line after the first LF starts with two blanks, so unit_ becomes
    // two blanks.
    explicit Editor(const QByteArray& text) : text_(text) {
        // One level of indentation: the first indented line's, four blanks in a file without one.
        for (int at = 0; at < text_.size();) {
            const int next = text_.indexOf('\n', at);
            if (next < 0) break;
            const QByteArray indent = indentAt(next + 1);
            if (!indent.isEmpty()) {
                unit_ = indent;
                break;
            }
            at = next + 1;
        }
        if (unit_.isEmpty()) unit_ = "    ";
        // Empty containers written over two lines, as Qt's indented form has them.
        emptyOverLines_ =
            QRegularExpression(QStringLiteral("[\\[{]\\n[ \\t]*[\\]}]")).match(QString::fromLatin1(text_)).hasMatch();
    }

    // Set when the text's shape does not match `before`; edited then discards the whole result.
    bool failed = false;

    // Returns the node's original bytes when the value is unchanged. It merges member by member or
    // item by item when both sides are the same kind of container as the text. Otherwise it
    // serializes anew, indented from the line the node starts on; a changed scalar or a changed
    // kind takes this path.
    QByteArray rewrite(const Node& node, const QJsonValue& before, const QJsonValue& after, bool parentMulti) {
        if (before == after) return span(node.start, node.end);
        if (node.kind == '{' && before.isObject() && after.isObject())
            return rewriteObject(node, before.toObject(), after.toObject(), parentMulti);
        if (node.kind == '[' && before.isArray() && after.isArray())
            return rewriteArray(node, before.toArray(), after.toArray(), parentMulti);
        return serialize(after, indentAt(lineStart(node.start)), parentMulti);
    }

    QByteArray span(int from, int to) const { return text_.mid(from, to - from); }

    // Must run before rewrite: it sets colon_ and sortedKeys_, which rewriteObject and serialize
    // read.
    void noteForm(const Node& root) {
        if (!root.members.empty()) colon_ = span(root.members[0].keyEnd, root.members[0].value.start);
        int ordered = 0, unordered = 0;
        countOrder(root, ordered, unordered);
        // With one object of two or more members keyed "a", "b", the count is 1 ordered and 0
        // unordered, so keys stay sorted. One out-of-order object anywhere turns this off, and so
        // does a repeated key, since the test is strict. Objects of one member count for neither.
        sortedKeys_ = ordered > 0 && unordered == 0;
    }

private:
    struct Piece {
        // Index into parts; assemble uses it to keep the original gap between pieces that were
        // neighbours.
        int orig;  // the original part it stands for, -1 for a new one
        QByteArray text;
    };
    struct Layout {
        bool multi = false;
        QByteArray childIndent;
        // lead is the text from the opening bracket to the first part, trail the text from the
        // last part to the closing bracket, and separator what joins pieces that were not
        // neighbours.
        QByteArray lead, trail, separator;
    };
    struct Part {
        // A member's range runs from its key to its value's end; an item's range is its value's.
        int start, end;
    };

    // Objects of two or more members whose keys are in order, and those whose keys are not.
    static void countOrder(const Node& node, int& ordered, int& unordered) {
        if (node.members.size() >= 2) {
            bool inOrder = true;
            for (size_t i = 1; i < node.members.size(); ++i)
                if (!(node.members[i - 1].key < node.members[i].key)) inOrder = false;
            ++(inOrder ? ordered : unordered);
        }
        for (const Member& member : node.members) countOrder(member.value, ordered, unordered);
        for (const Node& item : node.items) countOrder(item, ordered, unordered);
    }

    int lineStart(int pos) const {
        const int newline = text_.lastIndexOf('\n', pos - 1);
        return newline < 0 ? 0 : newline + 1;
    }
    QByteArray indentAt(int lineBegin) const {
        int end = lineBegin;
        while (end < text_.size() && (text_.at(end) == ' ' || text_.at(end) == '\t')) ++end;
        return text_.mid(lineBegin, end - lineBegin);
    }
    // True when only blanks and tabs precede pos on its line.
    bool aloneOnLine(int pos) const { return span(lineStart(pos), pos).trimmed().isEmpty(); }

    Layout layoutOf(const Node& node, const std::vector<Part>& parts, bool parentMulti) const {
        Layout layout;
        const QByteArray ownIndent = indentAt(lineStart(node.start));
        // An empty container's layout is guessed. It counts as over lines when its brackets
        // already sit on different lines or its parent is laid out over lines. `[\n  ]` keeps
        // trail "\n  ", so its closing bracket stays put.
        if (parts.empty()) {
            const QByteArray inner = span(node.start + 1, node.end - 1);
            layout.multi = inner.contains('\n') || parentMulti;
            layout.childIndent = ownIndent + unit_;
            if (layout.multi) {
                layout.lead = "\n" + layout.childIndent;
                layout.trail = inner.contains('\n') ? inner.mid(inner.lastIndexOf('\n')) : "\n" + ownIndent;
            }
        } else {
            // With parts, lead and trail are taken from the text as they stand; the container
            // counts as over lines when a newline precedes its first part.
            layout.lead = span(node.start + 1, parts.front().start);
            layout.trail = span(parts.back().end, node.end - 1);
            layout.multi = layout.lead.contains('\n');
            layout.childIndent =
                aloneOnLine(parts.front().start) ? indentAt(lineStart(parts.front().start)) : ownIndent + unit_;
        }
        // The gap between the first two parts is reused. For one part a separator is made up:
        // ",\n" plus childIndent over lines, else ", " when colon_ ends with a blank, so `{"a":
        // 1}` gets ", ".
        if (parts.size() >= 2)
            layout.separator = span(parts[0].end, parts[1].start);
        else
            layout.separator = layout.multi           ? "," + QByteArray("\n") + layout.childIndent
                               : colon_.endsWith(' ') ? QByteArray(", ")
                                                      : QByteArray(",");
        return layout;
    }

    QByteArray assemble(const Node& node, const std::vector<Part>& parts, const Layout& layout,
                        const std::vector<Piece>& pieces) const {
        const char open = node.kind, close = node.kind == '{' ? '}' : ']';
        // With no pieces left, an originally empty container is copied as it was. One whose parts
        // were all removed keeps its closing line only when laid out over lines, so `[\n  1\n]`
        // emptied gives `[\n]`.
        if (pieces.empty()) {
            if (parts.empty()) return span(node.start, node.end);
            return QByteArray(1, open) + (layout.multi && layout.trail.contains('\n') ? layout.trail : "") + close;
        }
        QByteArray out(1, open);
        out += layout.lead;
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k > 0) {
                const int previous = pieces[k - 1].orig;
                // Pieces that stood next to each other keep the exact bytes between them; any
                // other pair is joined by layout.separator.
                out += previous >= 0 && pieces[k].orig == previous + 1
                           ? span(parts[previous].end, parts[previous + 1].start)
                           : layout.separator;
            }
            out += pieces[k].text;
        }
        out += layout.trail;
        out += close;
        return out;
    }

    QByteArray rewriteObject(const Node& node, const QJsonObject& before, const QJsonObject& after, bool parentMulti) {
        std::vector<Part> parts;
        for (const Member& member : node.members) parts.push_back({member.keyStart, member.value.end});
        const Layout layout = layoutOf(node, parts, parentMulti);
        QStringList removed, added;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key())) removed << it.key();
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key())) added << it.key();
        // One key out and one in: the member keeps its place under its new key.
        const bool renamed = removed.size() == 1 && added.size() == 1;

        // Qt takes the last of repeated keys: where each key last occurs, found in one pass.
        QHash<QString, size_t> lastOf;
        lastOf.reserve(int(node.members.size()));
        // insert overwrites, so lastOf ends with each key's highest index: keys a, b, a give a→2.
        for (size_t i = 0; i < node.members.size(); ++i) lastOf.insert(node.members[i].key, i);

        std::vector<Piece> pieces;
        for (size_t i = 0; i < node.members.size(); ++i) {
            const Member& member = node.members[i];
            const bool lastOccurrence = lastOf.value(member.key) == i;
            const QByteArray colon = span(member.keyEnd, member.value.start);
            if (after.contains(member.key)) {
                // An earlier duplicate of a key that stays is copied verbatim; the last one still
                // decides what Qt reads.
                if (!lastOccurrence) {
                    pieces.push_back({int(i), span(member.keyStart, member.value.end)});
                    continue;
                }
                pieces.push_back({int(i), span(member.keyStart, member.value.start) +
                                              rewrite(member.value, before.value(member.key), after.value(member.key),
                                                      layout.multi)});
            } else if (renamed && lastOccurrence) {
                const QString key = added.first();
                pieces.push_back(
                    {int(i), quotedKey(key) + colon +
                                 rewrite(member.value, before.value(member.key), after.value(key), layout.multi)});
            }
        }
        // A rename already placed the one added key, so new members are inserted only otherwise.
        if (!renamed) {
            // The colon comes from the object's first member, else from the document, else ": "
            // over lines or ":" in one line.
            const QByteArray colon = !parts.empty()      ? span(node.members[0].keyEnd, node.members[0].value.start)
                                     : !colon_.isEmpty() ? colon_
                                     : layout.multi      ? QByteArray(": ")
                                                         : QByteArray(":");
            // In a file whose keys are in order (as Qt writes them) they stay in order; elsewhere a new member goes
            // last.
            for (const QString& key : added) {
                auto at = pieces.end();
                if (sortedKeys_)
                    for (auto it = pieces.begin(); it != pieces.end(); ++it)
                        if (it->orig >= 0 && key < node.members[size_t(it->orig)].key) {
                            at = it;
                            break;
                        }
                pieces.insert(
                    at, {-1, quotedKey(key) + colon + serialize(after.value(key), layout.childIndent, layout.multi)});
            }
        }
        return assemble(node, parts, layout, pieces);
    }

    QByteArray rewriteArray(const Node& node, const QJsonArray& before, const QJsonArray& after, bool parentMulti) {
        // A different item count means the text is not what `before` was read from; pairing by
        // position would match the wrong values.
        if (int(node.items.size()) != before.size()) {
            failed = true;
            return QByteArray();
        }
        std::vector<Part> parts;
        for (const Node& item : node.items) parts.push_back({item.start, item.end});
        const Layout layout = layoutOf(node, parts, parentMulti);
        const int oldCount = before.size(), newCount = after.size();
        int prefix = 0;
        while (prefix < oldCount && prefix < newCount && before.at(prefix) == after.at(prefix)) ++prefix;
        int suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               before.at(oldCount - 1 - suffix) == after.at(newCount - 1 - suffix))
            ++suffix;
        const int oldMiddle = oldCount - prefix - suffix, newMiddle = newCount - prefix - suffix;
        std::vector<Piece> pieces;
        for (int i = 0; i < prefix; ++i) pieces.push_back({i, span(parts[i].start, parts[i].end)});
        for (int j = 0; j < newMiddle; ++j) {
            const int at = prefix + j;
            // Middle items are paired by position and rewritten, and extra new ones are
            // serialized. Extra old ones are dropped because the loop runs only newMiddle times.
            if (j < oldMiddle)
                pieces.push_back({at, rewrite(node.items[at], before.at(at), after.at(at), layout.multi)});
            else
                pieces.push_back({-1, serialize(after.at(at), layout.childIndent, layout.multi)});
        }
        for (int i = oldCount - suffix; i < oldCount; ++i) pieces.push_back({i, span(parts[i].start, parts[i].end)});
        return assemble(node, parts, layout, pieces);
    }

    // A new value starting at a line indented by indent: over lines when its container is, else in one line.
    QByteArray serialize(const QJsonValue& value, const QByteArray& indent, bool multi) const {
        // {"a":[1]} at a two-blank indent, with a two-blank unit and ": ", gives "{\n    \"a\":
        // [\n      1\n    ]\n  }".
        if (!multi || (!value.isObject() && !value.isArray())) return compactJson(value);
        const QByteArray inner = indent + unit_;
        QByteArray out;
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            if (array.isEmpty()) return emptyOverLines_ ? "[\n" + indent + "]" : QByteArray("[]");
            out = "[";
            for (int i = 0; i < array.size(); ++i)
                out += (i ? ",\n" : "\n") + inner + serialize(array.at(i), inner, true);
            return out + "\n" + indent + "]";
        }
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) return emptyOverLines_ ? "{\n" + indent + "}" : QByteArray("{}");
        const QByteArray colon = colon_.isEmpty() ? QByteArray(": ") : colon_;
        out = "{";
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it, first = false)
            out += (first ? "\n" : ",\n") + inner + quotedKey(it.key()) + colon + serialize(it.value(), inner, true);
        return out + "\n" + indent + "}";
    }

    const QByteArray& text_;
    // unit_ is one indentation level; colon_ comes from the root's first member and is empty when
    // the root has none.
    QByteArray unit_;
    QByteArray colon_;
    bool emptyOverLines_ = false;
    bool sortedKeys_ = false;
};

}  // namespace

// The bytes before and after the root (a byte-order mark, blanks, a final newline) are copied
// unchanged.
QByteArray edited(const QByteArray& text, const QJsonObject& before, const QJsonObject& after) {
    Node root;
    if (!Scanner(text).parseDocument(root)) return QByteArray();
    Editor editor(text);
    editor.noteForm(root);
    const QByteArray changed =
        editor.span(0, root.start) + editor.rewrite(root, before, after, false) + editor.span(root.end, text.size());
    // Checked only after the whole rewrite, since rewriteArray cannot stop it part-way.
    if (editor.failed) return QByteArray();
    // Only a text that reads back as exactly `after` is given out.
    QJsonParseError error;
    // The scanner takes runs such as `tru` or `1-2` as values; this parse rejects them, and any
    // merge that Qt reads differently from `after` stops here too.
    const QJsonDocument check = QJsonDocument::fromJson(QString::fromUtf8(changed).toUtf8(), &error);
    if (!check.isObject() || check.object() != after) return QByteArray();
    return changed;
}

}  // namespace jsontext
