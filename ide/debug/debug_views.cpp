/*
 * Builds and sizes the watch table from an array of JSON objects, and turns a debugger stop report
 * into calls on the window's actions, each call skipped when its action is unset.
 */
#include "ide/debug/debug_views.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QTableView>

QStandardItemModel* buildWatchModel(const QJsonArray& arr, QObject* parent) {
    auto* model = new QStandardItemModel(arr.size(), 2, parent);
    model->setHorizontalHeaderLabels(
        {QCoreApplication::translate("MainWindow", "名称"), QCoreApplication::translate("MainWindow", "值")});
    for (int i = 0; i < arr.size(); ++i) {
        const QJsonObject row = arr.at(i).toObject();
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            model->setData(model->index(i, 0), it.key(), Qt::EditRole);
            model->setData(model->index(i, 1), it.value().isString() ? it.value().toString() : QString(), Qt::EditRole);
        }
    }
    return model;
}

void fitWatchColumns(QTableView* table) {
    QHeaderView* header = table->horizontalHeader();
    if (header->count() < 2) return;
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    table->resizeColumnToContents(0);
    // The name column is capped at half the table's minimum width, so a minimum of 400 allows at
    // most 200, and the stretched value column gets the rest.
    if (table->columnWidth(0) > table->minimumWidth() / 2) table->setColumnWidth(0, table->minimumWidth() / 2);
}

void deBugRunNum(const QString& fileName, int n, const QString& str, const DebugViewActions& actions) {
    QString file = fileName;
    // ":" stops the game and is never opened as a file; with -1 it also hides the watch table, and
    // setDebugLine then gets an empty name.
    if (file == QLatin1String(":")) {
        if (actions.killGame) actions.killGame();
        file.clear();
        if (n == -1 && actions.hideWatchTable) actions.hideWatchTable();
    }
    if (!file.isEmpty() && actions.openFileTab) actions.openFileTab(file);
    if (actions.setDebugLine) actions.setDebugLine(file, n, str);
}
