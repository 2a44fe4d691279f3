#pragma once
#include <QRegExp>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

#include "ide/editor/code_theme.h"

struct HighlightRule {
    QRegExp pattern;
    QTextCharFormat format;
};

// Words that get the keyword colour, one rule each, in this order (two words stand in it twice).
extern const QStringList highlightKeywords;
// Class names found by any highlighter in any document; only ever grows. GUI thread only.
extern QSet<QString> knownClassNames;

// Colours a script document block by block. Block state: bracket depth + 1000 inside a function body, + 2000 while a
// block comment is open.
class CodeHighLighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Takes the day or night colours from "./config.ini".
    explicit CodeHighLighter(QTextDocument* parent = nullptr);
    CodeHighLighter(QTextDocument* parent, bool night);
    ~CodeHighLighter() override;

    std::vector<HighlightRule> rules;
    QTextCharFormat keywordFormat;
    QTextCharFormat memberFormat;
    QTextCharFormat stringFormat;
    QTextCharFormat callFormat;
    QTextCharFormat classNameFormat;

protected:
    bool night_ = false;

    void highlightBlock(const QString& text) override;

private:
    // Every format a line can take, by the id the passes record per character; the passes test colours through the
    // id, and the line's formats are set once, run by run, at the end.
    enum FormatId : quint8 {
        None,
        Member1,
        Member2,
        String3,
        String4,
        Call,
        Keyword,
        Control,
        Literal,
        Declaration,
        Number,
        Parameter,
        Comment,
        Bracket0,
        Bracket1,
        Bracket2,
        ClassName,
        FormatCount
    };
    struct WordRun {
        int start, end;
    };

    void fill(int start, int count, FormatId id);
    bool isString(int i) const { return stringLike_[ids_[i]]; }
    bool isComment(int i) const { return commentLike_[ids_[i]]; }
    bool isKeyword(int i) const { return keywordLike_[ids_[i]]; }

    // The steps of highlightBlock; see there for their order.
    void applyRules(const QString& text);
    // Colours "/* */" comments; returns whether one is still open at the end of the line.
    bool markBlockComments(const QString& text, bool commentOpen);
    // The name after "@param {type}" in a doc comment line.
    void markDocParameter(const QString& text);
    // Parameters of a function header, or inside a body the header's parameters; returns whether the block is in a
    // function.
    bool markParameters(const QString& text, QStringRef trimmed, bool inFunction);
    // Every whole-word occurrence of name that is not in a comment or quoted text gets id.
    void markWord(const QString& text, const QString& name, FormatId id);
    void markLineComment(const QString& text);
    // Colours brackets by nesting depth; returns the depth at the end of the line.
    int markBrackets(const QString& text, int depth);
    // Remembers declared class names and colours every known one.
    void markClassNames(const QString& text);
    void markArrows(const QString& text);

    QTextCharFormat formats_[FormatCount];
    bool stringLike_[FormatCount] = {};
    bool commentLike_[FormatCount] = {};
    bool keywordLike_[FormatCount] = {};
    // Per call, reused: the format id of every character, and the line's maximal runs of word characters.
    std::vector<quint8> ids_;
    std::vector<WordRun> runs_;
    QRegExp identifier_, classDeclaration_, docParameter_;
};
