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
};
