#include "ide/ai/chat_render.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace chatrender {
namespace {

const char kThinkingPiece[] =
    "<div style='margin-bottom: 20px; color: white; font-style: normal;'><b style='color:%1;'>[%2]</b><br><br>%3</div>";
const char kHeaderPiece[] =
    "<div style='margin-bottom: 20px; color: white; font-style: normal;'><b style='color:%1;'>[%2]</b><br>";
const char kTextPiece[] = "<div style='color: #D1D5DB; margin: 5px 0;'>%1</div>";
const char kCodePiece[] =
    "<div style='background-color: #333333; padding: 4px 10px; border-top-left-radius: 4px; border-top-right-radius: "
    "4px; border: 1px solid #454545; border-bottom: none; margin-top: 10px;'>  <a href='copy:%1' "
    "style='color:#4fc1ff; text-decoration:none; font-size: 9pt;'>[复制代码]</a></div><pre style='background-color: "
    "#2d2d2d; padding: 12px; border-bottom-left-radius: 4px; border-bottom-right-radius: 4px; color: #9cdcfe; "
    "font-family: Consolas, monospace; margin: 0 0 10px 0; border: 1px solid #454545; white-space: pre-wrap; "
    "word-wrap: break-word;'>%2</pre>";
const char kMessageEnd[] = "<br></div>";

const QRegularExpression& codeBlockPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(?:\\[CREATE_FILE\\]:[^\\s\\n]*?\\s*\\n?|```)"
                       "(?:javascript|js|json|cpp|c\\+\\+|c|csharp|cs|java|python|py|php|html|css|sql|sh|bash|xml|"
                       "yaml|yml|rust|go|vb|vba|lua|typescript|ts)?\\s*\\n"
                       "(.*?)"
                       "(?:\\n\\[END_FILE\\]|\\n```)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const char kStringColour[] = "#ce9178";
const char kCommentColour[] = "#6a9955";
const char kKeywordColour[] = "#ff6b6b";
const char kCallColour[] = "#4ec9b0";
const char kNumberColour[] = "#b5cea8";

bool isWordChar(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isBlank(QChar c) {
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isKeyword(const QChar* word, int size) {
    static const char* const keywords[] = {"var",  "let",  "const", "function", "return", "if",
                                           "else", "for",  "while", "switch",   "case",   "break",
                                           "new",  "this", "class", "async",    "await"};
    for (const char* keyword : keywords) {
        const int length = static_cast<int>(qstrlen(keyword));
        if (length != size) continue;
        int i = 0;
        while (i < size && word[i] == QLatin1Char(keyword[i])) ++i;
        if (i == size) return true;
    }
    return false;
}

bool startsWith(const QString& text, int at, QLatin1String piece) {
    return text.midRef(at, piece.size()) == piece;
}

QString textDivision(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QString();
    QString escaped = trimmed.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QString::fromUtf8(kTextPiece).arg(escaped);
}

}  // namespace

QString roleColour(const QString& role) {
    return role == QLatin1String("AI") ? QStringLiteral("#4fc1ff") : QStringLiteral("#ce9178");
}

QString headerHtml(const QString& role) {
    return QString::fromUtf8(kHeaderPiece).arg(roleColour(role), role) + QLatin1String("</div>");
}

QString thinkingHtml(const QString& role, const QString& thinkingText) {
    return QString::fromUtf8(kThinkingPiece).arg(roleColour(role), role, thinkingText);
}

// One pass over the text, in linear time. The result is what these replacements, applied in this order to the
// whole text, give (the look-ahead keeps them out of the tags that earlier ones inserted):
//   (&quot;.*?&quot;|'.*?')          strings
//   (//[^\n]*)(?![^<]*>)             line comments
//   \b(<keyword>)\b(?![^<]*>)         keywords, one keyword after the other
//   \b([a-zA-Z_][a-zA-Z0-9_]*)\b(?=\s*\()(?![^<]*>)   names before an opening parenthesis
//   \b(\d+)\b(?![^<]*>)               whole numbers
// Replacing with those expressions rescans the rest of the text for every match; a large block froze the panel.
// Escaped text holds no '<' or '>', so "inside a tag" only means inside an inserted one, which no rule matches:
// strings and comments may overlap and nest (a comment opened inside a string runs to the end of its line),
// words are coloured wherever they stand, and a name is a call only when nothing but blanks, and no tag, lies
// between it and the parenthesis (the end of a comment's line is such a tag).
QString colourCode(const QString& escapedCode) {
    const QString& text = escapedCode;
    const int size = text.size();
    const QLatin1String quot("&quot;");
    // Per position: the spans that end there, then the one that starts there.
    std::vector<quint16> closing(static_cast<size_t>(size) + 1, 0);
    std::vector<const char*> opening(static_cast<size_t>(size) + 1, nullptr);
    const auto lineEndFrom = [&](int at) {
        const int end = text.indexOf(QLatin1Char('\n'), at);
        return end < 0 ? size : end;
    };

    // Strings: the shortest quoted run on one line, leftmost first. A failed search means no closing piece of that
    // kind is left on the line, so each line costs at most one failed search of each kind.
    int lineEnd = -1;
    bool quotLeft = true, apostropheLeft = true;  // a closing piece of that kind may still follow on the line
    const auto findOnLine = [&](const auto& piece, int from) {
        const int found = text.midRef(from, lineEnd - from).indexOf(piece);
        return found < 0 ? -1 : from + found;
    };
    for (int at = 0; at < size;) {
        if (at > lineEnd) {
            lineEnd = lineEndFrom(at);
            quotLeft = apostropheLeft = true;
        }
        int end = -1;
        if (quotLeft && startsWith(text, at, quot)) {
            const int close = findOnLine(quot, at + quot.size());
            if (close >= 0)
                end = close + quot.size();
            else
                quotLeft = false;
        } else if (apostropheLeft && text.at(at) == QLatin1Char('\'')) {
            const int close = findOnLine(QLatin1Char('\''), at + 1);
            if (close >= 0)
                end = close + 1;
            else
                apostropheLeft = false;
        }
        if (end < 0) {
            ++at;
            continue;
        }
        opening[static_cast<size_t>(at)] = kStringColour;
        ++closing[static_cast<size_t>(end)];
        at = end;
    }

    // Comments, words and calls, line by line.
    for (int lineStart = 0; lineStart <= size;) {
        const int end = lineEndFrom(lineStart);
        int commentStart = text.midRef(lineStart, end - lineStart).indexOf(QLatin1String("//"));
        if (commentStart >= 0) {
            commentStart += lineStart;
            opening[static_cast<size_t>(commentStart)] = kCommentColour;
            ++closing[static_cast<size_t>(end)];
        }
        for (int at = lineStart; at < end;) {
            if (!isWordChar(text.at(at))) {
                ++at;
                continue;
            }
            const int wordStart = at;
            bool digits = true;
            for (; at < end && isWordChar(text.at(at)); ++at) digits = digits && text.at(at).isDigit();
            const char* colour = nullptr;
            if (digits) {
                colour = kNumberColour;
            } else if (isKeyword(text.constData() + wordStart, at - wordStart)) {
                colour = kKeywordColour;
            } else if (!text.at(wordStart).isDigit()) {
                int next = at;
                while (next < size && isBlank(text.at(next))) ++next;
                const bool crossesCommentEnd = commentStart >= 0 && commentStart < wordStart && next > end;
                if (next < size && text.at(next) == QLatin1Char('(') && !crossesCommentEnd) colour = kCallColour;
            }
            if (colour) {
                opening[static_cast<size_t>(wordStart)] = colour;
                ++closing[static_cast<size_t>(at)];
            }
        }
        lineStart = end + 1;
    }

    QString out;
    out.reserve(size + size / 2);
    const QLatin1String close("</span>");
    for (int at = 0; at <= size; ++at) {
        for (quint16 i = 0; i < closing[static_cast<size_t>(at)]; ++i) out += close;
        if (const char* colour = opening[static_cast<size_t>(at)])
            out += QLatin1String("<span style='color:") + QLatin1String(colour) + QLatin1String(";'>");
        if (at < size) out += text.at(at);
    }
    return out;
}

QString messageHtml(const QString& role, const QString& text) {
    QString html = QString::fromUtf8(kHeaderPiece).arg(roleColour(role), role);
    int last = 0;
    // No block ends after the last closing line: openings past it are never tried, so an unclosed one costs a
    // single scan instead of one scan per opening.
    const QLatin1String fence("\n```"), endFile("\n[END_FILE]");
    const int fenceAt = text.lastIndexOf(fence);
    const int endFileAt = text.lastIndexOf(endFile, -1, Qt::CaseInsensitive);
    const int lastClose =
        std::max(fenceAt < 0 ? 0 : fenceAt + fence.size(), endFileAt < 0 ? 0 : endFileAt + endFile.size());
    QRegularExpressionMatchIterator it = codeBlockPattern().globalMatch(text.left(lastClose));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        html += textDivision(text.mid(last, match.capturedStart() - last));
        const QString code = match.captured(1).trimmed();
        const QString link = QString::fromLatin1(code.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
        html += QString::fromUtf8(kCodePiece).arg(link, colourCode(code.toHtmlEscaped()));
        last = match.capturedEnd();
    }
    html += textDivision(text.mid(last));
    html += QLatin1String(kMessageEnd);
    return html;
}

QString codeFromCopyLink(const QString& scheme, const QString& decodedPath) {
    if (scheme != QLatin1String("copy")) return QString();
    return QString::fromUtf8(QByteArray::fromBase64(decodedPath.toLatin1(), QByteArray::Base64UrlEncoding));
}

}  // namespace chatrender
