#pragma once
// The WeChat export settings: the game's WeChat id and its orientation.
#include <QMainWindow>

class QComboBox;
class QLineEdit;
class QPushButton;

class Wxset : public QMainWindow {
    Q_OBJECT
public:
    explicit Wxset(QWidget* parent = nullptr);
    ~Wxset() override;

    QLineEdit* lineEdit = nullptr;
    QComboBox* comboBox = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_2 = nullptr;

signals:
    // isok: "确定" (true) or "取消"; wxid as typed; name: "竖屏" or "横屏".
    void btClick(bool isok, QString wxid, QString name);

public slots:
    void btOnClick();
    void btCancleClick();
};
