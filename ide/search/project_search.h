#pragma once
#include <QJsonObject>
#include <QString>
#include <functional>

#include "formats/project/project_file.h"

class ProjectRoot;
class QStandardItem;
class QStandardItemModel;

// Find and replace over every file that the project file lists.
namespace project_search {

// "%1 %2 %3": "<line>:" left-aligned in 8 columns, the part of the line before this occurrence, the rest of the line
// with the occurrence wrapped in "&c(&c" and "c&)c&", trimmed.
QString hitRowText(int line, const QString& passed, const QString& marked);

// Appends a file row (its path) per listed file containing text, with a hit row per occurrence, under parent; the
// rows of sub-folders go under the same parent. Returns the number of occurrences. An empty text finds nothing.
// folderPath is the project folder: entries that are no single name or resolve outside it are skipped. A file larger
// than the editor opens is not read: notice gets a line naming it.
int findInFolder(const QString& folderPath, const QJsonObject& node, QStandardItem* parent, const QString& text,
                 const std::function<void(const QString&)>& notice = {});

// Reads the project's file into *proJson and lists the hits of text, then the summary row
// "共搜索到<n>处". Null when the project file cannot be read (or the text is empty).
QStandardItemModel* searchProject(const projectfile::Location& project, const QString& text, QJsonObject* proJson,
                                  const std::function<void(const QString&)>& notice = {});

// Replaces every occurrence of text by replacement in each listed file that holds it, writing atomically. A file that
// cannot be written stops its folder: reportFailure runs once for that folder and the enclosing folders go on.
// folderPath is the project folder: nothing outside it is read or written. A GBK file is read as such and written as
// UTF-8, a file that is neither UTF-8 nor GBK is left as it is, and so is a file larger than the editor opens; notice
// gets a line for each. Files are written through root, the project folder as opened with the project (opened here
// once when none is given).
void replaceInFolder(const QString& folderPath, const QJsonObject& node, const QString& text,
                     const QString& replacement, const std::function<void()>& reportFailure,
                     const std::function<void(const QString&)>& notice = {}, const ProjectRoot* root = nullptr);

// The tab path (project name, "/", path inside the project) of an absolute file path: only a leading proPath and
// "/" are removed.
QString tabPathFor(const QString& proPath, const QString& filePath);

}  // namespace project_search
