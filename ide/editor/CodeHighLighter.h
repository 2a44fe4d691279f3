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
    struct BlockFormats {
        QTextCharFormat parameter;
        QTextCharFormat comment;
        QTextCharFormat brackets[3];  // by depth modulo 3
    };
    // The steps of highlightBlock; see there for their order.
    void applyRules(const QString& text);
    // Colours "/* */" comments; returns whether one is still open at the end of the line.
    bool markBlockComments(const QString& text, bool commentOpen, const QTextCharFormat& commentFormat);
    // The name after "@param {type}" in a doc comment line.
    void markDocParameter(const QString& text, const BlockFormats& formats);
    // Parameters of a function header, or inside a body the header's parameters; returns whether the block is in a
    // function.
    bool markParameters(const QString& text, bool inFunction, const BlockFormats& formats);
    void markLineComment(const QString& text, const QTextCharFormat& commentFormat);
    // Colours brackets by nesting depth; returns the depth at the end of the line.
    int markBrackets(const QString& text, int depth, const BlockFormats& formats);
    // Remembers declared class names and colours every known one.
    void markClassNames(const QString& text, const QTextCharFormat& commentFormat, const EditorTheme& theme);
    void markArrows(const QString& text, const QTextCharFormat& commentFormat);
};
