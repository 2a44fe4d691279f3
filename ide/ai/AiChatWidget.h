#pragma once
#include <QStringList>
#include <QTextCursor>
#include <QUrl>
#include <QWidget>
#include <deque>

#include "ide/ai/ChatInputEdit.h"

class AiService;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTimer;

// The AI side panel: model chooser, key field, conversation view, question box, send and stop.
class AiChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiChatWidget(QWidget* parent = nullptr);

    QTextBrowser* chatView;
    ChatInputEdit* inputEdit;
    QPushButton* sendButton;
    QPushButton* stopButton;
    QLineEdit* apiKeyEdit;
    QComboBox* modelCombo;
    QPushButton* freeOnlyButton;
    AiService* aiService;
    QStringList allModels;
    QCheckBox* knowledgeCheck;
    bool isWaiting = false;

    // Puts a shown panel along the right edge of `window`, below its title rows.
    void placeBeside(const QWidget* window);

public slots:
    void appendMessage(const QString& role, const QString& text);
    QString encryptDecrypt(const QString& data);
    QString decrypt(const QString& base64Data);
    QString getActiveKey();
    void saveUserKey(const QString& newKey);
    void onApiKeyEditingFinished();
    void onSendClicked();
    void onStopClicked();
    void onAnchorClicked(const QUrl& link);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillModelCombo();
    void finishWaiting();
    void removeThinkingLine();
    void scrollToBottom();
    // A long answer goes in as plain text, a slice per turn of the event loop, in its own place above whatever is
    // shown after it.
    void appendInSlices(const QString& role, const QString& text);
    void showNextSlice();

    // How many blocks at the end of chatView hold the thinking line (it is the last thing shown while it is; a long
    // answer still being filled in above it moves its block numbers); 0 while none is shown.
    int thinkingBlocks = 0;
    bool modelsRequested = false;
    struct SlicedAnswer {
        QString text;    // shared with the caller's string, never copied whole
        int next = 0;    // where the next slice starts
        int end = 0;     // where the answer ends, trailing blanks left out
        QTextCursor at;  // an empty block where the next slice goes
    };
    std::deque<SlicedAnswer> slices;
    // Characters in the next slice: sized from how long the last one took, so one turn stays within a frame on a
    // slow or busy machine and takes more where that is quick.
    int sliceChars = 0;
    QTimer* sliceTimer = nullptr;
    // Lines wrap at a width of their own, set from the view's width once it has settled: laying out a document of
    // megabytes again for every passing width (the panel shown again goes through several) holds the window for
    // seconds.
    void fitWrapWidth();
    QTimer* wrapTimer = nullptr;
};

// The model that stands in when the list lacks it or the typed one is not offered.
extern const char kAiFallbackModel[];
