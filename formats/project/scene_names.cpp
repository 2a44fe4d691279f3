/*
 * Derives script class names from scene entries and checks them. A name like "level" gives classes
 * Level and LevelUI, which must be valid script identifiers, not reserved words, not equal to a
 * listed engine or JavaScript global, and not shared with another ".scene" entry. The scene JSON
 * object keeps entries in its "name" array and optional script paths in its "path" object. When an
 * entry has no path, its script falls back to the entry name with ".js".
 */
#include "formats/project/scene_names.h"

#include <QDir>
#include <QJsonArray>

#include "formats/project/project_file.h"
#include "formats/script_globals.h"

namespace projectfile {

QString sceneClassName(const QString& name) {
    if (name.isEmpty()) return name;
    // The first code point, so a letter outside the basic plane is raised too; simple case mapping keeps one
    // character for one ("ß" stays).
    const bool pair = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate();
    const uint first = pair ? QChar::surrogateToUcs4(name.at(0), name.at(1)) : name.at(0).unicode();
    const int length = pair ? 2 : 1;
    const uint upper = QChar::toUpper(first);
    return QString::fromUcs4(&upper, 1) + name.mid(length);
}

QStringList sceneClasses(const QString& name) {
    const QString className = sceneClassName(name);
    // For example, "level" gives ["Level", "LevelUI"]; callers compare both forms, so a clash on
    // either one counts.
    return {className, className + QStringLiteral("UI")};
}

namespace {

const scriptglobals::GlobalName* globalNamed(const QString& name) {
    for (const scriptglobals::GlobalName& global : scriptglobals::kNames)
        if (name == QLatin1String(global.name)) return &global;
    return nullptr;
}

}  // namespace

QString sceneNameClash(const QString& name) {
    for (const QString& own : sceneClasses(name))
        if (globalNamed(own)) return own;
    return QString();
}

QString sceneNameClashText(const QString& clash) {
    const scriptglobals::GlobalName* global = globalNamed(clash);
    // Any owner other than Engine, and a name not found among the globals, is worded as a
    // JavaScript clash.
    const bool engine = global && global->owner == scriptglobals::Owner::Engine;
    return QStringLiteral("类 %1 与%2定义的 %1 同名")
        .arg(clash, engine ? QStringLiteral("引擎") : QStringLiteral(" JavaScript "));
}

bool isSceneName(const QString& name) {
    static const QStringList reserved = {
        "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
        "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
        "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
        "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
        "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
        "typeof",    "var",    "void",     "while",  "with",       "yield",   "eval",      "arguments"};
    const QString className = sceneClassName(name);
    // The identifier and reserved-word checks run on the capitalized class name, while the clash
    // check covers both derived classes.
    return isScriptIdentifier(className) && !reserved.contains(className) && sceneNameClash(name).isEmpty();
}

SceneClassClash sceneClassClash(const QStringList& entries, const QString& name) {
    const QStringList own = sceneClasses(name);
    for (const QString& entry : entries) {
        // Entries without the ".scene" suffix are skipped, and chopped(6) strips exactly that
        // suffix before deriving classes.
        if (!entry.endsWith(QLatin1String(".scene"))) continue;
        for (const QString& className : sceneClasses(entry.chopped(6)))
            if (own.contains(className)) return {entry, className};
    }
    return {};
}

QStringList sceneEntries(const QJsonObject& scene) {
    QStringList entries;
    for (const QJsonValue& value : scene.value(QStringLiteral("name")).toArray())
        if (value.isString()) entries << value.toString();
    return entries;
}

QString sceneScript(const QJsonObject& scene, const QString& entry) {
    const QJsonValue path = scene.value(QStringLiteral("path")).toObject().value(entry);
    // A non-empty explicit path wins and is normalized so it compares equal to the cleaned path in
    // scenesOfScript, e.g. "a/./b.js" becomes "a/b.js".
    if (!path.toString().isEmpty()) return QDir::cleanPath(path.toString());
    QString name = entry;
    if (name.endsWith(QLatin1String(".scene"))) name.chop(6);
    // For example, "menu.scene" maps to "menu.js".
    return name + QStringLiteral(".js");
}

QStringList scenesOfScript(const QJsonObject& scene, const QString& relative) {
    const QString path = QDir::cleanPath(relative);
    QStringList found;
    for (const QString& entry : sceneEntries(scene)) {
        const QString script = sceneScript(scene, entry);
        // A script matches when it equals the path or lies under it as a directory; the added '/'
        // keeps "ab" from matching "abc.js". Repeated entries are listed once.
        if ((script == path || script.startsWith(path + QLatin1Char('/'))) && !found.contains(entry)) found << entry;
    }
    return found;
}

QJsonObject withoutScene(QJsonObject scene, const QString& entry) {
    QJsonArray names = scene.value(QStringLiteral("name")).toArray();
    // Walks backwards so removeAt never shifts an index not yet visited, which removes every copy
    // of the entry.
    for (int i = names.size() - 1; i >= 0; --i)
        if (names.at(i).toString() == entry) names.removeAt(i);
    // Keys are written back only if present, so a scene lacking "name" or "path" does not gain
    // them; the caller's object is untouched since the scene is taken by value.
    if (scene.contains(QStringLiteral("name"))) scene.insert(QStringLiteral("name"), names);
    if (scene.contains(QStringLiteral("path"))) {
        QJsonObject paths = scene.value(QStringLiteral("path")).toObject();
        paths.remove(entry);
        scene.insert(QStringLiteral("path"), paths);
    }
    return scene;
}

}  // namespace projectfile
