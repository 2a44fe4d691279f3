#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

// Every modal box of the shell goes through here, so tests can answer them and batch jobs can print them.
namespace dialogs {

using QuestionHandler =
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text)>;
using InformationHandler = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// Replaces the handlers; an empty function restores the real message box. Tests use this.
void setQuestionHandler(QuestionHandler handler);
void setInformationHandler(InformationHandler handler);

// When set, boxes become one line "title: text" on standard error and questions answer No.
void setConsoleMode(bool console);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text);
void information(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);

}  // namespace dialogs
