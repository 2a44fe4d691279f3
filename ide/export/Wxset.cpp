/*
 * Builds a frameless, always-on-top window of fixed geometry holding a WeChat id field, a
 * portrait/landscape choice and confirm/cancel buttons. Both buttons end in the one btClick
 * signal. Confirm sends true with the typed id and the combo box's current text. Cancel sends
 * false with two empty strings.
 */
#include "ide/export/Wxset.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Wxset::Wxset(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Wxset"));
    setWindowTitle(QStringLiteral("打包设置"));
    // With no frame there is no title bar and no close box, so the two buttons are the only way
    // the dialog sends an answer.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(300, 180);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);

    auto* label = new QLabel(QStringLiteral("微信id"), central);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 40, 100, 30);
    lineEdit = new QLineEdit(central);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(90, 40, 190, 30);
    auto* label2 = new QLabel(QStringLiteral("横竖屏"), central);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setGeometry(20, 80, 100, 30);
    comboBox = new QComboBox(central);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // Receivers get the item's text, not its index, so renaming either item changes what they
    // compare against.
    comboBox->addItems({QStringLiteral("竖屏"), QStringLiteral("横屏")});
    comboBox->setGeometry(90, 80, 190, 30);
    pushButton = new QPushButton(QStringLiteral("确定"), central);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(20, 140, 120, 30);
    pushButton_2 = new QPushButton(QStringLiteral("取消"), central);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(160, 140, 120, 30);

    connect(pushButton, &QPushButton::clicked, this, &Wxset::btOnClick);
    connect(pushButton_2, &QPushButton::clicked, this, &Wxset::btCancleClick);
}

Wxset::~Wxset() = default;

void Wxset::btOnClick() {
    // Confirm closes first and then emits, so receivers already find the window closed.
    close();
    emit btClick(true, lineEdit->text(), comboBox->currentText());
}

void Wxset::btCancleClick() {
    // Cancel emits before closing, the reverse of btOnClick's order.
    emit btClick(false, QString(), QString());
    close();
}
