/*
 * The project-creation window and its programmatic counterpart, which share one path: check the
 * name, make the project folder, create an empty main.js and a "<name>.gmp" project file from the
 * new folder's own descriptor, save the location in the working folder's settings, and emit
 * creatProData. The window warns through a handler set by setInformationHandler, or else a message
 * box, and takes its folder from a picker set by setFolderPicker, or else a dialog. createProject
 * logs to debug output instead of warning. Both replaceable functions live in function-local
 * statics shared by every CreatPro.
 */
#include "ide/projects/CreatPro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>
#include "formats/project/project_file.h"
#include "ide/platform/working_settings.h"
#include "ide/projects/creatpro_form.h"

namespace {

// Empty until setInformationHandler fills it; warn then falls back to a message box with no
// parent.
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
    // Code points below 0x20 and 0x7f are ASCII control characters, so a name holding a tab (0x09)
    // is refused.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// Makes the new file name in the folder open at folder and writes bytes into it; an entry already there (a file, a
// link) is never written, and a file whose write fails is removed again.
bool createIn(int folder, const QByteArray& name, const QByteArray& bytes) {
    // O_EXCL with O_NOFOLLOW fails on any existing entry, including a dangling link, so nothing
    // already there is written through; umask trims 0666.
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = true;
    // EINTR retries the write; a zero-byte write or any other error stops the loop as a failure.
    for (qint64 done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            written = false;
    }
    // A close failure counts as a failed write, and only the file this call made is unlinked.
    if (::close(fd) != 0) written = false;
    if (!written) ::unlinkat(folder, name.constData(), 0);
    return written;
}

enum class Made { Ok, Exists, FolderFailed, MainFailed, ProjectFileFailed };

// Makes the project folder name in location (made with its missing parents), then main.js and the project file in it,
// each exclusively and from the descriptor of the folder just made: nothing that comes to be there meanwhile, a link
// included, is written through.
Made makeProject(const QString& location, const QString& name) {
    // An existing location is used as it is; otherwise mkpath makes it together with its missing
    // parents.
    if (!QFileInfo(location).isDir() && !QDir().mkpath(location)) return Made::FolderFailed;
    const int parent = ::open(QFile::encodeName(location).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return Made::FolderFailed;
    const QByteArray folderName = QFile::encodeName(name);
    // mkdirat is the exclusive step: a folder or link that appeared after the caller's own
    // existence check still yields Exists here.
    if (::mkdirat(parent, folderName.constData(), 0777) != 0) {
        const bool exists = errno == EEXIST;
        ::close(parent);
        return exists ? Made::Exists : Made::FolderFailed;
    }
    // O_NOFOLLOW makes this fail if the new entry was replaced by a link after mkdirat.
    const int folder = ::openat(parent, folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parent);
    if (folder < 0) return Made::FolderFailed;
    Made made = Made::Ok;
    // A failure after mkdirat leaves the new folder in place, and main.js too when the project
    // file fails.
    if (!createIn(folder, "main.js", QByteArray()))
        made = Made::MainFailed;
    else if (!createIn(folder, QFile::encodeName(name + QLatin1String(".gmp")), projectfile::newProjectText(name)))
        made = Made::ProjectFileFailed;
    ::close(folder);
    return made;
}

void saveLocation(bool remember, const QString& location) {
    // The result is ignored: a settings file that cannot be written does not undo or stop the
    // project's creation.
    workingsettings::setValues({{QStringLiteral("pro/ischeck"), remember}, {QStringLiteral("pro/path"), location}});
}

}  // namespace

CreatPro::CreatPro(QWidget* parent) : QMainWindow(parent), ui(new Ui_CreatPro) {
    ui->setupUi(this);
    connect(ui->btOk, &QPushButton::clicked, this, &CreatPro::onbtOkClick);
    connect(ui->btCancle, &QPushButton::clicked, this, &CreatPro::onbtCancleClick);
    connect(ui->btxzlj, &QPushButton::clicked, this, &CreatPro::onbtXzljClick);
    connect(ui->checkBox, &QCheckBox::clicked, this, &CreatPro::onCheckClick);
    // Runs after setupUi, so the check box and path field exist when their remembered state is
    // applied.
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
    const bool remembered = workingsettings::value(QStringLiteral("pro/ischeck")).toBool();
    ui->checkBox->setChecked(remembered);
    if (remembered) ui->editPath->setText(workingsettings::value(QStringLiteral("pro/path")).toString());
}

void CreatPro::onbtOkClick() {
    const QString name = ui->editName->toPlainText();
    const QString location = ui->editPath->toPlainText();
    if (name.isEmpty()) return warn(QStringLiteral("请填写项目名称"));
    if (location.isEmpty()) return warn(QStringLiteral("请选择项目位置"));
    const QString folder = location + QLatin1Char('/') + name;
    // exists() follows links, so a dangling link there is caught only by isSymLink.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) return warn(QStringLiteral("工程已存在"));
    // An unusable name gets the same message as a failed folder.
    if (!isUsableName(name)) return warn(QStringLiteral("无法创建文件夹"));
    switch (makeProject(location, name)) {
        case Made::Ok:
            break;
        case Made::Exists:
            return warn(QStringLiteral("工程已存在"));
        case Made::FolderFailed:
            return warn(QStringLiteral("无法创建文件夹"));
        case Made::MainFailed:
        case Made::ProjectFileFailed:
            return warn(QStringLiteral("无法创建工程"));
    }
    // Runs only after every file was made, before the signal and the close.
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
    // A cancelled dialog returns an empty string, which clears the path field.
    ui->editPath->setText(folder);
}

void CreatPro::onCheckClick() {}

bool CreatPro::createProject(const QString& projectFolder) {
    if (projectFolder.isEmpty()) {
        qDebug() << " [错误] 传入的项目路径为空";
        return false;
    }
    // The name is the text after the last '/': "/home/u/games/demo" gives "demo" in
    // "/home/u/games"; a trailing '/' leaves the name empty, so creation is refused.
    const QString name = projectFolder.mid(projectFolder.lastIndexOf(QLatin1Char('/')) + 1);
    const QString location = QFileInfo(projectFolder).absolutePath();
    if (name.isEmpty() || location.isEmpty() || !projectfile::isPathComponent(name)) {
        qDebug() << " [错误] 无法解析目标路径结构，请确保路径格式正确！";
        return false;
    }
    if (!isUsableName(name)) {
        qDebug() << " [错误] 无法在目标磁盘创建工程文件夹！";
        return false;
    }
    switch (makeProject(location, name)) {
        case Made::Ok:
            break;
        case Made::Exists:
            qDebug() << " [警告] 目标工程文件夹已存在 ->" << projectFolder;
            return false;
        case Made::FolderFailed:
            qDebug() << " [错误] 无法在目标磁盘创建工程文件夹！";
            return false;
        case Made::MainFailed:
            qDebug() << " [错误] 无法创建核心 main.js 文件！";
            return false;
        case Made::ProjectFileFailed:
            qDebug() << " [错误] 无法写入并生成 .gmp 工程配置文件！";
            return false;
    }
    // The location is always remembered here, whatever the window's check box says.
    saveLocation(true, location);
    emit creatProData(name, location);
    return true;
}
