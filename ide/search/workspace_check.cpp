#include "ide/search/workspace_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTextStream>

#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "ide/editor/syntax_check.h"

namespace {

QString readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

QStandardItem* readOnlyRow(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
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
    pool_.waitForDone();
}

QVector<ProblemRow> WorkspaceCheck::checkFolder(const QString& folderPath, const QJsonObject& node,
                                                const QHash<QString, QString>& openTexts) {
    return checkTree(ProjectBounds(folderPath), folderPath, node, openTexts);
}

QVector<ProblemRow> WorkspaceCheck::checkTree(const ProjectBounds& bounds, const QString& folderPath,
                                              const QJsonObject& node, const QHash<QString, QString>& openTexts) {
    QVector<ProblemRow> rows;
    if (!node.contains(QStringLiteral("n"))) return rows;
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        QString path = bounds.entry(folderPath, name);
        if (path.isEmpty()) continue;
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir()) rows += checkTree(bounds, path, folders.value(name).toObject(), openTexts);
            continue;
        }
        if (!QFileInfo(path).isFile()) continue;
        const auto open = openTexts.constFind(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString text = open != openTexts.constEnd() ? *open : readUtf8(path);
        if (text.isEmpty()) continue;
        const SyntaxError error = checkScriptSyntax(text);
        if (!error.found) continue;
        rows.append({path, diagnosticLine(error.line, problemMessage(error.message))});
    }
    return rows;
}

bool WorkspaceCheck::checkProject(const QString& proPath, const QString& proName,
                                  const QHash<QString, QString>& openTexts, QVector<ProblemRow>* rows,
                                  QJsonObject* proJson) {
    if (projectfile::readProjectFile(projectfile::projectFilePath(proPath, proName), *proJson) !=
        projectfile::ReadStatus::Ok)
        return false;
    *rows = checkFolder(projectfile::projectFolder(proPath, proName), proJson->value(QStringLiteral("file")).toObject(),
                        openTexts);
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

void WorkspaceCheck::start(const QString& proPath, const QString& proName, const QHash<QString, QString>& openTexts) {
    if (stopped_) return;
    const int generation = ++generation_;
    pool_.start([this, generation, proPath, proName, openTexts, hook = beforeReport_] {
        QVector<ProblemRow> rows;
        QJsonObject proJson;
        if (!checkProject(proPath, proName, openTexts, &rows, &proJson)) return;
        if (hook) hook();
        // Delivered on the GUI thread; the destructor waits for this task, so the object is still alive here, and
        // posted calls die with it.
        QMetaObject::invokeMethod(
            this,
            [this, generation, rows] {
                if (generation == generation_) emit finished(rows);
            },
            Qt::QueuedConnection);
    });
}
