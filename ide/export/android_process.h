#pragma once
// A child process of the Android jobs: it leads a process group of its own, so that a time-out or a stop ends exactly
// the processes the job started (the tool and whatever it spawned) and nothing else on the machine, and it runs under
// an owner-only umask.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class AndroidToolProcess : public QProcess {
    Q_OBJECT
public:
    explicit AndroidToolProcess(QObject* parent = nullptr) : QProcess(parent) {}
    ~AndroidToolProcess() override;

    // Ends the child's whole process group and waits (bounded) for the child.
    void killGroup();

protected:
    void setupChildProcess() override;
};

// The environment of the Android tools: inherited, with a UTF-8 locale and a fixed search path in front of the
// system's own folders.
QProcessEnvironment androidToolEnvironment(const QStringList& pathFront);

// `text` with every occurrence of `secret` masked; tool output never shows a password.
QString maskSecret(QString text, const QString& secret);

// A chunk of a tool's output as shown: cut at the first NUL, decoded (UTF-8, or the local 8-bit encoding), and
// with `secret` masked.
QString toolOutputText(QByteArray bytes, const QString& secret, bool local8Bit = false);
