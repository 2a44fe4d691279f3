#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>

class Ui_CreatPro;

// The new-project window: asks for a name and a location, creates the project folder with an empty "main.js" and the
// project file, remembers the location in "./config.ini" (group "pro") and emits creatProData.
class CreatPro : public QMainWindow {
    Q_OBJECT
public:
    explicit CreatPro(QWidget* parent = nullptr);
    ~CreatPro() override;

    void clearName();
    void loadConfig();
    // Creates the project whose folder is projectFolder (its last part is the name); reports on the debug output.
    bool createProject(const QString& projectFolder);

    // Warning boxes ("警告") go through this; the default shows QMessageBox::information without parent.
    using InformationHandler = std::function<void(const QString& title, const QString& text)>;
    static void setInformationHandler(InformationHandler handler);
    // The folder picker; the default is QFileDialog::getExistingDirectory.
    using FolderPicker = std::function<QString()>;
    static void setFolderPicker(FolderPicker picker);

    Ui_CreatPro* form() const { return ui; }

signals:
    void creatProData(QString name, QString path);

public slots:
    void onbtOkClick();
    void onbtCancleClick();
    void onbtXzljClick();
    void onCheckClick();

private:
    Ui_CreatPro* ui;
};
