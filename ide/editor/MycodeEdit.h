#pragma once
#include <QCompleter>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVector>
#include <QWidget>
#include <vector>

#include "ide/editor/line_marks.h"

class MycodeEdit;

// The line-number gutter along the editor's left edge; it paints through its editor.
class MyLineNumberArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    MycodeEdit* codeEditor = nullptr;

    QSize sizeHint() const override;

signals:
    void areaClick(int h);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The script editor of one tab: plain text in a fixed-pitch font, no line wrapping, with a line-number gutter.
// Note: the slot textChanged() hides QTextEdit's signal of the same name; connect to the signal as
// &QTextEdit::textChanged.
class MycodeEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit MycodeEdit(QWidget* parent = nullptr);
    ~MycodeEdit() override;

    // The plain text with every inline image written back as its "data:image/png;base64,..." text, so that saving
    // and reopening gives the same bytes.
    QString getText() const;
    // True when getText() is the document's plain text (no inline image), so that both have the same length.
    bool textIsPlain() const { return !holdsRichContent_; }
    // getText() == text, compared line by line without building the whole text when the document holds plain text.
    bool textEquals(const QString& text) const;
    // Focuses the editor and replaces the whole content with text as plain text, every character kept (see
    // keptchars). Breakpoints and bookmarks stay on their line numbers. Not an edit: the document is unmodified.
    void setText(const QString& text);
    // The text from one document position to another, as getText() gives it.
    QString textBetween(int from, int to) const;
    // Replaces every case-sensitive occurrence of text as one step of the undo history; the rest of the script keeps
    // its formats. Returns the number of replacements.
    int replaceAll(const QString& text, const QString& replacement);
    void setFileName(const QString& name) { fileName = name; }
    static int countLines(const QString& text);
    QString getLineText(int n) const;
    // Moves the cursor to the start of a 1-based line of this editor (an empty fileName addresses this editor).
    void gotoLine(const QString& fileName, int line);
    int lineNumberAreaWidth() const;
    static QString lastWord(const QString& text);
    // Selects the (n + 1)-th hit of text (case-sensitive; a search that finds nothing starts again at the top) and
    // scrolls to it when its line was not painted last.
    void showMatch(const QString& text, int n);
    // Puts the cursor at the start of a 1-based line and makes it visible; lines below 1 do nothing.
    void showLine(const QString& ignored, int line);
    void insertImageResource(const QUrl& name, const QImage& image);
    void insertFileText(const QUrl& url);
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    void setDebugLine(const QString& fileName, int line, const QString& text);
    // Marks the saved breakpoint or bookmark lines that are not marked yet (after the marks already shown).
    void loadDebugFlags(const QVector<int>& lines);
    void loadBookMarks(const QVector<int>& lines);
    void findAndHighlight(const QString& fileName, const QString& text);
    // Removes the colours of the search hits and forgets them.
    void clearSearchMarks();
    void insertTextWithImages(const QString& text);
    static QString unindentLine(const QString& line);
    // Re-reads the night-mode setting and restyles the editor when it changed.
    void applyTheme();
    // Restyles every open editor after the setting changed.
    static void applyThemeToAll();
    // The line that the last runLinter built; empty when the text compiled.
    QString lintLine;

    MyLineNumberArea* lineNumberArea = nullptr;
    int debugLine = -1;
    int firstVisibleLine = -1;
    int lastVisibleLine = -1;
    // Breakpoints and bookmarks; they follow their lines as the text changes.
    LineMarks debugLines{document()};
    LineMarks bookMarkLines{document()};
    std::vector<QString> classList;
    QJsonObject methodMap;
    QString classContext;
    QString highlightedCompletion;
    QCompleter* completer = nullptr;
    QString fileName;
    std::vector<QTextCursor> searchHits;
    int searchHitIndex = -1;
    int currentSearchHit = -1;  // the hit shown in the current-hit colour; -1 for none
    bool ctrlPressed = false;
    bool searchMarksShown = false;

signals:
    void setDebug(QString fileName, QVector<int> arr);
    void setbookMark(QString fileName, int n, bool ishave);
    // An edit moved breakpoints (or deleted them with their lines); the files keep them where the saved text has them.
    void breakpointsMoved(QString fileName);
    // A file dropped into the editor was not inserted; the line says why.
    void fileRefused(QString line);

public slots:
    void setDebugFlag();
    void setBookMark();
    void upDebugFlag();
    void cut();
    void paste();
    void copy();
    void zhushi();
    void runLinter();
    void highlightCurrentLine();
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect& rect, int dy);
    void on_scroll(int position);
    void textChaged();
    void areaClick(int h);
    void textChanged();
    void initCompleter();
    void handleCompleterActivated(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // A drag carries the selection as copy() puts it on the clipboard.
    QMimeData* createMimeDataFromSelection() const override;

private:
    QChar characterAfter(int position) const;
    void scrollUp();
    void scrollDown();
    void moveToDocumentEdge(bool end);
    void smartHome();
    void autoIndent();
    void indentSelection();
    void unindentSelection();
    // The search hits as extra selections: marks are drawn over the text, never stored in it, so they are no edits.
    QList<QTextEdit::ExtraSelection> searchMarkSelections() const;
    void bringHitIntoView(QTextCursor hit);
    void showCompletions(const QStringList& candidates, bool classNamePath);
    QString imageLiteral(const QString& name) const;
    void noteContentsChange(int position, int removed, int added);
    // Inserts text at the cursor, characters the document cannot hold as objects that keep them.
    void insertKeepingCharacters(QTextCursor& cursor, const QString& text);
    void followMarks();
    void toggleBreakpoint(int line);
    // The line whose gutter row holds the height y (gutter coordinates); 0 for none.
    int lineAtGutterHeight(int y) const;
    void resetToPlainText();
    // Sets the vertical scroll bar to the block's share of the text's line feeds.
    void scrollInProportion(int blockNumber);
    void placeLineNumberArea();
    int currentLine() const { return textCursor().blockNumber() + 1; }

    bool resetting_ = false;
    bool replacing_ = false;      // replaceAll is editing: no completions for text nobody typed
    bool returnInPopup_ = false;  // Return pressed while the popup shows: its line break accepts the highlighted entry
    bool loadingPlainText_ = false;
    bool holdsRichContent_ = false;  // an image, table or list entered the document since the last plain re-set
    bool holdsKeptChars_ = false;    // the text set last had characters kept as objects
    int gutterMargin_ = -1;
    int themeApplied_ = -1;  // -1 none yet, 0 day, 1 night
    // Original data-URL payload of each image made from pasted text, by resource name.
    QHash<QString, QString> imagePayloads_;
};
