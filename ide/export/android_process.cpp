/*
 * Implements the Android tool process and the helpers around its output. Before the tool runs, the
 * child makes itself the leader of a new process group and narrows its umask. killGroup can
 * therefore end the tool and all it spawned with one signal. The other functions build the tools'
 * environment and turn raw output into log text.
 */
#include "ide/export/android_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

AndroidToolProcess::~AndroidToolProcess() {
    if (state() != QProcess::NotRunning) killGroup();
}

void AndroidToolProcess::setupChildProcess() {
    ::setpgid(0, 0);
    // The tools write the signing passwords into files of their own (Cordova's signing properties): owner-only.
    ::umask(077);
}

void AndroidToolProcess::killGroup() {
    const qint64 pid = processId();
    // A negative pid signals the whole group that setupChildProcess created. When no child was
    // started, pid is 0 and only QProcess's own kill runs.
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    kill();
    waitForFinished(1000);
}

QProcessEnvironment androidToolEnvironment(const QStringList& pathFront) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QStringList path = pathFront;
    path << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return env;
}

QString maskSecret(QString text, const QString& secret) {
    if (!secret.isEmpty()) text.replace(secret, QStringLiteral("******"));
    return text;
}

QString toolOutputText(QByteArray bytes, const QString& secret, bool local8Bit) {
    // Output that reaches a NUL ends there, so binary noise after it is never decoded or shown.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    return maskSecret(local8Bit ? QString::fromLocal8Bit(bytes) : QString::fromUtf8(bytes), secret);
}
