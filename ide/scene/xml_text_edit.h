#pragma once
#include <QByteArray>
#include <QDomDocument>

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

}  // namespace xmltext
