#pragma once
// The block "game_debug" of the debug channel: the breakpoint text a running game reads.
#include <QByteArray>
#include <QObject>

class QSharedMemory;

class BreakpointBlock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The block, or null when there is none; it is not owned.
    void setMemory(QSharedMemory* block) { memory = block; }

public slots:
    // A text the block cannot hold is not cut into broken JSON: the runtime then sees none.
    void write(const QByteArray& text);
    // Empties the block when its lock can be had (a project closes).
    void clear();

signals:
    // A line for the output panel: the breakpoints could not be written.
    void problem(const QString& line);

private:
    QSharedMemory* memory = nullptr;
};
