#include "ide/export/AndroidExportDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>

#include "ide/export/android_job.h"
#include "ide/export/android_process.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"

namespace {

const char* const kStorePassVar = "TRENVIO_KEYTOOL_STOREPASS";

const char* const kStyle = R"(
QWidget { background-color: rgb(42, 43, 44); color: #cccccc; font-family: 'Segoe UI', 'Microsoft YaHei'; font-size: 9pt; }
QLabel { color: #d4d4d4; background: transparent; }
QRadioButton { color: #d4d4d4; background: transparent; spacing: 6px; }
QRadioButton::indicator { width: 14px; height: 14px; border-radius: 7px; border: 1px solid rgb(100, 100, 100);
  background-color: rgb(60, 60, 60); }
QRadioButton::indicator:hover { border: 1px solid rgb(0, 122, 204); }
QRadioButton::indicator:checked { background-color: rgb(0, 122, 204); border: 1px solid rgb(0, 122, 204); }
QLineEdit, QSpinBox { background-color: rgb(60, 60, 60); border: 1px solid rgb(60, 60, 60); border-radius: 4px;
  color: #ffffff; padding-left: 6px; }
QLineEdit:focus, QSpinBox:focus { border: 1px solid rgb(0, 122, 204); }
QSpinBox::up-button, QSpinBox::down-button { background: transparent; border: none; }
QPushButton { background-color: rgb(60, 60, 60); border: none; border-radius: 4px; color: #ffffff; }
QPushButton:hover { background-color: rgb(80, 80, 80); }
QPushButton:pressed { background-color: rgb(50, 50, 50); }
QPushButton[text="开始导出"] { background-color: rgb(0, 122, 204); font-weight: bold; }
QPushButton[text="开始导出"]:hover { background-color: rgb(20, 142, 224); }
QPushButton[text="开始导出"]:pressed { background-color: rgb(0, 90, 158); }
)";

bool matchesWhole(const QString& pattern, const QString& text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

}  // namespace

AndroidExportDialog::AndroidExportDialog(QWidget* parent) : QMainWindow(parent) {
    initUi();
}

AndroidExportDialog::~AndroidExportDialog() = default;

void AndroidExportDialog::centre() {
    QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    if (parentWidget() && parentWidget()->screen()) screen = parentWidget()->screen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
}

void AndroidExportDialog::initUi() {
    // A window of its own: without Qt::Window a parented form would be drawn inside the main window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(400, 460);
    centre();
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto label = [central](const QString& text, int x, int y, int w = 80) {
        auto* l = new QLabel(text, central);
        l->setGeometry(x, y, w, 30);
        return l;
    };
    auto edit = [central](int x, int y, int w, const QString& placeholder = QString()) {
        auto* e = new QLineEdit(central);
        e->setGeometry(x, y, w, 30);
        e->setPlaceholderText(placeholder);
        return e;
    };
    auto button = [central](const QString& text, int x, int y, int w, int h = 30) {
        auto* b = new QPushButton(text, central);
        b->setGeometry(x, y, w, h);
        return b;
    };
    appNameLabel = label(QStringLiteral("应用名称:"), 20, 20);
    appNameEdit = edit(110, 20, 270);
    orientationLabel = label(QStringLiteral("游戏方向:"), 20, 60);
    portraitRadio = new QRadioButton(QStringLiteral("竖屏游戏"), central);
    portraitRadio->setGeometry(110, 60, 130, 30);
    portraitRadio->setChecked(true);
    landscapeRadio = new QRadioButton(QStringLiteral("横屏游戏"), central);
    landscapeRadio->setGeometry(250, 60, 130, 30);
    orientationGroup = new QButtonGroup(central);
    orientationGroup->addButton(portraitRadio, 0);
    orientationGroup->addButton(landscapeRadio, 1);
    packageLabel = label(QStringLiteral("应用包名:"), 20, 100);
    packageEdit = edit(110, 100, 270);
    versionNameLabel = label(QStringLiteral("版本名称:"), 20, 140);
    versionNameEdit = edit(110, 140, 100);
    versionCodeLabel = label(QStringLiteral("版本号:"), 230, 140, 50);
    versionCodeSpin = new QSpinBox(central);
    versionCodeSpin->setGeometry(290, 140, 90, 30);
    iconLabel = label(QStringLiteral("游戏图标:"), 20, 190);
    iconEdit = edit(110, 190, 180, QStringLiteral("请选择 512x512 高清图标"));
    iconButton = button(QStringLiteral("选择..."), 300, 190, 80);
    splashLabel = label(QStringLiteral("启动页图:"), 20, 230);
    splashEdit = edit(110, 230, 180, QStringLiteral("请选择启动页居中大图"));
    splashButton = button(QStringLiteral("选择..."), 300, 230, 80);
    keystoreLabel = label(QStringLiteral("签名文件:"), 20, 270);
    keystoreEdit = edit(110, 270, 180, QStringLiteral("请选择或一键生成"));
    keystoreButton = button(QStringLiteral("浏览..."), 300, 270, 80);
    aliasLabel = label(QStringLiteral("密钥别名:"), 20, 310);
    aliasEdit = edit(110, 310, 120);
    createKeystoreButton = button(QStringLiteral("一键生成新证书"), 240, 310, 140);
    passwordLabel = label(QStringLiteral("证书密码:"), 20, 350);
    passwordEdit = edit(110, 350, 270);
    passwordEdit->setEchoMode(QLineEdit::Password);
    exportButton = button(QStringLiteral("开始导出"), 20, 410, 170, 35);
    cancelButton = button(QStringLiteral("取消"), 210, 410, 170, 35);

    connect(iconButton, &QPushButton::clicked, this, &AndroidExportDialog::onBtnBrowseIconClicked);
    connect(splashButton, &QPushButton::clicked, this, &AndroidExportDialog::onBtnBrowseSplashClicked);
    connect(keystoreButton, &QPushButton::clicked, this, &AndroidExportDialog::onBtnBrowseKeystoreClicked);
    connect(createKeystoreButton, &QPushButton::clicked, this, &AndroidExportDialog::onBtnCreateKeystoreClicked);
    connect(exportButton, &QPushButton::clicked, this, &AndroidExportDialog::btOnClick);
    connect(cancelButton, &QPushButton::clicked, this, &AndroidExportDialog::btCancleClick);
    central->setStyleSheet(QString::fromUtf8(kStyle));
    setStyleSheet(QStringLiteral("AndroidExportDialog { border: 1px solid rgb(0, 122, 204); }"));
}

QString AndroidExportDialog::packageStem(const QString& projectName) {
    QString stem = projectName.toLower();
    stem.remove(QRegularExpression(QStringLiteral("[^a-z0-9_]")));
    if (stem.isEmpty()) return QStringLiteral("mygame");
    if (stem.at(0).isDigit() || stem.at(0) == QLatin1Char('_')) stem.prepend(QStringLiteral("pkg"));
    return stem;
}

void AndroidExportDialog::setDefaults(const QString& projectName, bool release) {
    releaseMode = release;
    appNameEdit->setText(projectName);
    packageEdit->setText(QStringLiteral("com.mycompany.%1").arg(packageStem(projectName)));
    versionNameEdit->setText(QStringLiteral("1.0.0"));
    versionCodeSpin->setValue(1);
    versionCodeSpin->setRange(1, 999999);
    aliasEdit->setText(QStringLiteral("release_key"));
    const QString apps = appfolder::path();
    iconEdit->setText(QDir::toNativeSeparators(apps + "/resource/img/icon.png"));
    splashEdit->setText(QDir::toNativeSeparators(apps + "/resource/img/splash.png"));
    const QList<QWidget*> releaseRows{packageLabel,     packageEdit,          versionNameLabel, versionNameEdit,
                                      versionCodeLabel, versionCodeSpin,      iconLabel,        iconEdit,
                                      iconButton,       splashLabel,          splashEdit,       splashButton,
                                      keystoreLabel,    keystoreEdit,         keystoreButton,   aliasLabel,
                                      aliasEdit,        createKeystoreButton, passwordLabel,    passwordEdit};
    for (QWidget* widget : releaseRows) widget->setVisible(release);
    const int buttonsY = release ? 410 : 110;
    exportButton->setGeometry(20, buttonsY, 170, 35);
    cancelButton->setGeometry(210, buttonsY, 170, 35);
    resize(400, release ? 460 : 160);
    centre();
}

void AndroidExportDialog::btOnClick() {
    const QString title = QStringLiteral("提示");
    const QString name = appNameEdit->text().trimmed();
    const QString package = packageEdit->text().trimmed();
    if (name.isEmpty()) return dialogs::information(this, title, QStringLiteral("应用名称不能为空！"));
    if (!matchesWhole(QStringLiteral("[a-zA-Z0-9_\\x{4e00}-\\x{9fa5}\\s\\-]+"), name))
        return dialogs::information(
            this, title, QStringLiteral("应用名称包含非法字符！\n只允许中英文、数字、下划线、空格、短横线。"));
    if (releaseMode) {
        if (package.isEmpty()) return dialogs::information(this, title, QStringLiteral("应用包名不能为空！"));
        if (!matchesWhole(QStringLiteral("[a-zA-Z][a-zA-Z0-9_]*(\\.[a-zA-Z][a-zA-Z0-9_]*)+"), package))
            return dialogs::information(
                this, title,
                QStringLiteral("应用包名格式不合法（未通过 Cordova 验证）！\n\n1. 必须由点('.')分隔为多段（如 "
                               "com.mycompany.myapp）。\n2. 根据 Cordova 规定，每段的开头【必须是英文字母】，不能是数"
                               "字或下划线。\n3. 其余部分只能包含字母、数字和下划线。"));
        if (iconEdit->text().isEmpty() || !QFileInfo(iconEdit->text()).isFile())
            emit sendMsg(QStringLiteral("apk：没有发现游戏图标文件（.png格式），使用默认图"));
        if (splashEdit->text().isEmpty() || !QFileInfo(splashEdit->text()).isFile())
            emit sendMsg(QStringLiteral("apk：没有发现启动页大图文件（.png格式），使用默认图"));
        if (keystoreEdit->text().isEmpty() || passwordEdit->text().size() < 6)
            return dialogs::information(this, title, QStringLiteral("请配置文件有效的签名文件并输入正确的密码！"));
    }
    close();
    AndroidReleaseConfig config;
    config.appName = name;
    config.orientation = orientationGroup->checkedId() == 0 ? QStringLiteral("portrait") : QStringLiteral("landscape");
    if (releaseMode) {
        config.packageName = package;
        config.versionName = versionNameEdit->text().trimmed();
        config.versionCode = versionCodeSpin->value();
        config.iconPath = iconEdit->text();
        config.splashPath = splashEdit->text();
        config.keystorePath = keystoreEdit->text();
        config.keyAlias = aliasEdit->text().trimmed();
        config.keyPassword = passwordEdit->text();
    } else {
        config.packageName = QStringLiteral("com.example.myapp");
        config.versionName = QStringLiteral("1.0.0");
        config.versionCode = 1;
    }
    emit btClick(true, exportDirectory, config);
}

void AndroidExportDialog::btCancleClick() {
    close();
    emit btClick(false, QString(), AndroidReleaseConfig());
}

void AndroidExportDialog::onBtnBrowseIconClicked() {
    const QString path = dialogs::getOpenFileName(this, QStringLiteral("选择应用高清图标"), QDir::homePath(),
                                                  QStringLiteral("Image Files (*.png *.jpg *.jpeg)"));
    if (!path.isEmpty()) iconEdit->setText(QDir::toNativeSeparators(path));
}

void AndroidExportDialog::onBtnBrowseSplashClicked() {
    const QString path = dialogs::getOpenFileName(this, QStringLiteral("选择启动页居中大图"), QDir::homePath(),
                                                  QStringLiteral("Image Files (*.png *.jpg *.jpeg)"));
    if (!path.isEmpty()) splashEdit->setText(QDir::toNativeSeparators(path));
}

void AndroidExportDialog::onBtnBrowseKeystoreClicked() {
    const QString path = dialogs::getOpenFileName(this, QStringLiteral("选择已有签名文件"), QDir::homePath(),
                                                  QStringLiteral("Keystore Files (*.jks *.keystore)"));
    if (!path.isEmpty()) keystoreEdit->setText(path);
}

void AndroidExportDialog::onBtnCreateKeystoreClicked() {
    const QString path =
        dialogs::getSaveFileName(this, QStringLiteral("新建签名文件保存位置"), QStringLiteral("KeyStore File (*.jks)"));
    if (path.isEmpty()) return;
    const QString alias = aliasEdit->text().trimmed();
    const QString password = passwordEdit->text();
    if (alias.isEmpty() || password.size() < 6)
        return dialogs::information(this, QStringLiteral("警告"),
                                    QStringLiteral("请先输入合法的别名与至少6位的密码，用于创建证书！"));
    QString tool = appfolder::path() + "/CreateAndroid/jdk/bin/keytool";
    if (!QFileInfo(tool).isFile()) tool = QStringLiteral("keytool");  // the system's JDK
    // An existing keystore may still sign published apps: it is moved to a backup of its own.
    if (QFileInfo(path).isFile() && keepKeystoreBackup(path).isEmpty())
        return dialogs::critical(this, QStringLiteral("错误"), QStringLiteral("无法保留已存在的签名文件：") + path);
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStorePassVar), password);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process->setProcessEnvironment(env);
    setEnabled(false);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &AndroidExportDialog::handleKeytoolFinished);
    process->setProperty("savePath", path);
    const QString subject = QStringLiteral("CN=%1, OU=CraftUnit, O=IZorvan, L=SZ, ST=GD, C=CN")
                                .arg(escapeDistinguishedNameValue(appNameEdit->text()));
    process->start(
        tool, {QStringLiteral("-genkeypair"), QStringLiteral("-v"), QStringLiteral("-keystore"),
               QDir::toNativeSeparators(path), QStringLiteral("-alias"), alias, QStringLiteral("-keyalg"),
               QStringLiteral("RSA"), QStringLiteral("-keysize"), QStringLiteral("2048"), QStringLiteral("-validity"),
               QStringLiteral("10000"), QStringLiteral("-storepass:env"), QString::fromLatin1(kStorePassVar),
               QStringLiteral("-keypass:env"), QString::fromLatin1(kStorePassVar), QStringLiteral("-dname"), subject});
    if (!process->waitForStarted(2000)) {
        setEnabled(true);
        dialogs::critical(this, QStringLiteral("错误"), QStringLiteral("无法启动 keytool，进程拉起失败！"));
        process->deleteLater();
        return;
    }
    process->write("\n");
    process->closeWriteChannel();
}

void AndroidExportDialog::handleKeytoolFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    setEnabled(true);
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process) return;
    const QString path = process->property("savePath").toString();
    if (exitCode == 0 && exitStatus == QProcess::NormalExit && QFileInfo(path).isFile()) {
        dialogs::information(this, QStringLiteral("成功"), QStringLiteral("正式签名证书 (.jks) 自动生成并应用成功！"));
        keystoreEdit->setText(path);
    } else {
        QString reason = toolOutputText(process->readAllStandardError(), QString());
        if (reason.isEmpty()) reason = toolOutputText(process->readAllStandardOutput(), QString());
        dialogs::critical(this, QStringLiteral("错误"), QStringLiteral("证书生成失败，原因：\n") + reason);
    }
    process->deleteLater();
}

void AndroidExportDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    dragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void AndroidExportDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !(event->buttons() & Qt::LeftButton)) return;
    move(event->globalPos() - dragOffset);
    event->accept();
}

void AndroidExportDialog::mouseReleaseEvent(QMouseEvent* event) {
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}
