#include "ide/ai/chat_render.h"

#include <QRegularExpression>
#include <QVector>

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

struct Colouring {
    QRegularExpression pattern;
    QString replacement;
};

QString span(const char* colour) {
    return QStringLiteral("<span style='color:%1;'>\\1</span>").arg(QLatin1String(colour));
}

// Built once; applied in this order to every code block.
const QVector<Colouring>& colourings() {
    static const QVector<Colouring> list = [] {
        QVector<Colouring> rules;
        rules.append({QRegularExpression(QStringLiteral("(&quot;.*?&quot;|'.*?')")), span("#ce9178")});
        rules.append({QRegularExpression(QStringLiteral("(//[^\\n]*)(?![^<]*>)")), span("#6a9955")});
        for (const char* keyword : {"var", "let", "const", "function", "return", "if", "else", "for", "while", "switch",
                                    "case", "break", "new", "this", "class", "async", "await"})
            rules.append({QRegularExpression(QStringLiteral("\\b(%1)\\b(?![^<]*>)").arg(QLatin1String(keyword))),
                          span("#ff6b6b")});
        rules.append({QRegularExpression(QStringLiteral("\\b([a-zA-Z_][a-zA-Z0-9_]*)\\b(?=\\s*\\()(?![^<]*>)")),
                      span("#4ec9b0")});
        rules.append({QRegularExpression(QStringLiteral("\\b(\\d+)\\b(?![^<]*>)")), span("#b5cea8")});
        return rules;
    }();
    return list;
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

QString thinkingHtml(const QString& role, const QString& thinkingText) {
    return QString::fromUtf8(kThinkingPiece).arg(roleColour(role), role, thinkingText);
}

QString colourCode(const QString& escapedCode) {
    QString code = escapedCode;
    for (const Colouring& rule : colourings()) code.replace(rule.pattern, rule.replacement);
    return code;
}

QString messageHtml(const QString& role, const QString& text) {
    QString html = QString::fromUtf8(kHeaderPiece).arg(roleColour(role), role);
    int last = 0;
    QRegularExpressionMatchIterator it = codeBlockPattern().globalMatch(text);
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
