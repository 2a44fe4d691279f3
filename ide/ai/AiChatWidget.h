#pragma once
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "ide/ai/ChatInputEdit.h"

class AiService;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;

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

private:
    void fillModelCombo();
    void finishWaiting();
    void removeThinkingLine();
    void scrollToBottom();

    // Blocks of chatView that hold the thinking line; -1 while none is shown.
    int thinkingFirstBlock = -1;
    int thinkingLastBlock = -1;
    bool modelsRequested = false;
};

// The model that stands in when the list lacks it or the typed one is not offered.
extern const char kAiFallbackModel[];
