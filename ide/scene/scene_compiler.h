#pragma once
// Turns the scenes listed in a project file into script classes: <Name>.scene gives <Name>.js beside it, defining the
// class <Name>UI whose constructor builds the scene and its nodes.
#include <QDomElement>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "formats/project/project_file.h"

class SceneCompiler {
public:
    using Log = std::function<void(const QString&)>;

    // `logInfo` receives the output panel's lines.
    explicit SceneCompiler(Log logInfo = {});

    // Compiles every entry of proJson's "scene"/"name" list, in order, in the project folder of location. The
    // first entry that is refused (see refusal and declaredByScript), whose scene file or script is reached through a
    // link out of the project folder, or whose scene cannot be read or written ends the compile with an error line
    // and false; the scripts of the entries after it are left as they are.
    bool compileProject(const QJsonObject& proJson, const projectfile::Location& location);

    // Compiles one scene file into the script at scriptPath with the class className; false after reporting.
    bool compileScene(const QString& scenePath, const QString& scriptPath, const QString& className);

    // The script text of a parsed scene document.
    QString compileDocument(const QDomDocument& document, const QString& className);

    // True for an entry the compile accepts: a scene name (projectfile::isSceneName) followed by ".scene".
    static bool acceptedEntry(const QString& entry);
    // The error line for an entry that cannot be compiled after the entries before it, or empty: a name that is no
    // scene name, or a class that one of before declares too. It names the scene file and the script whose deletion
    // in the project tree removes the scene.
    static QString refusal(const QJsonObject& scene, const QString& entry, const QStringList& before);
    // The error line for an accepted entry one of whose classes a script declares at its top level (`declared`: the
    // scripts declaring each class, scriptsDeclaring), other than a scene's own script (its class) or the script
    // compiled from a scene (its UI class), of this scene or of another declaring the same class (which refusal
    // names); else empty. It names the scene, the class, the script and the scene's own script.
    static QString declaredByScript(const QJsonObject& scene, const QString& entry,
                                    const QMap<QString, QStringList>& declared);
    // "main.scene" -> "MainUI".
    static QString className(const QString& entry);

    // A JavaScript string literal (double quotes) holding the text exactly.
    static QString quoted(const QString& text);

    // The text of the scene being compiled.
    QString sceneBody;

    void compileSceneNode(const QDomElement& element, const QDomElement& parent);
    void compileNodeAttributes(const QDomElement& element);

private:
    void log(const QString& text) const;
    Log logInfo_;
};
