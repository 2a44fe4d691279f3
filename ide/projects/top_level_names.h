#pragma once
// Names a game script declares at its top level, as the syntax check's parser (QuickJS) reads the script. All scripts
// of a game share one global scope, so a name declared there cannot be declared again by a scene's class.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// The names of `names` that `text`, compiled as a plain (non-module) script, declares at its top level: class,
// function, var, let and const in any form the language allows, wherever on a line they stand, and var inside
// top-level blocks. A declaration inside a function, a block (other than var) or a comment or string is none. The
// parser is asked whether each name could still be declared after the script, so its own rules decide. A name that is
// no identifier is never found; a script with a syntax error of its own declares nothing here. Thread-safe.
QStringList declaredAtTopLevel(const QString& text, const QStringList& names);

// For each of `names` that a script the file node lists declares at its top level, those scripts in the node's order,
// relative to the project folder. Entries that resolve outside the folder are not read, nor are scripts larger than
// the editor opens: skipped, when given, gets a text naming each.
QMap<QString, QStringList> scriptsDeclaring(const QString& folder, const QJsonObject& fileNode,
                                            const QStringList& names, QStringList* skipped = nullptr);
