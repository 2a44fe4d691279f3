#pragma once
#include <QString>

// HTML of the AI panel's conversation view.
namespace chatrender {

// Header colour of a role: answers in blue, everything else in orange.
QString roleColour(const QString& role);
// The animated line shown while an answer is awaited.
QString thinkingHtml(const QString& role, const QString& thinkingText);
// A message's header line alone, for a message whose text follows as plain text.
QString headerHtml(const QString& role);
// One whole message: header, text divisions and framed, coloured code blocks with copy links.
QString messageHtml(const QString& role, const QString& text);
// Colours an HTML-escaped piece of code.
QString colourCode(const QString& escapedCode);
// The code carried by a copy link ("copy:" + Base64url); empty for any other link.
QString codeFromCopyLink(const QString& scheme, const QString& decodedPath);

}  // namespace chatrender
