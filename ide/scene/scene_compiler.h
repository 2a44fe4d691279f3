#pragma once
// Turns the scenes listed in a project file into script classes: <Name>.scene gives <Name>.js beside it, defining the
// class <Name>UI whose constructor builds the scene and its nodes.
#include <QDomElement>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "formats/project/project_file.h"
#include "formats/project/project_root.h"
#include "ide/projects/top_level_names.h"

class SceneCompiler {
public:
    using Log = std::function<void(const QString&)>;

    // `logInfo` receives the output panel's lines.
    explicit SceneCompiler(Log logInfo = {});

    // Compiles every entry of proJson's "scene"/"name" list, in order, in the project folder of location. The
    // first entry that is refused (see refusal and declaredByScript), whose scene file or script is reached through a
    // link out of the project folder, or whose scene cannot be read or written ends the compile with an error line
    // and false; the scripts of the entries after it are left as they are. Scenes are read and scripts written
    // through root, the project folder as opened with the project (opened here once when it is not open). The checks
    // take the scripts that known has from it, unread.
    bool compileProject(const QJsonObject& proJson, const projectfile::Location& location,
                        const ProjectRoot& root = ProjectRoot(), const KnownScripts& known = {});

    // Compiles one scene file into the script at scriptPath with the class className, both looked up from root's
    // handle when they lie below its folder; false, with problem set (the scene's read or parse error, or the failed
    // write), when it cannot.
    bool compileScene(const QString& scenePath, const QString& scriptPath, const QString& className,
                      const ProjectRoot& root, QString* problem = nullptr);

    // The script text of a parsed scene document.
    QString compileDocument(const QDomDocument& document, const QString& className);

    // True for an entry the compile accepts: a scene name (projectfile::isSceneName) followed by ".scene".
    static bool acceptedEntry(const QString& entry);
    // What the checks of a project's scene list look up, built once per compile: the entries in list order (a value
    // that is no text as an empty one), the positions of the entries ending in ".scene" by the classes they declare,
    // and the scripts of the project tree that were read.
    struct ProjectIndex {
        ProjectIndex(const QJsonObject& scene, const QStringList& treeScripts);
        QJsonObject scene;
        QStringList entries;
        QHash<QString, QVector<int>> positionsOfClass;
        QSet<QString> scripts;
    };
    // The error line for the entry at position that cannot be compiled after the entries before it, or empty: a name
    // that is no scene name, or a class that an entry before it declares too. It names the scene file and, among the
    // tree's scripts, the script whose deletion in the tree removes the scene.
    static QString refusal(const ProjectIndex& project, int position);
    // The error line for an accepted entry whose classes the game's program would declare twice (`declared`, from
    // scriptsDeclaring), or empty: a script declaring the compiled UI class, or the scene's class declared by two
    // scripts, one of them with class, let or const. Other scenes' own scripts declaring the same classes are left to
    // refusal. It names the scene, the class and the scripts, and the scene's own script only where it is there.
    static QString declaredByScript(const ProjectIndex& project, int position, const ScriptDeclarations& declared);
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
