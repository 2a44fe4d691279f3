/*
 * Sends the shell's modal boxes and pickers through swappable handlers held in file-scope
 * std::function objects. Each public call tries its handler first, then console mode, then the
 * real Qt dialog. In console mode, message boxes become one stderr line, questions get a fixed
 * answer and pickers return an empty string. Setting a handler to an empty function hands control
 * back to the next step in that order.
 */
#include "ide/platform/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <cstdio>

namespace dialogs {

namespace {
// There is one handler per kind of call, but information() and critical() share
// informationHandler, and both getOpenFileName overloads share openFileHandler.
QuestionHandler questionHandler;
InformationHandler informationHandler;
FileHandler openFileHandler;
FileHandler saveFileHandler;
TextHandler textHandler;
FolderHandler folderHandler;
// This is checked only after the matching handler, so a set handler still answers while console
// mode is on.
bool consoleMode = false;

// Newlines become spaces so each box stays one line: title "Save" with text "a\nb" prints "Save: a
// b". The line is encoded in the local 8-bit codec and flushed at once, so it shows before the
// caller goes on.
void printBox(const QString& title, const QString& text) {
    QString line = text;
    line.replace('\n', ' ');
    std::fprintf(stderr, "%s\n", (title + QStringLiteral(": ") + line).toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

void setQuestionHandler(QuestionHandler handler) {
    questionHandler = std::move(handler);
}
void setInformationHandler(InformationHandler handler) {
    informationHandler = std::move(handler);
}
void setOpenFileHandler(FileHandler handler) {
    openFileHandler = std::move(handler);
}
void setSaveFileHandler(FileHandler handler) {
    saveFileHandler = std::move(handler);
}
void setTextHandler(TextHandler handler) {
    textHandler = std::move(handler);
}
void setFolderHandler(FolderHandler handler) {
    folderHandler = std::move(handler);
}
void setConsoleMode(bool console) {
    consoleMode = console;
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text) {
    return question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
    // The handler sees neither the buttons nor a default, so it can return a button the caller did
    // not offer.
    if (questionHandler) return questionHandler(parent, title, text);
    if (consoleMode) {
        printBox(title, text);
        // This is No whatever buttons were passed, even when No is not one of them.
        return QMessageBox::No;
    }
    return QMessageBox::question(parent, title, text, buttons);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    if (questionHandler) return questionHandler(parent, title, text);
    if (consoleMode) {
        printBox(title, text);
        // The console answer is the default button the caller passed.
        return defaultButton;
    }
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void information(QWidget* parent, const QString& title, const QString& text) {
    // Returning a void call here just ends the function after the handler runs.
    if (informationHandler) return informationHandler(parent, title, text);
    if (consoleMode) return printBox(title, text);
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void critical(QWidget* parent, const QString& title, const QString& text) {
    if (informationHandler) return informationHandler(parent, title, text);
    if (consoleMode) return printBox(title, text);
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void about(const QString& title, const QString& text, const QIcon& icon) {
    // The handler gets a null parent, since the box has none.
    if (informationHandler) return informationHandler(nullptr, title, text);
    if (consoleMode) return printBox(title, text);
    QMessageBox box(QMessageBox::NoIcon, title, text);
    box.setWindowIcon(icon);
    box.exec();
}

}  // namespace dialogs

namespace dialogs {

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (openFileHandler) return openFileHandler(parent, caption, filter);
    if (consoleMode) return QString();
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter) {
    if (saveFileHandler) return saveFileHandler(parent, caption, filter);
    if (consoleMode) return QString();
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    // The handler is called without the start folder, so it answers both overloads alike.
    if (openFileHandler) return openFileHandler(parent, caption, filter);
    if (consoleMode) return QString();
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString getText(QWidget* parent, const QString& title, const QString& label) {
    if (textHandler) return textHandler(parent, title, label);
    if (consoleMode) return QString();
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog gives an empty string even if text was typed, so callers cannot tell a
    // cancel from an empty entry.
    return ok ? text : QString();
}

QString getExistingDirectory() {
    if (folderHandler) return folderHandler();
    if (consoleMode) return QString();
    return QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
}

}  // namespace dialogs
