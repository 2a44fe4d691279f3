#include "ide/projects/CreatPro.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "ide/projects/creatpro_form.h"

namespace {

CreatPro::InformationHandler& informationHandler() {
    static CreatPro::InformationHandler handler;
    return handler;
}

CreatPro::FolderPicker& folderPicker() {
    static CreatPro::FolderPicker picker;
    return picker;
}

void warn(const QString& text) {
    const QString title = QStringLiteral("警告");
    if (informationHandler())
        informationHandler()(title, text);
    else
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

// A project name must name exactly one folder: no separators, no "." or "..", no control characters (which Windows
// refuses in names).
bool isUsableName(const QString& name) {
    if (!projectfile::isPathComponent(name)) return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

bool createEmptyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    file.close();
    return true;
}

bool writeProjectFile(const QString& path, const QString& name) {
    // Made exclusively: an entry already there (a file, a link) is never written.
    return textfile::createFile(path, projectfile::newProjectText(name));
}

void saveLocation(bool remember, const QString& location) {
    QSettings settings(QStringLiteral("./config.ini"), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("pro"));
    settings.setValue(QStringLiteral("ischeck"), remember);
    settings.setValue(QStringLiteral("path"), location);
    settings.endGroup();
    settings.sync();
}

}  // namespace

CreatPro::CreatPro(QWidget* parent) : QMainWindow(parent), ui(new Ui_CreatPro) {
    ui->setupUi(this);
    connect(ui->btOk, &QPushButton::clicked, this, &CreatPro::onbtOkClick);
    connect(ui->btCancle, &QPushButton::clicked, this, &CreatPro::onbtCancleClick);
    connect(ui->btxzlj, &QPushButton::clicked, this, &CreatPro::onbtXzljClick);
    connect(ui->checkBox, &QCheckBox::clicked, this, &CreatPro::onCheckClick);
    loadConfig();
}

CreatPro::~CreatPro() {
    delete ui;
}

void CreatPro::setInformationHandler(InformationHandler handler) {
    informationHandler() = std::move(handler);
}

void CreatPro::setFolderPicker(FolderPicker picker) {
    folderPicker() = std::move(picker);
}

void CreatPro::clearName() {
    ui->editName->setText(QString());
}

void CreatPro::loadConfig() {
    QSettings settings(QStringLiteral("./config.ini"), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("pro"));
    const bool remembered = settings.value(QStringLiteral("ischeck")).toBool();
    ui->checkBox->setChecked(remembered);
    if (remembered) ui->editPath->setText(settings.value(QStringLiteral("path")).toString());
    settings.endGroup();
}

void CreatPro::onbtOkClick() {
    const QString name = ui->editName->toPlainText();
    const QString location = ui->editPath->toPlainText();
    if (name.isEmpty()) return warn(QStringLiteral("请填写项目名称"));
    if (location.isEmpty()) return warn(QStringLiteral("请选择项目位置"));
    const QString folder = location + QLatin1Char('/') + name;
    if (QFileInfo::exists(folder)) return warn(QStringLiteral("工程已存在"));
    if (!isUsableName(name) || !QDir().mkpath(folder)) return warn(QStringLiteral("无法创建文件夹"));
    const QString projectFile = folder + QLatin1Char('/') + name + QLatin1String(".gmp");
    if (QFileInfo(projectFile).isFile()) return warn(QStringLiteral("工程已存在"));
    if (!createEmptyFile(folder + QLatin1String("/main.js"))) return warn(QStringLiteral("无法创建工程"));
    if (!writeProjectFile(projectFile, name)) return warn(QStringLiteral("无法创建工程"));
    saveLocation(ui->checkBox->isChecked(), location);
    emit creatProData(name, location);
    close();
}

void CreatPro::onbtCancleClick() {
    close();
}

void CreatPro::onbtXzljClick() {
    const QString folder =
        folderPicker() ? folderPicker()()
                       : QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
    ui->editPath->setText(folder);
}

void CreatPro::onCheckClick() {}

bool CreatPro::createProject(const QString& projectFolder) {
    if (projectFolder.isEmpty()) {
        qDebug() << " [错误] 传入的项目路径为空";
        return false;
    }
    const QString name = projectFolder.mid(projectFolder.lastIndexOf(QLatin1Char('/')) + 1);
    const QString location = QFileInfo(projectFolder).absolutePath();
    if (name.isEmpty() || location.isEmpty() || !projectfile::isPathComponent(name)) {
        qDebug() << " [错误] 无法解析目标路径结构，请确保路径格式正确！";
        return false;
    }
    if (QFileInfo::exists(projectFolder)) {
        qDebug() << " [警告] 目标工程文件夹已存在 ->" << projectFolder;
        return false;
    }
    if (!isUsableName(name) || !QDir().mkpath(projectFolder)) {
        qDebug() << " [错误] 无法在目标磁盘创建工程文件夹！";
        return false;
    }
    if (!createEmptyFile(projectFolder + QLatin1String("/main.js"))) {
        qDebug() << " [错误] 无法创建核心 main.js 文件！";
        return false;
    }
    if (!writeProjectFile(projectFolder + QLatin1Char('/') + name + QLatin1String(".gmp"), name)) {
        qDebug() << " [错误] 无法写入并生成 .gmp 工程配置文件！";
        return false;
    }
    saveLocation(true, location);
    emit creatProData(name, location);
    return true;
}
