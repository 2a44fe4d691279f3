#include "ide/search/workspace_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTextStream>
#include <QThread>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "ide/editor/syntax_check.h"

namespace {

// A script larger than the editor opens is not read: its diagnostic says so.
QString readUtf8(const QString& path, QString* diagnostic) {
    QByteArray bytes;
    qint64 size = 0;
    const boundedfile::Read read = boundedfile::read(path, bytes, &size);
    if (read == boundedfile::Read::TooLarge)
        *diagnostic = QStringLiteral("未检查：") + boundedfile::tooLargeText(path, size);
    if (read != boundedfile::Read::Ok) return QString();
    QTextStream stream(bytes);
    stream.setCodec("UTF-8");
    return stream.readAll().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QStandardItem* readOnlyRow(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// The checking thread gives way to the window's. It keeps the window's nice value: it starts each compile's process,
// which runs below the window, and a slowed thread would hold the process's memory map (which the window's thread
// needs) for as long as that start takes.
void belowTheWindow() {
    QThread::currentThread()->setPriority(QThread::LowPriority);
}

QString openTextKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

WorkspaceCheck::WorkspaceCheck(QObject* parent) : QObject(parent) {
    qRegisterMetaType<QVector<ProblemRow>>("QVector<ProblemRow>");
    pool_.setMaxThreadCount(1);
    // The main window that owns the check lives until the process ends: the end of the event loop is the last
    // point where the worker can be joined before exit() takes the application's objects down.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WorkspaceCheck::stop);
}

WorkspaceCheck::~WorkspaceCheck() {
    stop();
}

void WorkspaceCheck::stop() {
    stopped_ = true;
    pool_.clear();
    cancel();
    pool_.waitForDone();
}

void WorkspaceCheck::cancel() {
    if (stop_) stop_->store(true);
}

void WorkspaceCheck::listScripts(const ProjectBounds& bounds, const QString& folderPath, const QJsonObject& node,
                                 QStringList& paths) {
    if (!node.contains(QStringLiteral("n"))) return;
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        QString path = bounds.entry(folderPath, name);
        if (path.isEmpty()) continue;
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir()) listScripts(bounds, path, folders.value(name).toObject(), paths);
            continue;
        }
        if (QFileInfo(path).isFile()) paths << path;
    }
}

bool WorkspaceCheck::run(const projectfile::Location& project, const QHash<QString, QString>& openTexts,
                         const std::atomic<bool>& stop, QVector<ProblemRow>* rows, int* compiled) {
    QJsonObject proJson;
    if (projectfile::readProjectFile(project.projectFile(), proJson) != projectfile::ReadStatus::Ok) return false;
    const QString folder = project.folder();
    QStringList paths;
    listScripts(ProjectBounds(folder), folder, proJson.value(QStringLiteral("file")).toObject(), paths);
    QHash<QString, ScriptResult> results;
    bool stopped = false;
    for (const QString& path : paths) {
        if (stop) {
            stopped = true;
            break;
        }
        const auto known = results_.constFind(path);
        const bool wasKnown = known != results_.constEnd();
        const auto open = openTexts.constFind(openTextKey(path));
        ScriptResult result;
        QString text;
        if (open != openTexts.constEnd()) {
            result.fromTab = true;
            result.tabText = *open;
            if (wasKnown && known->fromTab && known->tabText == *open)
                result = *known;
            else
                text = *open;
        } else {
            // The stamp is taken before the text: a change in between makes the next check read the file again.
            const QFileInfo info(path);
            result.size = info.size();
            result.modified = info.lastModified().toMSecsSinceEpoch();
            result.changed = info.metadataChangeTime().toMSecsSinceEpoch();
            if (wasKnown && !known->fromTab && known->size == result.size && known->modified == result.modified &&
                known->changed == result.changed)
                result = *known;
            else
                text = readUtf8(path, &result.diagnostic);
        }
        if (!text.isEmpty()) {
            SyntaxError error;
            if (!checkScriptSyntax(text, stop, &error)) {
                stopped = true;
                break;
            }
            ++*compiled;
            if (error.found) result.diagnostic = diagnosticLine(error.line, problemMessage(error.message));
        }
        results.insert(path, result);
        if (!result.diagnostic.isEmpty()) rows->append({path, result.diagnostic});
    }
    if (stopped) {
        // What was finished stays good for its text.
        for (auto it = results.constBegin(); it != results.constEnd(); ++it) results_.insert(it.key(), it.value());
        return false;
    }
    results_.swap(results);  // scripts no longer in the project are forgotten
    return true;
}

QStandardItemModel* WorkspaceCheck::buildModel(const QVector<ProblemRow>& rows) {
    auto* model = new QStandardItemModel();
    QStandardItem* root = model->invisibleRootItem();
    for (const ProblemRow& row : rows) {
        QStandardItem* fileRow = readOnlyRow(row.filePath);
        fileRow->appendRow(readOnlyRow(row.diagnostic));
        root->appendRow(fileRow);
    }
    root->appendRow(
        readOnlyRow(rows.isEmpty() ? QStringLiteral("未在工作区检测到问题")
                                   : QStringLiteral("共有") + QString::number(rows.size()) + QStringLiteral("处错误")));
    return model;
}

void WorkspaceCheck::start(const projectfile::Location& project, const QHash<QString, QString>& openTexts) {
    if (stopped_) return;
    cancel();  // superseded: its texts are out of date
    stop_ = std::make_shared<std::atomic<bool>>(false);
    const int generation = ++generation_;
    pool_.start([this, generation, stop = stop_, project, openTexts, hook = beforeReport_] {
        if (*stop) return;
        belowTheWindow();
        QVector<ProblemRow> rows;
        int compiled = 0;
        if (!run(project, openTexts, *stop, &rows, &compiled)) return;
        if (hook) hook();
        // Delivered on the GUI thread; the destructor waits for this task, so the object is still alive here, and
        // posted calls die with it.
        QMetaObject::invokeMethod(
            this,
            [this, generation, stop, rows, compiled] {
                if (generation != generation_ || *stop) return;
                compiledScripts_ = compiled;
                emit finished(rows);
            },
            Qt::QueuedConnection);
    });
}
