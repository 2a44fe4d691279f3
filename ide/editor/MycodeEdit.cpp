/*
 * Implements the script editor widget and its line-number gutter. The gutter widget only forwards
 * painting and clicks to its editor, which paints line numbers, breakpoint dots, bookmark icons
 * and the stop icon for the blocks in view, and records the first and last lines it painted. Text
 * enters through setText, replaceAll, file drops and inserted images. The document's
 * contentsChange signal feeds both the rich-content watch and the line marks, so marks follow
 * edits and content holding images is set back to plain text. Theme styling is applied per editor,
 * or to every live editor through a shared registry.
 */
#include "ide/editor/MycodeEdit.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>

#include "formats/project/bounded_file.h"
#include "ide/editor/code_theme.h"
#include "ide/editor/kept_chars.h"
#include "ide/editor/syntax_check.h"

// The width comes from the editor, so it tracks the digit count of the line numbers; without an
// editor it is zero. Geometry is set by placeLineNumberArea, not by this hint.
QSize MyLineNumberArea::sizeHint() const {
    return QSize(codeEditor ? codeEditor->lineNumberAreaWidth() : 0, 0);
}

void MyLineNumberArea::mousePressEvent(QMouseEvent* event) {
    // The height is in gutter coordinates; the editor's areaClick maps it to a line through
    // lineAtGutterHeight.
    emit areaClick(event->pos().y());
    QWidget::mousePressEvent(event);
}

void MyLineNumberArea::paintEvent(QPaintEvent* event) {
    if (codeEditor) codeEditor->lineNumberAreaPaintEvent(event);
}

namespace {

// textChaged looks for this prefix in the plain text before re-setting content that holds images.
const QString kInlineImageMark = QStringLiteral("\"data:image/png;base64,");

// Every live editor, for restyling them all when the theme changes. GUI thread only.
QSet<MycodeEdit*>& liveEditors() {
    // Built on first use; the constructor inserts and the destructor removes each editor, so
    // applyThemeToAll reaches only editors that still exist.
    static QSet<MycodeEdit*> editors;
    return editors;
}

// applyTheme picks one sheet of each pair by the night flag; the night vertical bar is 20 px wide,
// the day one 15 px.
const char kNightEditorSheet[] =
    "MycodeEdit{background-color: rgb(31,31,31); color: #D4D4D4; border: none; line-height: 100%;}";
const char kDayEditorSheet[] = "background-color: white;color:black; border: 0px solid #00000000; ";
const char kNightVerticalSheet[] =
    "QScrollBar:vertical{background-color: #1A1A1A; width: 20px; margin: 0px; border: none;}"
    "QScrollBar::handle:vertical{background-color: #373738; min-height: 30px; border-radius: 1px; margin: 1px 3px;}"
    "QScrollBar::handle:vertical:hover{background-color: #4F4F4F;}"
    "QScrollBar::handle:vertical:pressed{background-color: #5C5C5C;}"
    "QScrollBar::sub-line:vertical, QScrollBar::add-line:vertical{height: 0px;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;}";
const char kNightHorizontalSheet[] =
    "QScrollBar:horizontal{background-color: #1A1A1A; height: 10px; margin: 0px; border: none;}"
    "QScrollBar::handle:horizontal{background-color: #373738; min-width: 30px; border-radius: 1px; margin: 1px 1px;}"
    "QScrollBar::handle:horizontal:hover{background-color: #4F4F4F;}"
    "QScrollBar::handle:horizontal:pressed{background-color: #5C5C5C;}"
    "QScrollBar::sub-line:horizontal, QScrollBar::add-line:horizontal{width: 0px;}"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal{background: none;}"
    "QAbstractScrollArea::corner{background: #1A1A1A; border: none;}";
const char kDayVerticalSheet[] =
    "QScrollBar:vertical{border: none; background: #cdcdcd; width: 15px; margin: 0px;}"
    "QScrollBar::handle:vertical{background: #cdcdcd; min-height: 20px;}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{border: none; background: none;}"
    "QScrollBar::add-page, QScrollBar::sub-page{background: #f0f0f0;}";
const char kDayHorizontalSheet[] =
    "QScrollBar:horizontal{border: none; background: #cdcdcd; height: 15px; margin: 0px;}"
    "QScrollBar::handle:horizontal{background: #cdcdcd; min-width: 20px;}"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal{border: none; background: none;}"
    "QScrollBar::add-page, QScrollBar::sub-page{background: #f0f0f0;}";
}  // namespace

// Makes the bundled images (the ":/img/..." paths the gutter paints) available before the first
// paint.
static void initEditorResources() {
    Q_INIT_RESOURCE(editor);
}

MycodeEdit::MycodeEdit(QWidget* parent) : QTextEdit(parent) {
    initEditorResources();
    liveEditors().insert(this);
    // Window-wide shortcuts: F9 toggles a breakpoint on the cursor's line, Ctrl+K a bookmark, and
    // Ctrl+/ calls zhushi.
    auto* debugShortcut = new QShortcut(QKeySequence(Qt::Key_F9), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &MycodeEdit::setDebugFlag);
    auto* markShortcut =
        new QShortcut(QKeySequence(QStringLiteral("Ctrl+k")), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(markShortcut, &QShortcut::activated, this, &MycodeEdit::setBookMark);
    auto* commentShortcut =
        new QShortcut(QKeySequence(QStringLiteral("Ctrl+/")), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(commentShortcut, &QShortcut::activated, this, &MycodeEdit::zhushi);

    // The gutter is a child of the editor and is deleted with it; codeEditor must be set before
    // its first paint, or sizeHint and paintEvent do nothing.
    lineNumberArea = new MyLineNumberArea(this);
    lineNumberArea->codeEditor = this;
    keptchars::registerPainter(document());

    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setLineWrapMode(QTextEdit::NoWrap);
    // Scripts read left to right. Left automatic, every layout pass (and an edit re-runs it for every line below the
    // edited one) scans each line's characters for its direction.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);

    // Both contentsChange handlers run in connection order: noteContentsChange first, then
    // followMarks.
    connect(document(), &QTextDocument::blockCountChanged, this, &MycodeEdit::updateLineNumberAreaWidth);
    connect(document(), &QTextDocument::contentsChange, this, &MycodeEdit::noteContentsChange);
    connect(document(), &QTextDocument::contentsChange, this, &MycodeEdit::followMarks);
    connect(this, &QTextEdit::textChanged, this, &MycodeEdit::textChaged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &MycodeEdit::highlightCurrentLine);
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &MycodeEdit::on_scroll);
    // The gutter follows every scroll, whatever moved the view (keys, wheel, go-to-line, search).
    connect(verticalScrollBar(), &QScrollBar::valueChanged, lineNumberArea, QOverload<>::of(&QWidget::update));
    connect(lineNumberArea, &MyLineNumberArea::areaClick, this, &MycodeEdit::areaClick);

    // gutterMargin_ starts at -1, so this first call always sets the viewport margin.
    updateLineNumberAreaWidth(0);

    QFont font(QStringLiteral("Consolas"), 12);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
    setFont(font);

    initCompleter();
    // eventFilter returns false, so the completer's events pass on unchanged.
    completer->installEventFilter(this);

    // Replaced at once: themeApplied_ is -1, which never equals 0 or 1, so applyTheme always sets
    // the day or night sheet here.
    setStyleSheet(QStringLiteral("background-color:#ffffff"));
    applyTheme();

    // The same selection colour in the active, inactive and disabled groups, so the selection
    // keeps its look when the editor loses focus.
    QPalette colours = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Highlight, QBrush(QColor(36, 92, 116)));
        colours.setBrush(group, QPalette::HighlightedText, QBrush());
    }
    setPalette(colours);
}

MycodeEdit::~MycodeEdit() {
    // Leaves the registry before destruction, so a later theme change never calls into this
    // object.
    liveEditors().remove(this);
}

// The theme is read once here and again only when the window says it changed, never from a paint event: a style
// sheet set while painting makes Qt repaint again.
void MycodeEdit::applyTheme() {
    const bool night = readNightMode();
    // Comparing int(night), 0 or 1, with the stored value makes a repeated call with an unchanged
    // setting a no-op, so no style sheet is set again.
    if (themeApplied_ == int(night)) return;
    themeApplied_ = int(night);
    setStyleSheet(QString::fromLatin1(night ? kNightEditorSheet : kDayEditorSheet));
    verticalScrollBar()->setStyleSheet(QString::fromLatin1(night ? kNightVerticalSheet : kDayVerticalSheet));
    horizontalScrollBar()->setStyleSheet(QString::fromLatin1(night ? kNightHorizontalSheet : kDayHorizontalSheet));
    // The gutter reads themeApplied_ when it paints, so it is repainted along with the
    // current-line band.
    highlightCurrentLine();
    lineNumberArea->update();
}

void MycodeEdit::applyThemeToAll() {
    // Each editor re-reads the setting itself; QSet gives no order, and none is needed.
    for (MycodeEdit* editor : liveEditors()) editor->applyTheme();
}

void MycodeEdit::setText(const QString& text) {
    setFocus(Qt::OtherFocusReason);
    // setPlainText gives the new text the cursor's character format. The hits go with the old text.
    searchHits.clear();
    searchHitIndex = 0;
    currentSearchHit = -1;
    setCurrentCharFormat(QTextCharFormat());
    // The band and marks go with the old text too. Kept, their cursors would end up at the end of the new text, and
    // the next update would lay out the whole text to find their place.
    setExtraSelections({});
    // Characters the document would turn into line breaks stand in it as objects that carry them.
    QString shown = text;
    // Each kept character is swapped for exactly one object character, and each line feed becomes
    // one block separator, so an index in shown is also its document position; e.g. a kept
    // character at index 7 gets the cursor range 7 to 8 below.
    QVector<int> kept;
    for (int i = 0; i < shown.size(); ++i) {
        if (!keptchars::isKept(shown.at(i))) continue;
        kept << i;
        shown[i] = QChar::ObjectReplacementCharacter;
    }
    // While set, noteContentsChange and followMarks ignore the load's change signals; the marks
    // are anchored again at the end.
    loadingPlainText_ = true;
    setPlainText(shown);
    if (!kept.isEmpty()) {
        // Part of the loading, not an edit to undo.
        document()->setUndoRedoEnabled(false);
        QTextCursor cursor(document());
        for (int at : kept) {
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            // The format is built from the original character at the same index of text, not from
            // shown.
            cursor.setCharFormat(keptchars::format(text.at(at)));
        }
        document()->setUndoRedoEnabled(true);
    }
    loadingPlainText_ = false;
    holdsRichContent_ = false;
    holdsKeptChars_ = !kept.isEmpty();
    // Set after the kept characters are formatted, so the load leaves the document unmodified.
    document()->setModified(false);
    // followMarks skipped the load, so breakpoints and bookmarks are placed again by their line
    // numbers in the new text.
    debugLines.anchorAtLines();
    bookMarkLines.anchorAtLines();
}

int MycodeEdit::replaceAll(const QString& text, const QString& replacement) {
    // Returns 0 without touching the search marks.
    if (text.isEmpty() || isReadOnly()) return 0;
    // The hits go with the text they marked.
    clearSearchMarks();
    int count = 0;
    QTextCursor step(document());
    // Held over the whole edit block, so the completion code offers nothing for the inserted
    // replacements.
    replacing_ = true;
    // A separate cursor opens one edit block, so every insertion undoes as a single step.
    step.beginEditBlock();
    // After insertText the hit cursor has no selection and sits after the replacement, so the next
    // search starts there and never matches inside inserted text; replacing "a" by "aa" in "aa"
    // gives 2 and "aaaa".
    for (QTextCursor hit = document()->find(text, 0, QTextDocument::FindCaseSensitively); !hit.isNull();
         hit = document()->find(text, hit, QTextDocument::FindCaseSensitively)) {
        // An empty format: the replacement does not take over the hit's character format.
        hit.insertText(replacement, QTextCharFormat());
        ++count;
    }
    step.endEditBlock();
    replacing_ = false;
    return count;
}

int MycodeEdit::countLines(const QString& text) {
    // Counts line feeds, so the number of lines is this plus one; an empty text gives 0.
    return text.count(QLatin1Char('\n'));
}

QString MycodeEdit::getLineText(int n) const {
    // Splits the whole text on each call; n is 0-based, and an index out of range gives an empty
    // string.
    const QStringList lines = toPlainText().split(QLatin1Char('\n'));
    return n >= 0 && n < lines.size() ? lines.at(n) : QString();
}

void MycodeEdit::gotoLine(const QString& name, int line) {
    // An empty name addresses this editor; any other name must match its file.
    if (!name.isEmpty() && name != fileName) return;
    // line is 1-based; zero, negative or past the last block does nothing.
    if (line <= 0 || document()->blockCount() < line) return;
    QTextCursor cursor(document()->findBlockByNumber(line - 1));
    cursor.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(cursor);
    // Before the first paint both bounds are -1, so any valid line scrolls.
    if (line < firstVisibleLine || line > lastVisibleLine) scrollInProportion(line - 1);
    lineNumberArea->update();
}

// Assumes equal line heights: with 100 line feeds, a maximum of 2000 and block 50, the position is
// trunc(50 / 100 * 2000) = 1000.
void MycodeEdit::scrollInProportion(int blockNumber) {
    const int lines = countLines(toPlainText());
    const double maximum = verticalScrollBar()->maximum();
    // A one-line text has no line feed to divide by; it is already at the top.
    verticalScrollBar()->setSliderPosition(
        lines == 0 ? 0 : static_cast<int>(std::trunc(double(blockNumber) / lines * maximum)));
}

void MycodeEdit::showMatch(const QString& text, int n) {
    QTextCursor cursor(document());
    for (int i = 0; i <= n; ++i) {
        // Past the last hit find returns a null cursor and the next step starts again at the top:
        // with two hits, n = 0 and 1 select them, n = 2 leaves the cursor at the document start
        // without a selection, and n = 3 selects the first hit again.
        const QTextCursor from = cursor.isNull() ? QTextCursor(document()) : cursor;
        cursor = document()->find(text, from, QTextDocument::FindCaseSensitively);
    }
    if (cursor.isNull()) cursor = QTextCursor(document());
    // The 1-based line of the hit's start, from the line feeds before it.
    const int line = countLines(toPlainText().left(cursor.selectionStart())) + 1;
    bool selected = true;
    // A hit outside the painted lines is not selected: the cursor goes to the end of its word and
    // the view scrolls by proportion instead.
    if (line < firstVisibleLine || line > lastVisibleLine) {
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::EndOfWord);
        setTextCursor(cursor);
        scrollInProportion(cursor.blockNumber());
        lineNumberArea->update();
        selected = false;
    }
    setFocus(Qt::OtherFocusReason);
    if (selected) setTextCursor(cursor);
}

void MycodeEdit::showLine(const QString& /*ignored*/, int line) {
    if (line < 1) return;
    QTextCursor cursor(document());
    // Wrapping is off, so each block is one visual line and line - 1 moves down reach the line; a
    // line past the end stops on the last.
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line - 1);
    cursor.movePosition(QTextCursor::StartOfLine);
    setTextCursor(cursor);
    ensureCursorVisible();
    lineNumberArea->update();
    setFocus(Qt::OtherFocusReason);
}

int MycodeEdit::lineNumberAreaWidth() const {
    // One digit per power of ten: 1234 blocks give 1234, 123, 12, 1, so 4 digits; an empty count
    // is treated as 1. Each digit takes the width of '9', plus 26 px for the marker square and
    // padding.
    int digits = 1;
    for (int count = std::max(1, document()->blockCount()); count >= 10; count /= 10) ++digits;
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 26;
}

QString MycodeEdit::lastWord(const QString& text) {
    // The text after the last separator of any kind: "x = foo" has its last separator at index 3,
    // giving "foo"; with no separator the whole text comes back.
    int last = -1;
    for (QChar separator : {QChar(' '), QChar('='), QChar('\n'), QChar('\t'), QChar(';')})
        last = std::max(last, text.lastIndexOf(separator));
    return last < 0 ? text : text.mid(last + 1);
}

void MycodeEdit::insertImageResource(const QUrl& name, const QImage& image) {
    if (image.isNull()) return;
    // The image is stored as a document resource, and the inserted format refers to it only by
    // name. noteContentsChange then sees the image format and flags the document as holding rich
    // content.
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    textCursor().insertImage(format);
}

void MycodeEdit::insertFileText(const QUrl& url) {
    // Read as the project's scripts are: without blocking, a regular file only, within the editor's size limit.
    const QString path = url.toLocalFile();
    QByteArray bytes;
    qint64 size = 0;
    // A refused file emits fileRefused with the reason and inserts nothing.
    switch (boundedfile::read(path, bytes, &size)) {
        case boundedfile::Read::Ok:
            break;
        case boundedfile::Read::TooLarge:
            emit fileRefused(boundedfile::tooLargeText(path, size) + QStringLiteral("，未插入"));
            return;
        case boundedfile::Read::Unreadable:
            emit fileRefused(QStringLiteral("%1 不是可读的普通文件，未插入").arg(path));
            return;
    }
    // The text ends at the first NUL byte, and CRLF pairs become single line feeds before decoding
    // as UTF-8.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    bytes.replace("\r\n", "\n");
    textCursor().insertText(QString::fromUtf8(bytes));
}

void MycodeEdit::lineNumberAreaPaintEvent(QPaintEvent* event) {
    // Any value other than 1, including -1 before the first applyTheme, paints the day colours.
    const EditorTheme& theme = editorTheme(themeApplied_ == 1);
    const QRect area = event->rect();
    QPainter painter(lineNumberArea);
    painter.fillRect(area, theme.gutterBackground);
    painter.setFont(font());
    const int offset = verticalScrollBar()->value();
    const int margin = int(document()->documentMargin());
    const int width = lineNumberArea->width();
    const int cursorBlock = textCursor().blockNumber();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Loaded once, on the first paint; a missing image gives a null pixmap, which is then not
    // drawn.
    static const QPixmap bookmarkIcon(QStringLiteral(":/img/bookmark.png"));
    static const QPixmap stopIcon(QStringLiteral(":/img/yjt.png"));

    // These bounds cover only the blocks inside the repainted rectangle, and gotoLine, showMatch
    // and setDebugLine test against them.
    firstVisibleLine = -1;
    lastVisibleLine = -1;
    // Starts at the block under the viewport's top-left corner, so the loop walks only blocks in
    // view.
    QTextBlock block = cursorForPosition(QPoint(0, 0)).block();
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        // Document y to gutter y: minus the scroll value, plus the document margin (set to 0 in
        // the constructor).
        const int top = int(rect.top()) - offset + margin;
        const int h = int(rect.height());
        // The first block below the rectangle ends the loop; hidden blocks and blocks above it are
        // skipped.
        if (top > area.bottom()) break;
        if (!block.isVisible() || top + h < area.top()) continue;
        const int line = block.blockNumber() + 1;
        painter.setPen(block.blockNumber() == cursorBlock ? theme.currentLineNumber : theme.lineNumber);
        if (firstVisibleLine < 0) firstVisibleLine = line;
        lastVisibleLine = line;
        // Right-aligned from x = 16 to 6 px short of the edge, leaving the 16 px square on the
        // left for markers.
        painter.drawText(16, top, width - 22, h, Qt::AlignRight | Qt::AlignVCenter, QString::number(line));

        // The marker square is centred on the row; the dot, the bookmark and the stop icon are
        // drawn in that order, so the stop icon covers the others.
        const QRect square(0, top + (h - 16) / 2, 16, 16);
        // A radius of 8 on a 16 px square draws a circle.
        if (debugLines.contains(line)) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 0, 0));
            painter.drawRoundedRect(square, 8, 8);
            painter.restore();
        }
        if (bookMarkLines.contains(line) && !bookmarkIcon.isNull()) painter.drawPixmap(square, bookmarkIcon);
        if (line == debugLine && !stopIcon.isNull()) painter.drawPixmap(square, stopIcon);
    }
}

// The one place where a breakpoint is set or cleared, for F9 and for a click in the gutter.
void MycodeEdit::toggleBreakpoint(int line) {
    // toggle returns whether the line is now set; every change sends the whole breakpoint list
    // with setDebug.
    qDebug() << line << (debugLines.toggle(line) ? "被点击" : "被取消点击");
    emit setDebug(fileName, debugLines.toVector());
    lineNumberArea->update();
}

void MycodeEdit::setDebugFlag() {
    const int line = currentLine();
    toggleBreakpoint(line);
    qDebug() << "行数" << line;
}

void MycodeEdit::setBookMark() {
    const int line = currentLine();
    // Unlike breakpoints, only the one line and its new state are emitted.
    const bool set = bookMarkLines.toggle(line);
    qDebug() << line << (set ? "被点击" : "被取消点击");
    emit setbookMark(fileName, line, set);
    qDebug() << "行数" << line;
    lineNumberArea->update();
}

void MycodeEdit::upDebugFlag() {
    // Clears the breakpoints here only; setDebug is not emitted.
    debugLines.clear();
    lineNumberArea->update();
}

void MycodeEdit::setDebugLine(const QString& name, int line, const QString& text) {
    if (!name.isEmpty() && name != fileName) return;
    // debugLine is 1-based like the painted line numbers; the stop icon appears on the row that
    // equals it.
    debugLine = line;
    // Scrolls only when a text is given and the line was not painted; find without flags ignores
    // case, and the first hit ending on that line is taken.
    if (line >= 0 && !text.isEmpty() && (line < firstVisibleLine || line > lastVisibleLine)) {
        const QString plain = toPlainText();
        for (QTextCursor hit = document()->find(text, 0); !hit.isNull(); hit = document()->find(text, hit)) {
            if (countLines(plain.left(hit.selectionEnd())) + 1 != line) continue;
            QTextCursor cursor = hit;
            cursor.clearSelection();
            cursor.movePosition(QTextCursor::EndOfWord);
            setTextCursor(cursor);
            scrollInProportion(cursor.blockNumber());
            break;
        }
    }
    lineNumberArea->update();
}

void MycodeEdit::loadDebugFlags(const QVector<int>& lines) {
    debugLines.add(lines);
}

void MycodeEdit::loadBookMarks(const QVector<int>& lines) {
    bookMarkLines.add(lines);
}

// The marks shown follow the edits; the project's mark files keep the saved text's lines until a save.
void MycodeEdit::followMarks() {
    if (loadingPlainText_) return;  // a whole new text: the marks are anchored again on their numbers afterwards
    bool moved = false;
    // follow() runs only when there are marks, so edits in an unmarked text cost nothing. Moved
    // breakpoints emit breakpointsMoved; moved bookmarks only repaint.
    if (!debugLines.empty() && !debugLines.follow().empty()) {
        emit breakpointsMoved(fileName);
        moved = true;
    }
    if (!bookMarkLines.empty() && !bookMarkLines.follow().empty()) moved = true;
    if (moved) lineNumberArea->update();
}

void MycodeEdit::runLinter() {
    // getText is used only after setText kept characters as objects, since the plain text would
    // hold object characters in their place.
    const SyntaxError error = checkScriptSyntax(holdsKeptChars_ ? getText() : toPlainText());
    lintLine = error.found ? diagnosticLine(error.line, error.message) : QString();
}

void MycodeEdit::updateLineNumberAreaWidth(int /*newBlockCount*/) {
    // Six pixels of gap between the gutter and the text.
    const int margin = lineNumberAreaWidth() + 6;
    // Setting equal margins again would re-layout the viewport at every keystroke.
    if (margin == gutterMargin_) return;
    gutterMargin_ = margin;
    setViewportMargins(margin, 0, 0, 0);
    placeLineNumberArea();
}

void MycodeEdit::placeLineNumberArea() {
    // The gutter covers the left edge of the contents rectangle, inside the viewport margin set
    // above.
    const QRect contents = contentsRect();
    lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
}

void MycodeEdit::updateLineNumberArea(const QRect& rect, int dy) {
    // A scroll moves the gutter's pixels by dy; otherwise only the changed band is repainted. A
    // change covering the whole viewport rechecks the width.
    if (dy != 0)
        lineNumberArea->scroll(0, dy);
    else
        lineNumberArea->update(0, rect.y(), lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect())) updateLineNumberAreaWidth(0);
}

void MycodeEdit::on_scroll(int /*position*/) {
    lineNumberArea->update();
}

// Watching the changed range keeps the keystroke path free of whole-document scans.
void MycodeEdit::noteContentsChange(int position, int /*removed*/, int added) {
    // Skipped during loads and once rich content is flagged, since only a plain re-set clears the
    // flag. A paste of 50 characters at 100 scans the blocks from the one holding 100 to the one
    // holding 150.
    if (loadingPlainText_ || holdsRichContent_) return;
    QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(position); block.isValid() && block.position() <= position + added;
         block = block.next()) {
        // A list, a table frame or an image in any touched block flags the document, and the first
        // one found ends the scan.
        if (block.textList() || QTextCursor(block).currentFrame() != doc->rootFrame()) {
            holdsRichContent_ = true;
            return;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                holdsRichContent_ = true;
                return;
            }
        }
    }
}

// Replaces rich content (pasted images, tables) by its plain text as one undoable step, keeping the cursor and the
// scroll position where they were.
void MycodeEdit::resetToPlainText() {
    const QTextCursor before = textCursor();
    const int anchor = before.anchor(), position = before.position();
    const int horizontal = horizontalScrollBar()->value(), vertical = verticalScrollBar()->value();
    // Taken before the removal, so the images are kept as their data text.
    const QString plain = getText();
    setFocus(Qt::OtherFocusReason);
    QTextCursor all(document());
    // Keeps noteContentsChange and followMarks out of this rewrite; the marks are anchored again
    // afterwards.
    loadingPlainText_ = true;
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    insertKeepingCharacters(all, plain);
    all.endEditBlock();
    loadingPlainText_ = false;
    debugLines.anchorAtLines();
    bookMarkLines.anchorAtLines();
    // Old positions are clamped to the new length: a cursor at 120 in a text now 80 long lands at
    // 80.
    const int end = plain.size();
    QTextCursor after(document());
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    setTextCursor(after);
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
}

void MycodeEdit::textChaged() {
    // The text of a script may well mention the data-URL prefix; only content that is not plain text is re-set, so
    // typing never moves the cursor, and the re-set content is plain, so it cannot repeat.
    if (holdsRichContent_ && !resetting_ && toPlainText().contains(kInlineImageMark)) {
        resetting_ = true;
        resetToPlainText();
        holdsRichContent_ = false;
        resetting_ = false;
    }
    // Cheap on every keystroke: updateLineNumberAreaWidth returns when the margin is unchanged.
    updateLineNumberAreaWidth(0);
    lineNumberArea->update();
}

void MycodeEdit::areaClick(int h) {
    const int line = lineAtGutterHeight(h);
    if (line > 0) toggleBreakpoint(line);
}

// Rows as the gutter paints them; a height on the border of two rows belongs to the upper one.
int MycodeEdit::lineAtGutterHeight(int y) const {
    if (y <= 0) return 0;
    const int offset = verticalScrollBar()->value();
    const int margin = int(document()->documentMargin());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int top = int(rect.top()) - offset + margin;
        // A row with top 20 and height 18 takes y from 20 to 38, so y = 38 gives it, not the row
        // below.
        if (top > y) break;
        if (block.isVisible() && y <= top + int(rect.height())) return block.blockNumber() + 1;
    }
    return 0;
}

bool MycodeEdit::eventFilter(QObject* /*watched*/, QEvent* /*event*/) {
    return false;
}

void MycodeEdit::mousePressEvent(QMouseEvent* event) {
    QTextEdit::mousePressEvent(event);
}

void MycodeEdit::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
}

void MycodeEdit::wheelEvent(QWheelEvent* event) {
    lineNumberArea->update();
    QTextEdit::wheelEvent(event);
}

void MycodeEdit::keyReleaseEvent(QKeyEvent* event) {
    // Cleared on Control's release and on focus loss, so a release while another widget has focus
    // cannot leave it set.
    if (event->key() == Qt::Key_Control) ctrlPressed = false;
    QTextEdit::keyReleaseEvent(event);
}

void MycodeEdit::focusOutEvent(QFocusEvent* event) {
    ctrlPressed = false;
    QTextEdit::focusOutEvent(event);
}

void MycodeEdit::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // The gutter takes the new height after the base class has resized the viewport.
    placeLineNumberArea();
}

void MycodeEdit::contextMenuEvent(QContextMenuEvent* event) {
    // exec blocks until the menu closes, and the unique_ptr then deletes it; the shortcuts are
    // only shown as hints next to the entries.
    auto menu = std::make_unique<QMenu>();
    QAction* cutAction = menu->addAction(QStringLiteral("剪切"));
    cutAction->setShortcut(QKeySequence::Cut);
    connect(cutAction, &QAction::triggered, this, &MycodeEdit::cut);
    QAction* copyAction = menu->addAction(QStringLiteral("复制"));
    copyAction->setShortcut(QKeySequence::Copy);
    connect(copyAction, &QAction::triggered, this, &MycodeEdit::copy);
    QAction* pasteAction = menu->addAction(QStringLiteral("粘贴"));
    pasteAction->setShortcut(QKeySequence::Paste);
    connect(pasteAction, &QAction::triggered, this, &MycodeEdit::paste);
    menu->exec(event->globalPos());
}
