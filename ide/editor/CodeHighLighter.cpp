/*
 * Colours JavaScript-like source line by line in a QTextDocument. The constructor builds an
 * ordered list of pattern rules and gives each rule's format a small id. For each block,
 * highlightBlock fills a per-character id array (ids_) through applyRules and then the mark steps,
 * and each later step may overwrite earlier ids. The steps skip positions that isString and
 * isComment report, so their order matters. At the end, runs of equal ids become setFormat calls.
 * The block state carries three things into the next line: the bracket depth, an open block
 * comment, and whether a function body is open. Class names from declarations go into the global
 * knownClassNames set, which a lazily rebuilt index matches.
 */
#include "ide/editor/CodeHighLighter.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

// Each entry becomes its own whole-word rule in the constructor and is ranked 1 in wordRuleWinner.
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

// Global across highlighters: markClassNames inserts the name of each class declaration it meets,
// and ClassNameIndex re-reads the set when its size changes.
QSet<QString> knownClassNames;

namespace {

// The word groups of the rules after the keyword rules, in rule order.
const char* const kControlWords[] = {"if", "else", "for", "while", "return", "switch", "case", "break", "continue"};
const char* const kLiteralWords[] = {"true", "false", "static", "new", "null", "undefined", "NaN", "Infinity"};
const char* const kDeclarationWords[] = {"var",      "let",   "const", "public", "private",
                                         "function", "class", "async", "await"};

// Builds one whole-word alternation, e.g. {"if", "else"} gives \b(if|else)\b.
template <size_t N>
QString wordAlternation(const char* const (&words)[N]) {
    QStringList list;
    for (const char* word : words) list << QLatin1String(word);
    return QStringLiteral("\\b(") + list.join(QLatin1Char('|')) + QStringLiteral(")\\b");
}

QTextCharFormat colour(const QColor& value) {
    QTextCharFormat format;
    format.setForeground(value);
    return format;
}

// Used for parameter names, both in a header's parameter list and when collecting names from a
// header above.
const QString kIdentifierPattern = QStringLiteral("\\b[A-Za-z_$][A-Za-z0-9_$]*\\b");

// A word character as "\b" sees one.
inline bool isWord(QChar c) {
    // ASCII letters, digits and '_' count, as do non-ASCII letters, numbers and marks; '$' is not
    // a word character, so in "$x" the word starts at x.
    const ushort u = c.unicode();
    if (u < 128) return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return c.isLetterOrNumber() || c.isMark();
}
inline bool isAsciiLetter(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
// ASCII only, unlike isWord, so a call name is taken back only over ASCII letters, digits and '_'.
inline bool isCallChar(QChar c) {
    return isAsciiLetter(c) || (c.unicode() >= '0' && c.unicode() <= '9') || c.unicode() == '_';
}
bool isAllWord(const QString& name) {
    return std::all_of(name.begin(), name.end(), isWord);
}

// markParameters uses this to recognise a function header on a line above the current one.
bool isHeaderText(const QString& text) {
    // The searched pieces hold no white space, so trimming the text first would find the same.
    return text.contains(QLatin1Char('(')) &&
           (text.contains(QLatin1String("static")) || text.contains(QLatin1String("function")) ||
            text.contains(QLatin1String("=>")));
}

// The colour the word rules leave on a whole word: the last rule that names it wins.
quint8 wordRuleWinner(const QChar* word, int length) {
    // Built once, with later groups overwriting earlier ones: "if" ends as 2 (control) though it
    // is also a keyword, "true" as 3 and "var" as 4.
    static const std::unordered_map<std::string, quint8> winners = [] {
        std::unordered_map<std::string, quint8> map;
        for (const QString& word : highlightKeywords) map[word.toStdString()] = 1;
        for (const char* word : kControlWords) map[word] = 2;
        for (const char* word : kLiteralWords) map[word] = 3;
        for (const char* word : kDeclarationWords) map[word] = 4;
        return map;
    }();
    // Every listed word is 2 to 12 ASCII letters ("in" to "synchronized"), so other lengths or any
    // non-letter cannot match; this check also keeps the copy within the 16-byte buffer.
    if (length < 2 || length > 12) return 0;
    char buffer[16];
    for (int i = 0; i < length; ++i) {
        if (!isAsciiLetter(word[i])) return 0;
        buffer[i] = char(word[i].unicode());
    }
    const auto found = winners.find(std::string(buffer, size_t(length)));  // short: no allocation
    return found == winners.end() ? 0 : found->second;
}

// knownClassNames prepared for matching, rebuilt when the set has grown: names of word characters by hash (a whole
// word of the line is one of them), any other name as its pattern.
struct ClassNameIndex {
    // Starts at -1, so the first refresh always builds the index.
    int indexedSize = -1;
    QMultiHash<uint, QString> words;
    std::vector<QRegExp> patterns;
    std::vector<int> patternLengths;

    void refresh() {
        // Only the size is compared, so a rebuild happens when the set's count differs from the
        // last build.
        if (indexedSize == knownClassNames.size()) return;
        words.clear();
        patterns.clear();
        patternLengths.clear();
        for (const QString& name : knownClassNames) {
            if (name.isEmpty()) continue;
            if (isAllWord(name)) {
                words.insert(qHash(name), name);
            } else {
                // A name holding non-word characters becomes a \b-bounded pattern, and its length
                // is kept so the search can step past each match.
                patterns.emplace_back(QStringLiteral("\\b") + name + QStringLiteral("\\b"));
                patternLengths.push_back(name.size());
            }
        }
        indexedSize = knownClassNames.size();
    }
    // Walks every entry stored under the word's hash and compares the text, so two names with
    // equal hashes are told apart.
    bool containsWord(const QStringRef& word) const {
        for (auto it = words.constFind(qHash(word)); it != words.cend() && it.key() == qHash(word); ++it)
            if (it.value() == word) return true;
        return false;
    }
};

ClassNameIndex& classNameIndex() {
    static ClassNameIndex index;
    return index;
}

}  // namespace

CodeHighLighter::CodeHighLighter(QTextDocument* parent) : CodeHighLighter(parent, readNightMode()) {}

// classDeclaration_ captures the name after "class", and docParameter_ captures the name after
// "@param {type}".
CodeHighLighter::CodeHighLighter(QTextDocument* parent, bool night)
    : QSyntaxHighlighter(parent),
      night_(night),
      identifier_(kIdentifierPattern),
      classDeclaration_(QStringLiteral("\\bclass\\s+([A-Za-z0-9_$]+)")),
      docParameter_(QStringLiteral("@param\\s+\\{[^\\}]+\\}\\s+([A-Za-z0-9_$]+)")) {
    const EditorTheme& theme = editorTheme(night);
    keywordFormat = colour(theme.keyword);
    memberFormat = colour(theme.member);
    stringFormat = colour(theme.string);
    callFormat = colour(theme.call);
    classNameFormat = colour(theme.className);

    // Each rule is compiled case-sensitively with QRegExp's default regular-expression syntax.
    auto add = [this](const QString& pattern, const QTextCharFormat& format) {
        rules.push_back({QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp), format});
    };
    // The rule order fixes the indices read into formats_ below: 0 and 1 are members, 2 and 3 are
    // strings, 4 is calls and 5 is the first keyword rule.
    add(QStringLiteral("\\b[A-Za-z]+:\\b"), memberFormat);
    add(QStringLiteral("\\b[A-Za-z]+\\.\\b"), memberFormat);
    add(QStringLiteral("\".*\""), stringFormat);
    add(QStringLiteral("'.*'"), stringFormat);
    add(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\()"), callFormat);
    // One rule is added per listed keyword, so the rule count follows the list's length; this is
    // why the last four rules are addressed from the end.
    for (const QString& word : highlightKeywords)
        add(QStringLiteral("\\b") + word + QStringLiteral("\\b"), keywordFormat);
    add(wordAlternation(kControlWords), colour(theme.control));
    add(wordAlternation(kLiteralWords), colour(theme.literal));
    // Declarations use theme.keyword, so their format compares equal to keywordFormat.
    add(wordAlternation(kDeclarationWords), colour(theme.keyword));
    add(QStringLiteral("\\b(0x[0-9a-fA-F]+|0b[01]+|0o[0-7]+|\\d+(\\.\\d+)?)\\b"), colour(theme.number));

    // highlightBlock applies the rules' matches through these ids; the formats are the rules' own.
    const size_t last = rules.size() - 1;
    formats_[Member1] = rules[0].format;
    formats_[Member2] = rules[1].format;
    formats_[String3] = rules[2].format;
    formats_[String4] = rules[3].format;
    formats_[Call] = rules[4].format;
    formats_[Keyword] = rules[5].format;
    formats_[Control] = rules[last - 3].format;
    formats_[Literal] = rules[last - 2].format;
    formats_[Declaration] = rules[last - 1].format;
    formats_[Number] = rules[last].format;
    formats_[Parameter] = colour(theme.parameter);
    formats_[Comment] = colour(theme.comment);
    formats_[Bracket0] = colour(theme.brackets[0]);
    formats_[Bracket1] = colour(theme.brackets[1]);
    formats_[Bracket2] = colour(theme.brackets[2]);
    formats_[ClassName] = classNameFormat;
    // Colour tests compare formats by value.
    for (int id = 0; id < FormatCount; ++id) {
        stringLike_[id] = formats_[id] == stringFormat;
        commentLike_[id] = formats_[id] == formats_[Comment];
        keywordLike_[id] = formats_[id] == keywordFormat;
    }
}

CodeHighLighter::~CodeHighLighter() = default;

// Clamps to the array: a start outside it does nothing and the count is cut at the end, e.g. with
// size 10, start 8 and count 5 only positions 8 and 9 are filled.
void CodeHighLighter::fill(int start, int count, FormatId id) {
    const int size = int(ids_.size());
    if (start < 0 || start >= size) return;
    std::memset(ids_.data() + start, id, size_t(std::min(count, size - start)));
}

// The steps run in this order: each one reads the formats the steps before it set (strings, comments, keywords).
void CodeHighLighter::highlightBlock(const QString& text) {
    const int previous = previousBlockState();

    if (text.isEmpty()) {
        // An empty line passes the previous state on (0 for the first block), so a comment,
        // function body or depth open above stays open.
        setCurrentBlockState(previous == -1 ? 0 : previous);
        return;
    }
    // Every position starts as None on each pass, so nothing from an earlier highlight of this
    // block survives.
    ids_.assign(size_t(text.size()), None);

    applyRules(text);

    bool commentOpen = false;
    bool inFunction = false;
    int depth = 0;
    // The state is the depth, plus 1000 inside a function or 2000 with an open block comment: 2003
    // is an open comment at depth 3, and 1002 is a function body at depth 2.
    if (previous != -1) {
        commentOpen = previous >= 2000;
        inFunction = previous >= 1000 && previous <= 1999;
        depth = previous % 1000;
    }

    const QStringRef trimmed = text.midRef(0).trimmed();
    commentOpen = markBlockComments(text, commentOpen);
    // While a block comment stays open past this line, parameters are not marked and inFunction
    // keeps its earlier value.
    if (!commentOpen) {
        markDocParameter(text);
        inFunction = markParameters(text, trimmed, inFunction);
    }
    // This runs after the block comments, so a "//" inside one is passed over through isComment.
    markLineComment(text);
    // Brackets come after both comment steps, so commented-out brackets neither take colours nor
    // change the depth.
    depth = markBrackets(text, depth);

    // A line that starts or ends with '}' and brings the depth back to 0 closes the function body,
    // e.g. a lone "}" at depth 1.
    if (depth == 0 && (trimmed.startsWith(QLatin1Char('}')) || trimmed.endsWith(QLatin1Char('}')))) inFunction = false;

    // Class names and arrows come last, so they overwrite the parameter, bracket and rule ids
    // beneath them.
    markClassNames(text);
    markArrows(text);

    // Consecutive equal ids become one setFormat call, e.g. ids None, None, Call, Call, Call give
    // a single call over positions 2 to 4.
    for (int start = 0, size = int(ids_.size()); start < size;) {
        int end = start + 1;
        while (end < size && ids_[end] == ids_[start]) ++end;
        if (ids_[start] != None) setFormat(start, end - start, formats_[ids_[start]]);
        start = end;
    }

    // depth % 1000 keeps the depth from reaching the flag values, and an open comment takes
    // precedence over inFunction.
    setCurrentBlockState(depth % 1000 + (commentOpen ? 2000 : inFunction ? 1000 : 0));
}

// The rules in order, each written out for what its pattern matches; a later rule's colour replaces an earlier one's.
void CodeHighLighter::applyRules(const QString& text) {
    const QChar* s = text.constData();
    const int length = text.size();

    // A name of letters right before the separator, at the start of a word, with a word character after it.
    auto member = [&](QChar separator, FormatId id) {
        // For "obj.x" the '.' at 3 is followed by a word character, the walk back reaches 0, and
        // "obj." is filled; "a1.x" is left alone because the letters before '.' do not start a
        // word.
        for (int at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, at + 1)) {
            if (at + 1 >= length || !isWord(s[at + 1])) continue;
            int start = at;
            while (start > 0 && isAsciiLetter(s[start - 1])) --start;
            if (start < at && (start == 0 || !isWord(s[start - 1]))) fill(start, at + 1 - start, id);
        }
    };
    member(QLatin1Char(':'), Member1);
    member(QLatin1Char('.'), Member2);

    // Greedy quotes: from the first quote to the last.
    auto quoted = [&](QChar quote, FormatId id) {
        // For a "b" c "d" the fill runs from the first quote to the last, so c is coloured as
        // string too.
        const int first = text.indexOf(quote);
        const int last = text.lastIndexOf(quote);
        if (first >= 0 && first < last) fill(first, last + 1 - first, id);
    };
    quoted(QLatin1Char('"'), String3);
    quoted(QLatin1Char('\''), String4);

    // A call: the name right before "(", starting a word.
    for (int at = text.indexOf(QLatin1Char('(')); at >= 0; at = text.indexOf(QLatin1Char('('), at + 1)) {
        // "x.foo(" fills only foo, because the walk stops at '.', and "(" alone with no name
        // before it fills nothing.
        int start = at;
        while (start > 0 && isCallChar(s[start - 1])) --start;
        if (start < at && (start == 0 || !isWord(s[start - 1]))) fill(start, at - start, Call);
    }

    // The keyword rules and the three word-group rules all match whole words only.
    runs_.clear();
    for (int i = 0; i < length;) {
        if (!isWord(s[i])) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < length && isWord(s[end])) ++end;
        runs_.push_back({i, end});
        // Maps the winner rank 1 to 4 from wordRuleWinner to its id; 0 fills nothing.
        static const FormatId byWinner[] = {None, Keyword, Control, Literal, Declaration};
        if (const quint8 winner = wordRuleWinner(s + i, end - i)) fill(i, end - i, byWinner[winner]);
        i = end;
    }

    // Numbers start a word with a digit and take the whole word, or two words of digits joined by a point.
    auto allOf = [&](const WordRun& run, int from, auto test) {
        for (int i = run.start + from; i < run.end; ++i)
            if (!test(s[i].unicode())) return false;
        return true;
    };
    // Non-ASCII digits also count through QChar::isDigit.
    auto digit = [&](ushort c) { return c < 128 ? c >= '0' && c <= '9' : QChar(c).isDigit(); };
    const auto hex = [](ushort c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto binary = [](ushort c) { return c == '0' || c == '1'; };
    const auto octal = [](ushort c) { return c >= '0' && c <= '7'; };
    // numberEnd skips a run already taken as the fraction of the number before it: in "3.14" the
    // runs "3" and "14" are joined by '.', positions 0 to 3 are filled, and "14" is then skipped.
    int numberEnd = 0;
    for (size_t r = 0; r < runs_.size(); ++r) {
        const WordRun& run = runs_[r];
        if (run.start < numberEnd || !digit(s[run.start].unicode())) continue;
        const int size = run.end - run.start;
        // A prefix is read only in words longer than two characters, so "0x" alone goes to the
        // all-digit test, which fails.
        const ushort prefix = size > 2 && s[run.start].unicode() == '0' ? s[run.start + 1].unicode() : 0;
        // "0x1F" is a hex number, while "12ab" fails every test and stays uncoloured.
        if ((prefix == 'x' && allOf(run, 2, hex)) || (prefix == 'b' && allOf(run, 2, binary)) ||
            (prefix == 'o' && allOf(run, 2, octal))) {
            numberEnd = run.end;
        } else if (allOf(run, 0, digit)) {
            numberEnd = run.end;
            if (r + 1 < runs_.size() && runs_[r + 1].start == run.end + 1 && s[run.end].unicode() == '.' &&
                allOf(runs_[r + 1], 0, digit))
                numberEnd = runs_[r + 1].end;
        } else {
            continue;
        }
        fill(run.start, numberEnd - run.start, Number);
    }
}

bool CodeHighLighter::markBlockComments(const QString& text, bool commentOpen) {
    const int length = text.size();
    int lineComment = -1;
    // Finds the first "//" outside quoted text; block-comment openers at or after it are ignored.
    for (int at = text.indexOf(QLatin1String("//")); at >= 0; at = text.indexOf(QLatin1String("//"), at + 1)) {
        if (!isString(at)) {
            lineComment = at;
            break;
        }
    }

    // The next "/*" that opens a comment: outside quoted text and before any line comment.
    auto nextOpener = [&](int from) {
        for (int at = text.indexOf(QLatin1String("/*"), from); at >= 0;
             at = text.indexOf(QLatin1String("/*"), at + 2)) {
            if (lineComment != -1 && at >= lineComment) return -1;
            if (!isString(at)) return at;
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
            fill(start, length - start, Comment);
            return true;
        }
        fill(start, close + 2 - start, Comment);
        commentOpen = false;
        start = nextOpener(close + 2);
        searchCloseFrom = start + 2;
    }
    // Reports whether a block comment is still open at the end of the line.
    return commentOpen;
}

void CodeHighLighter::markDocParameter(const QString& text) {
    if (!text.contains(QLatin1String("@param"))) return;
    // Only the first @param match on the line is considered.
    if (docParameter_.indexIn(text, 0) >= 0) {
        const int at = docParameter_.pos(1);
        if (!isComment(at)) fill(at, docParameter_.cap(1).size(), Parameter);
    }
}

void CodeHighLighter::markWord(const QString& text, const QString& name, FormatId id) {
    // A name of word characters is compared against whole word runs, and any other name goes
    // through a \b-bounded pattern.
    if (isAllWord(name)) {
        for (const WordRun& run : runs_) {
            if (run.end - run.start == name.size() && text.midRef(run.start, name.size()) == name &&
                !isComment(run.start) && !isString(run.start))
                fill(run.start, name.size(), id);
        }
        return;
    }
    QRegExp word(QStringLiteral("\\b") + name + QStringLiteral("\\b"));
    for (int at = word.indexIn(text, 0); at >= 0; at = word.indexIn(text, at + name.size())) {
        if (!isComment(at) && !isString(at)) fill(at, name.size(), id);
    }
}

bool CodeHighLighter::markParameters(const QString& text, QStringRef trimmed, bool inFunction) {
    // "function f(a, b) {" and "f(a) {" count as headers, while lines starting with "if" or "for"
    // do not; any line with "=>" is treated as a header too.
    const bool hasArrow = trimmed.contains(QLatin1String("=>"));
    const bool isHeader = trimmed.startsWith(QLatin1String("static")) || trimmed.contains(QLatin1String("function ")) ||
                          (trimmed.contains(QLatin1Char('(')) && (trimmed.endsWith(QLatin1Char('{')) || hasArrow) &&
                           !trimmed.startsWith(QLatin1String("if")) && !trimmed.startsWith(QLatin1String("for")));

    // A function header: its parameter list.
    if (isHeader || hasArrow) {
        // Marks identifiers between the first '(' and the last ')', skipping positions that are
        // keywords, strings or comments; "function f(a, b) {" marks a and b.
        const int open = text.indexOf(QLatin1Char('('));
        const int close = text.lastIndexOf(QLatin1Char(')'));
        if (open != -1 && open < close) {
            for (int at = identifier_.indexIn(text, open + 1); at >= 0 && at < close;
                 at = identifier_.indexIn(text, at + identifier_.matchedLength())) {
                if (!isKeyword(at) && !isString(at) && !isComment(at)) fill(at, identifier_.matchedLength(), Parameter);
            }
        }
        // Returning true opens a function body for the lines below.
        return true;
    }
    if (!inFunction) return false;

    // Inside a function body: the parameters of the nearest header above.
    QStringList names;
    // Looks back at most 100 lines for the nearest header. Non-header lines with a state of 1000
    // or more, or with no state yet, are passed over; a non-header line with a lower state ends
    // the search with no names.
    QTextBlock block = currentBlock().previous();
    for (int examined = 0; block.isValid() && examined < 100; ++examined, block = block.previous()) {
        const QString header = block.text();
        if (!isHeaderText(header)) {
            const int state = block.userState();
            if (state >= 1000 || state == -1) continue;
            break;
        }
        const int open = header.indexOf(QLatin1Char('('));
        const int close = header.lastIndexOf(QLatin1Char(')'));
        if (open != -1 && open < close) {
            QRegExp name(kIdentifierPattern);
            for (int at = name.indexIn(header, open + 1); at >= 0 && at < close;
                 at = name.indexIn(header, at + name.matchedLength()))
                names << name.cap(0);
        }
        // Only the first header found is used, even when its parentheses give no names.
        break;
    }
    for (const QString& name : names)
        if (!name.isEmpty()) markWord(text, name, Parameter);
    return true;
}

void CodeHighLighter::markLineComment(const QString& text) {
    for (int at = text.indexOf(QLatin1String("//")); at >= 0; at = text.indexOf(QLatin1String("//"), at + 1)) {
        // A "//" already inside a block comment is passed over, and the search tries the next one.
        if (!isString(at) && !isComment(at)) {
            fill(at, text.size() - at, Comment);
            break;
        }
    }
}

// An opener is coloured at the current depth and then raises it, while a closer lowers the depth
// first, so a pair shares its colour: "(" at depth 0 and its ")" both take Bracket0, and a "["
// inside them takes Bracket1.
int CodeHighLighter::markBrackets(const QString& text, int depth) {
    static const FormatId ring[] = {Bracket0, Bracket1, Bracket2};
    const QChar* s = text.constData();
    for (int i = 0, length = text.size(); i < length; ++i) {
        const ushort c = s[i].unicode();
        const bool opener = c == '(' || c == '[' || c == '{';
        const bool closer = c == ')' || c == ']' || c == '}';
        if ((!opener && !closer) || isString(i) || isComment(i)) continue;
        if (opener) {
            fill(i, 1, ring[depth % 3]);
            ++depth;
        } else {
            // The depth never goes below 0, so an unmatched closer takes Bracket0.
            depth = std::max(0, depth - 1);
            fill(i, 1, ring[depth % 3]);
        }
    }
    return depth;
}

void CodeHighLighter::markClassNames(const QString& text) {
    // Declared names enter the global set, so a class declared in one document is coloured in
    // every document this process highlights afterwards.
    if (text.contains(QLatin1String("class"))) {
        for (int at = classDeclaration_.indexIn(text, 0); at >= 0;
             at = classDeclaration_.indexIn(text, at + classDeclaration_.matchedLength())) {
            if (!isComment(at)) knownClassNames.insert(classDeclaration_.cap(1));
        }
    }

    classNameFormat = formats_[ClassName];
    ClassNameIndex& index = classNameIndex();
    index.refresh();
    // Names of word characters are matched through the hash of each word run; the remaining names
    // are matched by their patterns below.
    if (!index.words.isEmpty()) {
        for (const WordRun& run : runs_) {
            if (!isComment(run.start) && !isString(run.start) &&
                index.containsWord(text.midRef(run.start, run.end - run.start)))
                fill(run.start, run.end - run.start, ClassName);
        }
    }
    for (size_t i = 0; i < index.patterns.size(); ++i) {
        QRegExp& word = index.patterns[i];
        const int length = index.patternLengths[i];
        // Each search resumes one name-length after the last match.
        for (int at = word.indexIn(text, 0); at >= 0; at = word.indexIn(text, at + length)) {
            if (!isComment(at) && !isString(at)) fill(at, length, ClassName);
        }
    }
}

void CodeHighLighter::markArrows(const QString& text) {
    // Each "=>" outside strings and comments takes the keyword colour, overwriting whatever the
    // earlier steps set there.
    for (int at = text.indexOf(QLatin1String("=>")); at >= 0; at = text.indexOf(QLatin1String("=>"), at + 2)) {
        if (!isString(at) && !isComment(at)) fill(at, 2, Keyword);
    }
}
