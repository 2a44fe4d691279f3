#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <memory>

// Edits an XML file's bytes in place: the text of `before` (as Qt reads those bytes) becomes a text of `after` that
// keeps every byte it need not change: the declaration, comments, text, attribute order and quotes, indentation, line
// ends and a byte-order mark. A changed attribute value is replaced where it stands, a new attribute goes after the
// tag's last one, a new element on a line of its own indented like its siblings, and a removed element takes its
// line with it. Elements and attributes alone are compared; text and comments are never edited.
namespace xmltext {

// The edited bytes, or an empty array when the bytes do not read as `before`, nest deeper than a scene file may
// (scenefile::kMaxSceneDepth), or the result would not read back as `after`.
QByteArray edited(const QByteArray& bytes, const QDomDocument& before, const QDomDocument& after);

// True when both elements have the same tag, attributes and element children, all the way down (false below
// scenefile::kMaxSceneDepth levels).
bool sameElements(const QDomElement& a, const QDomElement& b);

// Where each element of an XML file's bytes and each of its attribute values stand. Read once from the bytes, then
// kept up to date by editValues, so that an edit of a few values does not read the whole text again.
class Layout {
public:
    Layout();
    ~Layout();
    Layout(Layout&&) noexcept;
    Layout& operator=(Layout&&) noexcept;

    // Reads where the elements of bytes stand; false, leaving the layout empty, when edited could not edit them or
    // they hold a document type declaration (its entities and defaults are the parser's alone to read).
    bool read(const QByteArray& bytes);
    bool isEmpty() const { return !data_; }
    void clear();

private:
    friend bool editValues(QByteArray& bytes, Layout& layout, const QDomElement& changed);
    struct Data;
    std::unique_ptr<Data> data_;
};

// The one-element edit: bytes, whose layout is `layout`, read as `changed`'s document except for attribute values of
// `changed` and of its children that have no element children. Those values are replaced where they stand and the
// layout's positions move with them; no other element is read or compared, so beyond copying the bytes the work
// grows with that element's own lines, not with the file. False, with bytes and layout untouched, when more than such
// values differ there (an attribute or element was added or removed), `changed` is not where the layout has it, or the
// edited tags would not read back as `changed`; the caller then edits the whole text (edited). A value that differs
// elsewhere in the document is not seen: the caller makes sure there is none.
bool editValues(QByteArray& bytes, Layout& layout, const QDomElement& changed);

}  // namespace xmltext
