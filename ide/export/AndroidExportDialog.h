#pragma once
// The frameless settings form of an Android export: application name, orientation and, for a release build, the
// package, version, images and signing keystore. It can create a keystore on the spot with keytool.
#include <QMainWindow>
#include <QPoint>
#include <QProcess>
#include <QString>

#include "ide/export/android_release_config.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class AndroidExportDialog : public QMainWindow {
    Q_OBJECT
public:
    explicit AndroidExportDialog(QWidget* parent = nullptr);
    ~AndroidExportDialog() override;

    void setDefaults(const QString& projectName, bool release);
    // The package stem of a project name: lower case, only a-z, 0-9 and "_", "mygame" when empty, "pkg" in front of
    // a leading digit or "_".
    static QString packageStem(const QString& projectName);

    QString exportDirectory;
    QLabel* appNameLabel;
    QLineEdit* appNameEdit;
    QLabel* orientationLabel;
    QRadioButton* landscapeRadio;
    QRadioButton* portraitRadio;
    QButtonGroup* orientationGroup;
    QLabel* packageLabel;
    QLineEdit* packageEdit;
    QLabel* versionNameLabel;
    QLineEdit* versionNameEdit;
    QLabel* versionCodeLabel;
    QSpinBox* versionCodeSpin;
    QLabel* iconLabel;
    QLineEdit* iconEdit;
    QPushButton* iconButton;
    QLabel* splashLabel;
    QLineEdit* splashEdit;
    QPushButton* splashButton;
    QLabel* keystoreLabel;
    QLineEdit* keystoreEdit;
    QPushButton* keystoreButton;
    QLabel* aliasLabel;
    QLineEdit* aliasEdit;
    QPushButton* createKeystoreButton;
    QLabel* passwordLabel;
    QLineEdit* passwordEdit;
    QPushButton* exportButton;
    QPushButton* cancelButton;
    bool dragging = false;
    QPoint dragOffset;
    bool releaseMode = true;

signals:
    void btClick(bool isok, QString exportDirectory, AndroidReleaseConfig config);
    void sendMsg(QString msg);

public slots:
    void btOnClick();
    void btCancleClick();
    void onBtnBrowseKeystoreClicked();
    void onBtnCreateKeystoreClicked();
    void handleKeytoolFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onBtnBrowseIconClicked();
    void onBtnBrowseSplashClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void initUi();
    void centre();
};
