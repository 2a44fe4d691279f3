#pragma once
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// Scene names and the classes they declare. A scene called name is the file scene/<name>.scene, compiled into the
// class <Name>UI; its own script declares <Name> extending it. All scripts of a game share one global scope, so none
// of these classes may take a name the game's scripts already find defined or declare.
namespace projectfile {

// The class of a scene's own script: the scene name with its first character in upper case ("default" -> "Default");
// the compiled class adds "UI".
QString sceneClassName(const QString& name);

// The two classes a scene called name declares: sceneClassName(name) and that plus "UI".
QStringList sceneClasses(const QString& name);

// The class of a scene called name that would take a name a game script finds defined in its global scope, the
// language's or the engine's (scriptglobals::kNames), or empty when neither does.
QString sceneNameClash(const QString& name);

// Why such a clash is refused: "类 Game 与引擎定义的 Game 同名", "类 Map 与 JavaScript 定义的 Map 同名".
QString sceneNameClashText(const QString& clash);

// True when name can name a scene: the scene file is name + ".scene" and sceneClassName(name) becomes a class name in
// the scripts, so that must be an identifier that is no reserved word, and there must be no sceneNameClash. Nothing
// else is ever written into code or accepted by the new-scene command.
bool isSceneName(const QString& name);

// A class that two scenes would both declare ("level" and "Level" both declare Level and LevelUI).
struct SceneClassClash {
    QString entry;      // the scene file name already declaring it, "level.scene"; empty when there is none
    QString className;  // the class both declare
};
// The first of entries (scene file names) that declares a class the scene called name declares too.
SceneClassClash sceneClassClash(const QStringList& entries, const QString& name);

// The scene files the scene object lists, in order ("scene"/"name"; anything that is no string is left out).
QStringList sceneEntries(const QJsonObject& scene);

// The own script of a listed scene, relative to the project folder: its member of the scene object's "path" when that
// is a text that is not empty, else name + ".js" in the project folder itself, where the new-scene command puts it
// from the project item.
QString sceneScript(const QJsonObject& scene, const QString& entry);

// The listed scenes whose own script is the file at relative (a path inside the project folder), or lies below the
// folder at relative.
QStringList scenesOfScript(const QJsonObject& scene, const QString& relative);

// The scene object without entry, out of both "name" and "path".
QJsonObject withoutScene(QJsonObject scene, const QString& entry);

}  // namespace projectfile
