#pragma once
#include <QByteArray>
#include <QJsonObject>

// Edits a JSON text in place: the text of `before` (as Qt reads it) becomes a text of `after` in which every member
// and element that did not change keeps its bytes, its place and its layout. A new member goes at the end of its
// object and a new element at its place in the array, both laid out like their neighbours (indentation, separators);
// a removed one takes its own line(s) with it. A member whose key alone changed keeps its place.
namespace jsontext {

// The edited text, or an empty array when the text is no JSON object Qt reads as `before`, or when the edited text
// would not read back as `after`.
QByteArray edited(const QByteArray& text, const QJsonObject& before, const QJsonObject& after);

}  // namespace jsontext
