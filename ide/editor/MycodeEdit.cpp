#include "ide/editor/MycodeEdit.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <algorithm>
#include <cmath>
#include <memory>

QSize MyLineNumberArea::sizeHint() const {
    return QSize(codeEditor ? codeEditor->lineNumberAreaWidth() : 0, 0);
}

void MyLineNumberArea::mousePressEvent(QMouseEvent* event) {
    emit areaClick(event->pos().y());
    QWidget::mousePressEvent(event);
}

void MyLineNumberArea::paintEvent(QPaintEvent* event) {
    if (codeEditor) codeEditor->lineNumberAreaPaintEvent(event);
}

namespace {

QString cutAtNul(const QString& text) {
    const int nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

const QString kInlineImageMark = QStringLiteral("\"data:image/png;base64,");

}  // namespace

MycodeEdit::MycodeEdit(QWidget* parent) : QTextEdit(parent) {
    auto* debugShortcut = new QShortcut(QKeySequence(Qt::Key_F9), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &MycodeEdit::setDebugFlag);
    auto* markShortcut =
        new QShortcut(QKeySequence(QStringLiteral("Ctrl+k")), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(markShortcut, &QShortcut::activated, this, &MycodeEdit::setBookMark);
    auto* commentShortcut =
        new QShortcut(QKeySequence(QStringLiteral("Ctrl+/")), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(commentShortcut, &QShortcut::activated, this, &MycodeEdit::zhushi);

    lineNumberArea = new MyLineNumberArea(this);
    lineNumberArea->codeEditor = this;
    clickHeight = -1;

    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setLineWrapMode(QTextEdit::NoWrap);

    connect(document(), &QTextDocument::blockCountChanged, this, &MycodeEdit::updateLineNumberAreaWidth);
    connect(document(), &QTextDocument::contentsChange, this, &MycodeEdit::noteContentsChange);
    connect(this, &QTextEdit::textChanged, this, &MycodeEdit::textChaged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &MycodeEdit::highlightCurrentLine);
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, &MycodeEdit::on_scroll);
    connect(lineNumberArea, &MyLineNumberArea::areaClick, this, &MycodeEdit::areaClick);

    updateLineNumberAreaWidth(0);

    QFont font(QStringLiteral("Consolas"), 12);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace, QFont::PreferAntialias);
    setFont(font);

    initCompleter();
    completer->installEventFilter(this);

    setStyleSheet(QStringLiteral("background-color:#ffffff"));

    QPalette colours = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Highlight, QBrush(QColor(36, 92, 116)));
        colours.setBrush(group, QPalette::HighlightedText, QBrush());
    }
    setPalette(colours);
}

MycodeEdit::~MycodeEdit() = default;

void MycodeEdit::setText(const QString& text) {
    setFocus(Qt::OtherFocusReason);
    loadingPlainText_ = true;
    setPlainText(cutAtNul(text));
    loadingPlainText_ = false;
    holdsRichContent_ = false;
}

int MycodeEdit::countLines(const QString& text) {
    return text.count(QLatin1Char('\n'));
}

QString MycodeEdit::getLineText(int n) const {
    const QStringList lines = toPlainText().split(QLatin1Char('\n'));
    return n >= 0 && n < lines.size() ? lines.at(n) : QString();
}

void MycodeEdit::gotoLine(const QString& name, int line) {
    if (!name.isEmpty() && name != fileName) return;
    if (line <= 0 || document()->blockCount() < line) return;
    QTextCursor cursor(document()->findBlockByNumber(line - 1));
    cursor.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(cursor);
    if (line < firstVisibleLine || line > lastVisibleLine) scrollInProportion(line - 1);
    lineNumberArea->update();
}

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
        const QTextCursor from = cursor.isNull() ? QTextCursor(document()) : cursor;
        cursor = document()->find(text, from, QTextDocument::FindCaseSensitively);
    }
    if (cursor.isNull()) cursor = QTextCursor(document());
    const int line = countLines(toPlainText().left(cursor.selectionStart())) + 1;
    bool selected = true;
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
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, line - 1);
    cursor.movePosition(QTextCursor::StartOfLine);
    setTextCursor(cursor);
    ensureCursorVisible();
    lineNumberArea->update();
    setFocus(Qt::OtherFocusReason);
}

int MycodeEdit::lineNumberAreaWidth() const {
    int digits = 1;
    for (int count = std::max(1, document()->blockCount()); count >= 10; count /= 10) ++digits;
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 26;
}

QString MycodeEdit::lastWord(const QString& text) {
    int last = -1;
    for (QChar separator : {QChar(' '), QChar('='), QChar('\n'), QChar('\t'), QChar(';')})
        last = std::max(last, text.lastIndexOf(separator));
    return last < 0 ? text : text.mid(last + 1);
}

void MycodeEdit::insertImageResource(const QUrl& name, const QImage& image) {
    if (image.isNull()) return;
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    textCursor().insertImage(format);
}

void MycodeEdit::insertFileText(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    textCursor().insertText(QString::fromUtf8(bytes));
    file.close();
}

void MycodeEdit::lineNumberAreaPaintEvent(QPaintEvent* event) {
    QPainter painter(lineNumberArea);
    painter.fillRect(event->rect(), QColor(240, 240, 240));
    painter.setFont(font());
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int width = lineNumberArea->width();
    const int lineHeight = fontMetrics().height();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();

    firstVisibleLine = -1;
    lastVisibleLine = -1;
    QTextBlock block = cursorForPosition(QPoint(0, 0)).block();
    while (block.isValid()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const int top = static_cast<int>(rect.top()) - offset;
        if (top > height) break;
        const int line = block.blockNumber() + 1;
        if (top + rect.height() >= 0) {
            if (firstVisibleLine < 0) firstVisibleLine = line;
            lastVisibleLine = line;
            if (line == debugLine) painter.fillRect(0, top, width, lineHeight, QColor(255, 230, 120));
            if (std::find(debugLines.begin(), debugLines.end(), line) != debugLines.end()) {
                painter.setBrush(QColor(200, 40, 40));
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(QRect(3, top + (lineHeight - 10) / 2, 10, 10));
            }
            if (std::find(bookMarkLines.begin(), bookMarkLines.end(), line) != bookMarkLines.end())
                painter.fillRect(0, top, 3, lineHeight, QColor(40, 120, 200));
            painter.setPen(QColor(120, 120, 120));
            painter.drawText(0, top, width - 6, lineHeight, Qt::AlignRight | Qt::AlignVCenter, QString::number(line));
        }
        block = block.next();
    }
}

// Breakpoints and bookmarks are plain line numbers, kept in the order they were set.
void MycodeEdit::setDebugFlag() {
    const int line = currentLine();
    auto it = std::find(debugLines.begin(), debugLines.end(), line);
    if (it == debugLines.end())
        debugLines.push_back(line);
    else
        debugLines.erase(it);
    emit setDebug(fileName, QVector<int>(debugLines.begin(), debugLines.end()));
    lineNumberArea->update();
}

void MycodeEdit::setBookMark() {
    const int line = currentLine();
    auto it = std::find(bookMarkLines.begin(), bookMarkLines.end(), line);
    const bool set = it == bookMarkLines.end();
    if (set)
        bookMarkLines.push_back(line);
    else
        bookMarkLines.erase(it);
    emit setbookMark(fileName, line, set);
    lineNumberArea->update();
}

void MycodeEdit::upDebugFlag() {
    debugLines.clear();
    lineNumberArea->update();
}

void MycodeEdit::cut() {
    QTextEdit::cut();
}
void MycodeEdit::paste() {
    QTextEdit::paste();
}
void MycodeEdit::copy() {
    QTextEdit::copy();
}
void MycodeEdit::zhushi() {}
void MycodeEdit::runLinter() {}
void MycodeEdit::highlightCurrentLine() {}

void MycodeEdit::updateLineNumberAreaWidth(int /*newBlockCount*/) {
    const int margin = lineNumberAreaWidth() + 6;
    // Setting equal margins again would re-layout the viewport at every keystroke.
    if (margin == gutterMargin_) return;
    gutterMargin_ = margin;
    setViewportMargins(margin, 0, 0, 0);
    placeLineNumberArea();
}

void MycodeEdit::placeLineNumberArea() {
    const QRect contents = contentsRect();
    lineNumberArea->setGeometry(QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
}

void MycodeEdit::updateLineNumberArea(const QRect& rect, int dy) {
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
    if (loadingPlainText_ || holdsRichContent_) return;
    QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(position); block.isValid() && block.position() <= position + added;
         block = block.next()) {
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
    const QString plain = cutAtNul(toPlainText());
    setFocus(Qt::OtherFocusReason);
    QTextCursor all(document());
    loadingPlainText_ = true;
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(plain, QTextCharFormat());
    all.endEditBlock();
    loadingPlainText_ = false;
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
    updateLineNumberAreaWidth(0);
    lineNumberArea->update();
}

void MycodeEdit::areaClick(int h) {
    clickHeight = h;
    lineNumberArea->update();
}

void MycodeEdit::textChanged() {}

void MycodeEdit::initCompleter() {
    completer = new QCompleter(this);
    completer->setModel(new QStringListModel(completer));
    completer->setWidget(this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &MycodeEdit::handleCompleterActivated);
    connect(completer, QOverload<const QModelIndex&>::of(&QCompleter::highlighted), this,
            [this](const QModelIndex& index) {
                highlightedCompletion = index.data(Qt::DisplayRole).toString();
                qDebug() << highlightedCompletion;
            });
    connect(this, &QTextEdit::textChanged, this, &MycodeEdit::textChanged);
}

void MycodeEdit::handleCompleterActivated(const QString& /*text*/) {
    highlightedCompletion.clear();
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

void MycodeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control) ctrlPressed = true;
    QTextEdit::keyPressEvent(event);
}

void MycodeEdit::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control) ctrlPressed = false;
    QTextEdit::keyReleaseEvent(event);
}

void MycodeEdit::focusOutEvent(QFocusEvent* event) {
    ctrlPressed = false;
    QTextEdit::focusOutEvent(event);
}

void MycodeEdit::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    placeLineNumberArea();
}

void MycodeEdit::contextMenuEvent(QContextMenuEvent* event) {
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

void MycodeEdit::insertFromMimeData(const QMimeData* source) {
    QTextEdit::insertFromMimeData(source);
}
