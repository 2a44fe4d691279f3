#pragma once
#include <QLineEdit>

// The find field: Return and keypad Enter emit enterClick instead of reaching the line edit.
class MyLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MyLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

signals:
    void enterClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
