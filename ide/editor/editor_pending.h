#pragma once
// Stand-ins for the code editor's services that are not built yet; each does nothing visible.
#include <QStyledItemDelegate>
#include <QSyntaxHighlighter>

// Syntax highlighter of the editor in front; colours nothing yet.
class CodeHighLighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit CodeHighLighter(QTextDocument* document = nullptr) : QSyntaxHighlighter(document) {}

protected:
    void highlightBlock(const QString&) override {}
};

// Script-API completion catalogue.
class VantixMgr {
public:
    static VantixMgr* instance() {
        static VantixMgr manager;
        return &manager;
    }
    void load() {}
};

// Row painter of the search results and problems lists.
class ColorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColorDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
};
