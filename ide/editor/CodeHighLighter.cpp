#include "ide/editor/CodeHighLighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

const QStringList highlightKeywords = {
    "break",   "case",     "catch",      "class",      "const",       "continue",     "debugger", "default",
    "delete",  "do",       "else",       "export",     "extends",     "finally",      "for",      "function",
    "if",      "import",   "in",         "instanceof", "new",         "return",       "super",    "switch",
    "throw",   "try",      "typeof",     "var",        "void",        "while",        "with",     "yield",
    "async",   "await",    "let",        "of",         "true",        "false",        "null",     "undefined",
    "NaN",     "Infinity", "implements", "interface",  "let",         "package",      "private",  "protected",
    "public",  "static",   "yield",      "enum",       "constructor", "get",          "set",      "from",
    "as",      "abstract", "boolean",    "byte",       "char",        "double",       "final",    "float",
    "goto",    "int",      "long",       "native",     "short",       "synchronized", "throws",   "transient",
    "volatile"};

QSet<QString> knownClassNames;

namespace {

QTextCharFormat colour(const QColor& value) {
    QTextCharFormat format;
    format.setForeground(value);
    return format;
}

const QRegExp kIdentifier(QStringLiteral("\\b[A-Za-z_$][A-Za-z0-9_$]*\\b"));

bool isHeaderText(const QString& trimmed) {
    return trimmed.contains(QLatin1Char('(')) &&
           (trimmed.contains(QLatin1String("static")) || trimmed.contains(QLatin1String("function")) ||
            trimmed.contains(QLatin1String("=>")));
}

}  // namespace

CodeHighLighter::CodeHighLighter(QTextDocument* parent) : CodeHighLighter(parent, readNightMode()) {}

CodeHighLighter::CodeHighLighter(QTextDocument* parent, bool night) : QSyntaxHighlighter(parent), night_(night) {
    const EditorTheme& theme = editorTheme(night);
    keywordFormat = colour(theme.keyword);
    memberFormat = colour(theme.member);
    stringFormat = colour(theme.string);
    callFormat = colour(theme.call);
    classNameFormat = colour(theme.className);

    auto add = [this](const QString& pattern, const QTextCharFormat& format) {
        rules.push_back({QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp), format});
    };
    add(QStringLiteral("\\b[A-Za-z]+:\\b"), memberFormat);
    add(QStringLiteral("\\b[A-Za-z]+\\.\\b"), memberFormat);
    add(QStringLiteral("\".*\""), stringFormat);
    add(QStringLiteral("'.*'"), stringFormat);
    add(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), callFormat);
    for (const QString& word : highlightKeywords)
        add(QStringLiteral("\\b") + word + QStringLiteral("\\b"), keywordFormat);
    add(QStringLiteral("\\b(if|else|for|while|return|switch|case|break|continue)\\b"), colour(theme.control));
    add(QStringLiteral("\\b(true|false|static|new|null|undefined|NaN|Infinity)\\b"), colour(theme.literal));
    add(QStringLiteral("\\b(var|let|const|public|private|function|class|async|await)\\b"), colour(theme.keyword));
    add(QStringLiteral("\\b(0x[0-9a-fA-F]+|0b[01]+|0o[0-7]+|\\d+(\\.\\d+)?)\\b"), colour(theme.number));
}

CodeHighLighter::~CodeHighLighter() = default;

// The steps run in this order: each one reads the formats the steps before it set (strings, comments, keywords).
void CodeHighLighter::highlightBlock(const QString& text) {
    const EditorTheme& theme = editorTheme(night_);
    const BlockFormats formats{colour(theme.parameter),
                               colour(theme.comment),
                               {colour(theme.brackets[0]), colour(theme.brackets[1]), colour(theme.brackets[2])}};
    const int previous = previousBlockState();

    if (text.isEmpty()) {
        setCurrentBlockState(previous == -1 ? 0 : previous);
        return;
    }

    applyRules(text);

    bool commentOpen = false;
    bool inFunction = false;
    int depth = 0;
    if (previous != -1) {
        commentOpen = previous >= 2000;
        inFunction = previous >= 1000 && previous <= 1999;
        depth = previous % 1000;
    }

    commentOpen = markBlockComments(text, commentOpen, formats.comment);
    if (!commentOpen) {
        markDocParameter(text, formats);
        inFunction = markParameters(text, inFunction, formats);
    }
    markLineComment(text, formats.comment);
    depth = markBrackets(text, depth, formats);

    const QString trimmed = text.trimmed();
    if (depth == 0 && (trimmed.startsWith(QLatin1Char('}')) || trimmed.endsWith(QLatin1Char('}')))) inFunction = false;

    markClassNames(text, formats.comment, theme);
    markArrows(text, formats.comment);

    setCurrentBlockState(depth % 1000 + (commentOpen ? 2000 : inFunction ? 1000 : 0));
}

void CodeHighLighter::applyRules(const QString& text) {
    for (const HighlightRule& rule : rules) {
        QRegExp pattern = rule.pattern;
        int index = pattern.indexIn(text, 0);
        while (index >= 0) {
            const int length = pattern.matchedLength();
            setFormat(index, length, rule.format);
            // An empty match would never advance.
            index = pattern.indexIn(text, index + std::max(length, 1));
        }
    }
}

bool CodeHighLighter::markBlockComments(const QString& text, bool commentOpen, const QTextCharFormat& commentFormat) {
    const int length = text.size();
    int lineComment = -1;
    for (int i = 0; i + 1 < length; ++i) {
        if (format(i) != stringFormat && text.at(i) == QLatin1Char('/') && text.at(i + 1) == QLatin1Char('/')) {
            lineComment = i;
            break;
        }
    }

    // The next "/*" that opens a comment: outside quoted text and before any line comment.
    auto nextOpener = [&](int from) {
        for (int at = text.indexOf(QLatin1String("/*"), from); at >= 0;
             at = text.indexOf(QLatin1String("/*"), at + 2)) {
            if (lineComment != -1 && at >= lineComment) return -1;
            if (format(at) != stringFormat) return at;
        }
        return -1;
    };

    int start = -1;
    int searchCloseFrom = 0;
    if (commentOpen) {
        start = 0;
        searchCloseFrom = 0;
    } else {
        start = nextOpener(0);
        searchCloseFrom = start + 2;
    }
    while (start >= 0) {
        const int close = text.indexOf(QLatin1String("*/"), searchCloseFrom);
        if (close < 0) {
            setFormat(start, length - start, commentFormat);
            return true;
        }
        setFormat(start, close + 2 - start, commentFormat);
        commentOpen = false;
        start = nextOpener(close + 2);
        searchCloseFrom = start + 2;
    }
    return commentOpen;
}

void CodeHighLighter::markDocParameter(const QString& text, const BlockFormats& formats) {
    if (!text.contains(QLatin1String("@param"))) return;
    QRegExp param(QStringLiteral("@param\\s+\\{[^\\}]+\\}\\s+([A-Za-z0-9_$]+)"));
    if (param.indexIn(text, 0) >= 0) {
        const int at = param.pos(1);
        if (format(at) != formats.comment) setFormat(at, param.cap(1).size(), formats.parameter);
    }
}

bool CodeHighLighter::markParameters(const QString& text, bool inFunction, const BlockFormats& formats) {
    auto isString = [&](int i) { return format(i) == stringFormat; };
    auto isComment = [&](int i) { return format(i) == formats.comment; };
    auto isKeyword = [&](int i) { return format(i) == keywordFormat; };

    const QString trimmed = text.trimmed();
    const bool hasArrow = trimmed.contains(QLatin1String("=>"));
    const bool isHeader = trimmed.startsWith(QLatin1String("static")) || trimmed.contains(QLatin1String("function ")) ||
                          (trimmed.contains(QLatin1Char('(')) && (trimmed.endsWith(QLatin1Char('{')) || hasArrow) &&
                           !trimmed.startsWith(QLatin1String("if")) && !trimmed.startsWith(QLatin1String("for")));

    // A function header: its parameter list.
    if (isHeader || hasArrow) {
        const int open = text.indexOf(QLatin1Char('('));
        const int close = text.lastIndexOf(QLatin1Char(')'));
        if (open != -1 && open < close) {
            QRegExp name = kIdentifier;
            for (int at = name.indexIn(text, open + 1); at >= 0 && at < close;
                 at = name.indexIn(text, at + name.matchedLength())) {
                if (!isKeyword(at) && !isString(at) && !isComment(at))
                    setFormat(at, name.matchedLength(), formats.parameter);
            }
        }
        return true;
    }
    if (!inFunction) return false;

    // Inside a function body: the parameters of the nearest header above.
    QStringList names;
    QTextBlock block = currentBlock().previous();
    for (int examined = 0; block.isValid() && examined < 100; ++examined, block = block.previous()) {
        const QString header = block.text();
        if (!isHeaderText(header.trimmed())) {
            const int state = block.userState();
            if (state >= 1000 || state == -1) continue;
            break;
        }
        const int open = header.indexOf(QLatin1Char('('));
        const int close = header.lastIndexOf(QLatin1Char(')'));
        if (open != -1 && open < close) {
            QRegExp name = kIdentifier;
            for (int at = name.indexIn(header, open + 1); at >= 0 && at < close;
                 at = name.indexIn(header, at + name.matchedLength()))
                names << name.cap(0);
        }
        break;
    }
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        QRegExp word(QStringLiteral("\\b") + name + QStringLiteral("\\b"));
        for (int at = word.indexIn(text, 0); at >= 0; at = word.indexIn(text, at + name.size())) {
            if (!isComment(at) && !isString(at)) setFormat(at, name.size(), formats.parameter);
        }
    }
    return true;
}

void CodeHighLighter::markLineComment(const QString& text, const QTextCharFormat& commentFormat) {
    const int length = text.size();
    for (int i = 0; i + 1 < length; ++i) {
        if (format(i) != stringFormat && format(i) != commentFormat && text.at(i) == QLatin1Char('/') &&
            text.at(i + 1) == QLatin1Char('/')) {
            setFormat(i, length - i, commentFormat);
            break;
        }
    }
}

int CodeHighLighter::markBrackets(const QString& text, int depth, const BlockFormats& formats) {
    for (int i = 0; i < text.size(); ++i) {
        if (format(i) == stringFormat || format(i) == formats.comment) continue;
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            setFormat(i, 1, formats.brackets[depth % 3]);
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            depth = std::max(0, depth - 1);
            setFormat(i, 1, formats.brackets[depth % 3]);
        }
    }
    return depth;
}

void CodeHighLighter::markClassNames(const QString& text, const QTextCharFormat& commentFormat,
                                     const EditorTheme& theme) {
    QRegExp classDecl(QStringLiteral("\\bclass\\s+([A-Za-z0-9_$]+)"));
    for (int at = classDecl.indexIn(text, 0); at >= 0; at = classDecl.indexIn(text, at + classDecl.matchedLength())) {
        if (format(at) != commentFormat) knownClassNames.insert(classDecl.cap(1));
    }

    classNameFormat = colour(theme.className);
    for (const QString& name : knownClassNames) {
        if (name.isEmpty()) continue;
        QRegExp word(QStringLiteral("\\b") + name + QStringLiteral("\\b"));
        for (int at = word.indexIn(text, 0); at >= 0; at = word.indexIn(text, at + name.size())) {
            if (format(at) != commentFormat && format(at) != stringFormat) setFormat(at, name.size(), classNameFormat);
        }
    }
}

void CodeHighLighter::markArrows(const QString& text, const QTextCharFormat& commentFormat) {
    for (int at = text.indexOf(QLatin1String("=>")); at >= 0; at = text.indexOf(QLatin1String("=>"), at + 2)) {
        if (format(at) != stringFormat && format(at) != commentFormat) setFormat(at, 2, keywordFormat);
    }
}
