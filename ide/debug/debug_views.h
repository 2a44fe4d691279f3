#pragma once
// The debugger views: the stop line in the editor and the watch table.
#include <QJsonArray>
#include <QString>
#include <functional>

class QObject;
class QStandardItemModel;
class QTableView;

// A watch table model: columns "名称" and "值", one row per element of arr; a row shows its object's key (the last in
// sorted order when there are several) and the value when it is a JSON string.
QStandardItemModel* buildWatchModel(const QJsonArray& arr, QObject* parent);

// Sizes the watch table's columns for its model: the names as wide as they need (up to half the table's least width),
// the values the rest, so short values show whole.
void fitWatchColumns(QTableView* table);

// What deBugRunNum does with the main window.
struct DebugViewActions {
    std::function<void()> killGame;
    std::function<void()> hideWatchTable;
    std::function<void(const QString&)> openFileTab;
    // Marks (fileName, n, str) in the current editor, if there is one.
    std::function<void(const QString&, int, const QString&)> setDebugLine;
};

// A stop report (fileName, n, str) or the end marker (":" with -1) or a clearing call ("" with -1).
void deBugRunNum(const QString& fileName, int n, const QString& str, const DebugViewActions& actions);
