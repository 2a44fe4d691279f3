#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

// Every modal box of the shell goes through here, so tests can answer them and batch jobs can print them.
namespace dialogs {

using QuestionHandler =
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text)>;
using InformationHandler = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
// File dialogs: (parent, caption, filter) -> chosen path, empty when cancelled.
using FileHandler = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
// Name prompts: (parent, title, label) -> the typed text, empty when cancelled.
using TextHandler = std::function<QString(QWidget* parent, const QString& title, const QString& label)>;
// Folder pickers: () -> the chosen folder, empty when cancelled.
using FolderHandler = std::function<QString()>;

// Replaces the handlers; an empty function restores the real message box. Tests use this.
void setQuestionHandler(QuestionHandler handler);
void setInformationHandler(InformationHandler handler);
void setOpenFileHandler(FileHandler handler);
void setSaveFileHandler(FileHandler handler);
void setTextHandler(TextHandler handler);
void setFolderHandler(FolderHandler handler);

// When set, boxes become one line "title: text" on standard error and questions answer No.
void setConsoleMode(bool console);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text);
// The same with other buttons; Escape and closing the box answer Cancel when it is one of them.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons);
// The same with a default button, the one Enter presses; in console mode the answer is that button.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
void information(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
// A modal box without parent, with the window icon; answered by the information handler when one is set.
void about(const QString& title, const QString& text, const QIcon& icon);
// QFileDialog::getOpenFileName / getSaveFileName with an empty start folder; in console mode they answer empty.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter);
// The same, starting in folder.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// QInputDialog::getText with normal echo and an empty default; empty when cancelled or in console mode.
QString getText(QWidget* parent, const QString& title, const QString& label);
// QFileDialog::getExistingDirectory without parent, caption or start folder, folders only.
QString getExistingDirectory();

}  // namespace dialogs
