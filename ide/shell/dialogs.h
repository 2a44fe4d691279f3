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

// Replaces the handlers; an empty function restores the real message box. Tests use this.
void setQuestionHandler(QuestionHandler handler);
void setInformationHandler(InformationHandler handler);
void setOpenFileHandler(FileHandler handler);
void setSaveFileHandler(FileHandler handler);

// When set, boxes become one line "title: text" on standard error and questions answer No.
void setConsoleMode(bool console);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text);
void information(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
// QFileDialog::getOpenFileName / getSaveFileName with an empty start folder; in console mode they answer empty.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter);

}  // namespace dialogs
