// The keystore job of the export worker: creates the signing keystore with the JDK's keytool.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "ide/export/Daochugongcheng.h"
#include "ide/export/android_job.h"
#include "ide/export/android_process.h"

namespace {

const QString kSeparator = QStringLiteral("--------------------------------------------------");
// keytool reads the passwords from these variables; they never appear on its command line.
const char* const kStorePassVar = "TRENVIO_KEYTOOL_STOREPASS";
const char* const kKeyPassVar = "TRENVIO_KEYTOOL_KEYPASS";

}  // namespace

// A distinguished-name value with the characters that have a meaning in a name escaped.
QString escapeDistinguishedNameValue(const QString& value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool edgeBlank = c == QLatin1Char(' ') && (i == 0 || i == value.size() - 1);
        if (QStringLiteral(",+\"\\<>;=#").contains(c) || edgeBlank) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString keepKeystoreBackup(const QString& path) {
    QString backup = path + QStringLiteral(".bak");
    // QFileInfo::exists is false for a dangling link, which still takes the name.
    auto taken = [](const QString& name) { return QFileInfo(name).exists() || QFileInfo(name).isSymLink(); };
    // Tries key.jks.bak, then key.jks.bak.1, key.jks.bak.2 and so on until a name is free; an
    // empty result means the rename failed and the old file is still in place.
    for (int n = 1; taken(backup); ++n) backup = path + QStringLiteral(".bak.%1").arg(n);
    // rename() refuses an existing destination, so a backup made meanwhile is never replaced.
    return QFile::rename(path, backup) ? backup : QString();
}

void Daochugongcheng::runAndroidKey() {
    // busy stays set until an exit clears it. Every path out of this method clears it and emits
    // runend exactly once: false through fail, true on success.
    busy = true;
    emit sendMsg(QStringLiteral("keytool：开始准备生成 Android 签名证书..."));
    auto fail = [this] {
        busy = false;
        emit runend(false);
    };
    const QString target = keystoreTarget;
    // Checked before anything on disk changes. One password, at least six characters long, serves
    // both the store and the key.
    if (target.isEmpty() || keyAlias.isEmpty() || keyPassword.size() < 6) {
        emit sendMsg(QStringLiteral(" [错误] 证书生成失败！参数不足或密码长度小于6位。"));
        return fail();
    }
    // keytool writes the file but never creates its folder: a new folder would fail only after the key was made.
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        emit sendMsg(QStringLiteral(" [错误] 无法创建证书所在的目录：") + QDir::toNativeSeparators(folder));
        return fail();
    }
    // An existing keystore is moved aside before keytool runs, so the new one takes its path and
    // the old one survives. When no backup can be made, nothing is generated.
    if (QFileInfo(target).isFile()) {
        const QString backup = keepKeystoreBackup(target);
        if (backup.isEmpty()) {
            emit sendMsg(QStringLiteral(" [错误] 无法保留已存在的旧证书文件（改名失败），未生成新证书。"));
            return fail();
        }
        emit sendMsg(QStringLiteral(" [提示] 检测到目标路径已存在同名证书文件，已将旧文件改名保留为：") + backup);
    }
    emit sendMsg(kSeparator);
    emit sendMsg(QStringLiteral("-> [Plarnix引擎] 开始构建 Android 签名证书..."));
    emit sendMsg(QStringLiteral("-> 目标路径: ") + target);
    emit sendMsg(QStringLiteral("-> 密钥别名: ") + keyAlias);
    emit sendMsg(kSeparator);

    const QString apps = appsFolder();
    QString tool = apps + QStringLiteral("/CreateAndroid/jdk/bin/keytool");
    // Without the bundled JDK the bare name is started, so the tool is looked up on the system's
    // search path.
    if (!QFileInfo(tool).isFile()) {
        emit sendMsg(QStringLiteral(" [提示] 未在内置环境找到本地 JDK，尝试通过系统环境变量调用 keytool..."));
        tool = QStringLiteral("keytool");
    }
    // The app name is escaped so that a comma or plus in it cannot add another attribute to the
    // subject; the other attributes are fixed.
    const QString subject =
        QStringLiteral("CN=%1, OU=Zorvan, O=Zorvan, L=BJ, S=BJ, C=CN").arg(escapeDistinguishedNameValue(appName));
    const QStringList arguments{QStringLiteral("-genkeypair"),    QStringLiteral("-v"),
                                QStringLiteral("-keystore"),      QDir::toNativeSeparators(target),
                                QStringLiteral("-alias"),         keyAlias,
                                QStringLiteral("-keyalg"),        QStringLiteral("RSA"),
                                QStringLiteral("-keysize"),       QStringLiteral("2048"),
                                QStringLiteral("-validity"),      QStringLiteral("10000"),
                                QStringLiteral("-storepass:env"), QString::fromLatin1(kStorePassVar),
                                QStringLiteral("-keypass:env"),   QString::fromLatin1(kKeyPassVar),
                                QStringLiteral("-dname"),         subject};

    AndroidToolProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // The variable names follow -storepass:env and -keypass:env in the arguments, so keytool reads
    // both passwords from its environment.
    env.insert(QString::fromLatin1(kStorePassVar), keyPassword);
    env.insert(QString::fromLatin1(kKeyPassVar), keyPassword);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With standard input on the null device, any prompt keytool makes reads end of input at once
    // instead of waiting out the poll limit.
    process.setStandardInputFile(QProcess::nullDevice());
    const QString password = keyPassword;
    connect(
        &process, &QProcess::readyReadStandardOutput, this,
        [this, &process, password] {
            const QString text = toolOutputText(process.readAllStandardOutput(), password, true);
            qDebug().noquote() << text;
            if (!text.trimmed().isEmpty()) emit sendMsg(text);
        },
        Qt::DirectConnection);
    process.start(tool, arguments);
    if (!process.waitForStarted(3000)) {
        emit sendMsg(QStringLiteral(" [致命错误]: 无法拉起底层的 keytool 生成工具，请检查安全软件是否拦截！"));
        return fail();
    }
    bool finished = false;
    // Waits about keytoolPolls times 100 ms in all, for example 30 seconds for 300 polls. The
    // state check lets a tool that has already ended leave without another wait.
    for (int poll = 0; poll < keytoolPolls; ++poll) {
        if (process.state() == QProcess::NotRunning || process.waitForFinished(100)) {
            finished = true;
            break;
        }
    }
    // The tool may end between the last wait and this check, which still counts as finished.
    if (!finished && process.state() == QProcess::NotRunning) finished = true;
    if (!finished) emit sendMsg(QStringLiteral(" [错误] 进程执行超时，强行拦截终止。"));

    const bool exitedCleanly = finished && process.exitStatus() == QProcess::NormalExit;
    // Success needs a normal exit, code 0 and the keystore file at the target; a zero exit that
    // wrote nothing still fails.
    if (exitedCleanly && process.exitCode() == 0 && QFileInfo(target).isFile()) {
        emit sendMsg(kSeparator);
        emit sendMsg(QStringLiteral(" Android 签名证书 (.jks) 已经成功全新自动创建！"));
        emit sendMsg(QStringLiteral(" 位置 -> ") + QDir::toNativeSeparators(target));
        emit sendMsg(kSeparator);
        busy = false;
        emit runend(true);
        return;
    }
    // Only a tool still running after the limit is ended, through killGroup, before the failure
    // block is written.
    if (!finished) process.killGroup();
    const QString frame = QStringLiteral(" ") + kSeparator;
    emit sendMsg(frame);
    emit sendMsg(QStringLiteral(" 签名证书生成遭遇失败！"));
    // The reason given is the first that holds: timeout, then a crash or non-zero code, then a
    // clean exit that left no file.
    if (!finished)
        emit sendMsg(QStringLiteral(" 原因分析：keytool 超时未结束，已终止。"));
    else if (!exitedCleanly || process.exitCode() != 0)
        emit sendMsg(QStringLiteral(" 原因分析：底层生成进程异常中断。退出错误码: %1").arg(process.exitCode()));
    else
        emit sendMsg(QStringLiteral(" 原因分析：底层 keytool 无法在指定盘符中写入任何数据（检查写权限）。"));
    emit sendMsg(frame);
    fail();
}
