#pragma once
// Names a game script declares at its top level, as the syntax check's parser (QuickJS) reads the script. All scripts
// of a game share one global scope, so a name declared there cannot be declared again by a scene's class.
#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// The names of `names` that `text`, compiled as a plain (non-module) script, declares at its top level: class,
// function, var, let and const in any form the language allows, wherever on a line they stand, and var inside
// top-level blocks. A declaration inside a function, a block (other than var) or a comment or string is none. The
// names are those the parser's own compile defines in the global scope, so its rules decide. Only the top-level
// statements in which one of the names stands are compiled (the whole script where they alone cannot tell), each
// once: later calls with the same text answer from memory. A name that cannot be declared with let is never found;
// such a statement with a syntax error declares nothing here. Thread-safe.
QStringList declaredAtTopLevel(const QString& text, const QStringList& names);

struct ScriptDeclarations {
    // For each of the names asked that a script declares at its top level, those scripts in the node's order.
    QMap<QString, QStringList> scripts;
    // Of those, the scripts that declare the name with let, const or class: the game's one program refuses such a
    // name when any other script declares it too.
    QMap<QString, QStringList> lexical;
    // Every script of the node that was read, in its order.
    QStringList read;
};
// Texts of a project's scripts read already, by path relative to the project folder ("lib/x.js"): true with the
// text as the game reads it (UTF-8, CR LF as LF, no byte-order mark), false for a script to be read from its file.
using KnownScripts = std::function<bool(const QString& relative, QByteArray& utf8)>;

// The declarations of `names` in the scripts the file node lists, which the game joins into one program. Paths are
// relative to the project folder; entries that resolve outside the folder are not read, nor are scripts larger than
// the editor opens: skipped, when given, gets a text naming each. A script that known has is taken from it, whatever
// its size, and not read.
ScriptDeclarations scriptsDeclaring(const QString& folder, const QJsonObject& fileNode, const QStringList& names,
                                    QStringList* skipped = nullptr, const KnownScripts& known = {});

// Reads and parses, on a worker thread, the scripts that the file node lists and that may declare one of names, so
// that the calls above answer for them from memory; then runs `then` on the thread of `context`, unless `context` is
// gone by then. Requests run one after the other.
void parseProjectScripts(const QString& folder, const QJsonObject& fileNode, const QStringList& names, QObject* context,
                         std::function<void()> then);

// How many script texts this process has parsed (some of their statements, or the whole) for the calls above: each
// part of a text once, whatever the names asked.
quint64 scriptParses();
// How many bytes of script text this process has compiled for the calls above.
quint64 scriptBytesParsed();
