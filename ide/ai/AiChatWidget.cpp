#include "ide/ai/AiChatWidget.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "ide/ai/AiService.h"
#include "ide/ai/api_key_store.h"
#include "ide/ai/chat_render.h"

const char kAiFallbackModel[] = "arcee-ai/trinity-large-preview:free";

namespace {

const char kThinking[] = "正在思考中...";
const char kDefaultApiKey[] = "";

// Shared by every panel for the program's lifetime, so a new wait goes on from the last count.
int thinkingDots = 0;

// An answer longer than this is shown as plain text, a slice per turn of the event loop: rendered whole, a few
// megabytes held the window for seconds and took many times their size in memory. Answers of usual length keep
// their rendering (code blocks coloured, with copy links).
constexpr int kRenderedAnswerChars = 64 * 1024;
// How long one slice may hold the window's thread, leaving the rest of a frame to painting and input, and the
// bounds of a slice's size.
constexpr qint64 kSliceBudgetNs = 5000000;
constexpr int kFirstSliceChars = 2 * 1024;
constexpr int kLeastSliceChars = 256;
constexpr int kMostSliceChars = 32 * 1024;

// Up to this size the conversation follows every width of the view at once; beyond it, the width it settles on.
constexpr int kWrapAtOnceChars = 256 * 1024;
constexpr int kWrapSettleMs = 200;

const char kFreeOnStyle[] =
    "QPushButton { background-color: #007acc; color: white; border: 1px solid #005a9e; border-radius: 2px; }";
const char kFreeOffStyle[] =
    "QPushButton { background-color: #3e3e42; color: #cccccc; border: 1px solid #454545; border-radius: 2px; }";

const char kViewStyle[] =
    "QTextBrowser, QComboBox { background-color: #1F1F1F; color: #D1D1D1; border: 1px solid #333333; "
    "selection-background-color: #444444; }"
    "QScrollBar:vertical { background: #1A1A1A; width: 14px; margin: 0px; border: none; }"
    "QScrollBar::handle:vertical { background: #373738; min-height: 30px; border-radius: 7px; margin: 2px 3px; }"
    "QScrollBar::handle:vertical:hover { background: #4F4F4F; }"
    "QScrollBar::handle:vertical:pressed { background: #5C5C5C; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
    "QScrollBar:horizontal { background: #1A1A1A; height: 14px; margin: 0px; border: none; }"
    "QScrollBar::handle:horizontal { background: #373738; min-width: 30px; border-radius: 7px; margin: 3px 2px; }"
    "QScrollBar::handle:horizontal:hover { background: #4F4F4F; }"
    "QScrollBar::handle:horizontal:pressed { background: #5C5C5C; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"
    "QAbstractScrollArea::corner { background: #1A1A1A; border: none; }";

}  // namespace

AiChatWidget::AiChatWidget(QWidget* parent) : QWidget(parent) {
    knowledgeCheck = new QCheckBox(QStringLiteral("知识库模式"), this);
    knowledgeCheck->setCursor(Qt::PointingHandCursor);
    knowledgeCheck->setChecked(true);
    knowledgeCheck->setToolTip(QStringLiteral("开启：针对Plarnix引擎进行精准优化\n关闭：使用通用 AI 模式"));
    knowledgeCheck->setStyleSheet(QStringLiteral(
        "QCheckBox {   color: #cccccc;   spacing: 4px;}QCheckBox::indicator {   width: 14px;   height: 14px;   "
        "border: 1px solid #454545;   background: #252526;   border-radius: 2px;}QCheckBox::indicator:checked "
        "{image: url(:/img/check.png);}QCheckBox:hover { color: #cccccc; }"));

    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    aiService = new AiService(this);

    apiKeyEdit = new QLineEdit(this);
    apiKeyEdit->setText(getActiveKey());
    apiKeyEdit->setEchoMode(QLineEdit::Password);
    // A neutral hint: the key itself never shows in clear.
    apiKeyEdit->setPlaceholderText(QStringLiteral("输入 API Key"));
    apiKeyEdit->setFixedWidth(100);
    apiKeyEdit->setStyleSheet(QStringLiteral(
        "QLineEdit {    background-color: #1F1F1F;    color: #cccccc;    border: 1px solid #333333;    "
        "border-radius: 3px;    padding: 2px 5px;    selection-background-color: #444444;}QLineEdit:hover {    "
        "border: 1px solid #454545;}QLineEdit:focus {    border: 1px solid #007acc;}QLineEdit::placeholder {    "
        "color: #cccccc;}"));

    freeOnlyButton = new QPushButton(QStringLiteral("免费"), this);
    freeOnlyButton->setCheckable(true);
    freeOnlyButton->setChecked(false);
    freeOnlyButton->setFixedWidth(50);
    freeOnlyButton->setCursor(Qt::PointingHandCursor);
    freeOnlyButton->setStyleSheet(QLatin1String(kFreeOffStyle));

    modelCombo = new QComboBox(this);
    modelCombo->setEditable(true);
    modelCombo->setMinimumWidth(260);
    modelCombo->setFixedWidth(260);
    modelCombo->lineEdit()->setPlaceholderText(QStringLiteral("选择或输入模型"));
    modelCombo->setMaxVisibleItems(50);

    chatView = new QTextBrowser(this);
    chatView->setReadOnly(true);
    chatView->setUndoRedoEnabled(false);
    chatView->setOpenLinks(false);
    chatView->setOpenExternalLinks(false);
    // Messages wrap at the panel's edge (see fitWrapWidth); a word or key longer than a line breaks anywhere.
    chatView->setLineWrapMode(QTextEdit::FixedPixelWidth);
    chatView->setLineWrapColumnOrWidth(chatView->viewport()->width());
    chatView->viewport()->installEventFilter(this);
    chatView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    chatView->setStyleSheet(QLatin1String(kViewStyle));
    modelCombo->setStyleSheet(QLatin1String(kViewStyle));

    inputEdit = new ChatInputEdit(this);
    inputEdit->setPlaceholderText(QStringLiteral("描述一下想写的游戏 (Enter发送)..."));
    inputEdit->setMaximumHeight(135);
    inputEdit->setStyleSheet(
        QStringLiteral("QTextEdit { background-color: #252526; color: #D1D5DB; border: 1px solid #3e3e42; }"));

    sendButton = new QPushButton(QStringLiteral("发送内容"), this);
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #007acc; color: white; border: none; padding: 8px; font-weight: bold; }"));
    stopButton = new QPushButton(QStringLiteral("终止生成"), this);
    stopButton->setCursor(Qt::PointingHandCursor);
    stopButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #d83b01; color: white; border: none; padding: 8px; font-weight: bold; }"));
    stopButton->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 4, 4);
    layout->setSpacing(6);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* modelRow = new QHBoxLayout;
    modelRow->addWidget(modelCombo, 1);
    modelRow->addWidget(freeOnlyButton);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(QStringLiteral(" OpenRouter Key:"), this));
    keyRow->addWidget(apiKeyEdit, 1);
    keyRow->addSpacing(14);
    keyRow->addWidget(knowledgeCheck);
    header->addLayout(modelRow);
    header->addLayout(keyRow);
    layout->addLayout(header);
    layout->addWidget(chatView, 1);
    layout->addWidget(inputEdit);
    layout->addWidget(sendButton);
    layout->addWidget(stopButton);

    wrapTimer = new QTimer(this);
    wrapTimer->setSingleShot(true);
    wrapTimer->setInterval(kWrapSettleMs);
    connect(wrapTimer, &QTimer::timeout, this, &AiChatWidget::fitWrapWidth);

    sliceTimer = new QTimer(this);
    sliceTimer->setInterval(0);
    connect(sliceTimer, &QTimer::timeout, this, &AiChatWidget::showNextSlice);

    connect(sendButton, &QPushButton::clicked, this, &AiChatWidget::onSendClicked);
    connect(stopButton, &QPushButton::clicked, this, &AiChatWidget::onStopClicked);
    connect(inputEdit, &ChatInputEdit::enterPressed, this, &AiChatWidget::onSendClicked);
    connect(chatView, &QTextBrowser::anchorClicked, this, &AiChatWidget::onAnchorClicked);
    connect(aiService, &AiService::responseReceived, this, [this](const QString& text) {
        finishWaiting();
        appendMessage(QStringLiteral("AI"), text);
    });
    connect(aiService, &AiService::errorOccurred, this, [this](const QString& err) {
        finishWaiting();
        appendMessage(QStringLiteral("系统"), err);
    });
    connect(aiService, &AiService::modelsLoaded, this, [this](const QStringList& models) {
        allModels = models;
        fillModelCombo();
        modelCombo->lineEdit()->setPlaceholderText(QStringLiteral("选择或输入模型"));
    });
    connect(freeOnlyButton, &QPushButton::toggled, this, [this](bool checked) {
        freeOnlyButton->setStyleSheet(QLatin1String(checked ? kFreeOnStyle : kFreeOffStyle));
        fillModelCombo();
    });
    connect(aiService, &AiService::authFailed, this, [this] {
        saveUserKey(QLatin1String(kDefaultApiKey));
        apiKeyEdit->setText(getActiveKey());
    });
    connect(apiKeyEdit, &QLineEdit::editingFinished, this, &AiChatWidget::onApiKeyEditingFinished);
}

// The model list is asked for when the panel is first shown, so an IDE that never opens it sends nothing.
void AiChatWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (modelsRequested) return;
    modelsRequested = true;
    aiService->fetchModels();
}

bool AiChatWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chatView->viewport() && event->type() == QEvent::Resize) {
        // A short conversation is laid out again at once; a long one when its width has stopped changing.
        if (chatView->document()->characterCount() < kWrapAtOnceChars)
            fitWrapWidth();
        else
            wrapTimer->start();
    }
    return QWidget::eventFilter(watched, event);
}

void AiChatWidget::fitWrapWidth() {
    const int width = chatView->viewport()->width();
    if (width > 0 && width != chatView->lineWrapColumnOrWidth()) chatView->setLineWrapColumnOrWidth(width);
}

void AiChatWidget::placeBeside(const QWidget* window) {
    if (!isVisible()) return;
    setGeometry(window->width() - 350, 70, 350, window->height() - 70);
    raise();
}

void AiChatWidget::finishWaiting() {
    isWaiting = false;
    stopButton->hide();
    sendButton->show();
}

void AiChatWidget::scrollToBottom() {
    chatView->verticalScrollBar()->setValue(chatView->verticalScrollBar()->maximum());
}

// Removes the thinking line's blocks together with the paragraph break before them.
void AiChatWidget::removeThinkingLine() {
    if (thinkingBlocks <= 0) return;
    QTextDocument* doc = chatView->document();
    const QTextBlock first = doc->findBlockByNumber(doc->blockCount() - thinkingBlocks);
    const QTextBlock last = doc->lastBlock();
    thinkingBlocks = 0;
    if (!first.isValid() || !last.isValid()) return;
    QTextCursor cursor(doc);
    cursor.setPosition(first.position() > 0 ? first.position() - 1 : 0);
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void AiChatWidget::appendMessage(const QString& role, const QString& text) {
    if (text == QLatin1String(kThinking)) {
        thinkingDots = thinkingDots % 3 + 1;
        const QString line =
            chatrender::thinkingHtml(role, QStringLiteral("正在思考中") + QString(thinkingDots, QLatin1Char('.')));
        // Redrawn in place: the old line goes, the new one takes its place at the end.
        removeThinkingLine();
        const int before = chatView->document()->blockCount();
        chatView->append(line);
        thinkingBlocks = chatView->document()->blockCount() - before;
        scrollToBottom();
        QTimer::singleShot(500, this, [this, role] {
            if (isWaiting) appendMessage(role, QLatin1String(kThinking));
        });
        return;
    }
    if (!isWaiting) removeThinkingLine();
    if (text.size() > kRenderedAnswerChars) {
        appendInSlices(role, text);
        return;
    }
    chatView->append(chatrender::messageHtml(role, text));
    scrollToBottom();
}

void AiChatWidget::appendInSlices(const QString& role, const QString& text) {
    chatView->append(chatrender::headerHtml(role));
    QTextCursor end(chatView->document());
    end.movePosition(QTextCursor::End);
    QTextBlockFormat body;
    body.setTopMargin(5);
    end.insertBlock(body);
    QTextBlockFormat after;
    after.setBottomMargin(20);
    end.insertBlock(after);
    // Each slice fills the empty block above the closing one and leaves a new empty block after it: only that block
    // is laid out, and what is appended meanwhile lands after the closing block.
    SlicedAnswer answer;
    answer.text = text;
    while (answer.next < text.size() && text.at(answer.next).isSpace()) ++answer.next;
    answer.end = text.size();
    while (answer.end > answer.next && text.at(answer.end - 1).isSpace()) --answer.end;
    answer.at = end;
    answer.at.movePosition(QTextCursor::PreviousBlock);
    slices.push_back(answer);
    scrollToBottom();
    if (!sliceTimer->isActive()) {
        sliceChars = kFirstSliceChars;
        sliceTimer->start();
    }
}

void AiChatWidget::showNextSlice() {
    if (slices.empty()) {
        sliceTimer->stop();
        return;
    }
    QElapsedTimer took;
    took.start();
    SlicedAnswer& answer = slices.front();
    int end = std::min(answer.end, answer.next + sliceChars);
    if (end < answer.end) {
        // At a line's end where there is one, never inside a surrogate pair.
        const int lineEnd = answer.text.lastIndexOf(QLatin1Char('\n'), end - 1);
        if (lineEnd >= answer.next) end = lineEnd + 1;
        if (answer.text.at(end).isLowSurrogate() && end - 1 > answer.next) --end;
    }
    QScrollBar* bar = chatView->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCharFormat format;
    format.setForeground(QColor(0xD1, 0xD5, 0xDB));
    // A block per slice, its lines held apart by line separators: a block per line takes many times the text's
    // memory. A line longer than a slice goes on in the next block.
    QString slice = answer.text.mid(answer.next, end - answer.next);
    if (slice.endsWith(QLatin1Char('\n'))) slice.chop(1);
    slice.replace(QLatin1Char('\n'), QChar::LineSeparator);
    answer.next = end;
    const bool last = answer.next >= answer.end;
    // One edit, so the view lays out once.
    answer.at.beginEditBlock();
    answer.at.insertText(slice, format);
    if (!last) answer.at.insertBlock(QTextBlockFormat(), format);
    answer.at.endEditBlock();
    if (following) scrollToBottom();
    if (last) slices.pop_front();
    if (slices.empty()) sliceTimer->stop();
    // The next slice's size from this one's pace, within bounds; a slow step (the document's storage growing)
    // shrinks it at once, a quick one grows it by half at most.
    const qint64 spent = std::max<qint64>(took.nsecsElapsed(), 1);
    const qint64 fits = static_cast<qint64>(slice.size()) * kSliceBudgetNs / spent;
    sliceChars = static_cast<int>(
        std::clamp<qint64>(std::min<qint64>(fits, sliceChars + sliceChars / 2), kLeastSliceChars, kMostSliceChars));
}

QString AiChatWidget::encryptDecrypt(const QString& data) {
    return ApiKeyStore::scramble(data);
}

QString AiChatWidget::decrypt(const QString& base64Data) {
    return ApiKeyStore::unscramble(base64Data);
}

QString AiChatWidget::getActiveKey() {
    const QString stored = ApiKeyStore::load();
    return stored.isEmpty() ? QString::fromUtf8(kDefaultApiKey) : stored;
}

void AiChatWidget::saveUserKey(const QString& newKey) {
    ApiKeyStore::save(newKey);
}

void AiChatWidget::onApiKeyEditingFinished() {
    const QString key = apiKeyEdit->text().trimmed();
    if (!key.isEmpty()) {
        saveUserKey(key);
        return;
    }
    saveUserKey(QString::fromUtf8(kDefaultApiKey));
    apiKeyEdit->setText(QString::fromUtf8(kDefaultApiKey));
}

void AiChatWidget::onSendClicked() {
    // One question at a time, whether it came from the button or from Enter.
    if (isWaiting) return;
    const QString question = inputEdit->toPlainText().trimmed();
    const QString key = apiKeyEdit->text().trimmed();
    if (question.isEmpty()) return;
    if (key.isEmpty()) {
        appendMessage(QStringLiteral("系统"), QStringLiteral("请先输入 API Key！"));
        return;
    }
    appendMessage(QStringLiteral("我"), question);
    inputEdit->clear();
    isWaiting = true;
    sendButton->hide();
    stopButton->show();
    chatView->append(QString());
    appendMessage(QStringLiteral("AI"), QLatin1String(kThinking));
    aiService->sendRequest(key, modelCombo->currentText().trimmed(), question, knowledgeCheck->isChecked());
}

void AiChatWidget::onStopClicked() {
    aiService->stopChat();
}

void AiChatWidget::onAnchorClicked(const QUrl& link) {
    const QString code = chatrender::codeFromCopyLink(link.scheme(), link.path(QUrl::FullyDecoded));
    if (!code.isEmpty()) QApplication::clipboard()->setText(code);
}

void AiChatWidget::fillModelCombo() {
    const QString remembered = modelCombo->currentText();
    modelCombo->clear();
    QStringList list;
    for (const QString& id : allModels)
        if (!freeOnlyButton->isChecked() || id.contains(QLatin1String(":free"))) list.append(id);
    if (!list.contains(QLatin1String(kAiFallbackModel))) list.append(QLatin1String(kAiFallbackModel));
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    modelCombo->addItems(list);
    const int index = list.indexOf(remembered);
    modelCombo->setCurrentIndex(index >= 0 ? index : list.indexOf(QLatin1String(kAiFallbackModel)));
}
