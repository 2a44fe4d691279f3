#include "ide/scene/scene_compiler.h"

#include <QColor>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/top_level_names.h"
#include "ide/scene/scene_file.h"

namespace {

const QString kIndent = QStringLiteral("\t\t");

// A property of the compiled class: this.name when the name is an identifier, else this["name"], so that no name
// can end the statement it appears in.
QString reference(const QString& name) {
    if (projectfile::isScriptIdentifier(name)) return QStringLiteral("this.") + name;
    return QStringLiteral("this[") + SceneCompiler::quoted(name) + QStringLiteral("]");
}

// A number stored in the file, written again as a plain decimal (a leading zero, as in "010", is an error in the
// class's strict code); 0 when the text is no finite number: values go into the script as code.
QString number(const QString& text) {
    static const QRegularExpression numeric(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!numeric.match(text).hasMatch()) return QStringLiteral("0");
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return QStringLiteral("0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// "w h" -> "w,h"; a missing part reads as 0.
QString pair(const QString& value) {
    const QStringList parts = value.split(' ');
    return number(parts.value(0)) + "," + number(parts.value(1));
}

// The runtime's colours are fractions of one; the editor stores 8-bit channels.
QString channel(int value) {
    return QString::number(value / 255.0, 'g', 6);
}

QString colour(const QString& value) {
    QColor color;
    color.setNamedColor(value);
    if (!color.isValid()) return QStringLiteral("0,0,0,1");
    return channel(color.red()) + "," + channel(color.green()) + "," + channel(color.blue()) + "," +
           channel(color.alpha());
}

QString texture(const QString& value) {
    return QStringLiteral("game.getResource().getTexture(") + SceneCompiler::quoted(value) + ")";
}

}  // namespace

SceneCompiler::SceneCompiler(Log logInfo) : logInfo_(std::move(logInfo)) {}

void SceneCompiler::log(const QString& text) const {
    if (logInfo_) logInfo_(text);
}

QString SceneCompiler::quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case 0x2028:
                out += QStringLiteral("\\u2028");
                break;
            case 0x2029:
                out += QStringLiteral("\\u2029");
                break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out + "\"";
}

bool SceneCompiler::acceptedEntry(const QString& entry) {
    return entry.endsWith(QLatin1String(".scene")) && projectfile::isSceneName(entry.chopped(6));
}

QString SceneCompiler::className(const QString& entry) {
    QString name = entry;
    name.remove(QStringLiteral(".scene"));
    return projectfile::sceneClassName(name) + QStringLiteral("UI");
}

SceneCompiler::ProjectIndex::ProjectIndex(const QJsonObject& sceneObject, const QStringList& treeScripts)
    : scene(sceneObject) {
    // A value that is no text is an entry too, refused as no scene name.
    for (const QJsonValue& value : sceneObject.value(QStringLiteral("name")).toArray()) entries << value.toString();
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).endsWith(QLatin1String(".scene")))
            for (const QString& className : projectfile::sceneClasses(entries.at(i).chopped(6)))
                positionsOfClass[className] << i;
    for (const QString& script : treeScripts) scripts.insert(script);
}

QString SceneCompiler::refusal(const ProjectIndex& project, int position) {
    const QJsonObject& scene = project.scene;
    const QString& entry = project.entries.at(position);
    // Deleting a scene's own script in the tree removes the scene: advice only where that script is there.
    const auto repair = [&](const QString& own) {
        return project.scripts.contains(own) ? QStringLiteral("，请在工程树中删除脚本 %1，该场景随之移除").arg(own)
                                             : QString();
    };
    const QString name = entry.endsWith(QLatin1String(".scene")) ? entry.chopped(6) : QString();
    if (!acceptedEntry(entry)) {
        const QString clash = name.isEmpty() ? QString() : projectfile::sceneNameClash(name);
        if (clash.isEmpty())
            return QStringLiteral("错误：场景名称无效（须为 JavaScript 标识符）：") + entry +
                   repair(projectfile::sceneScript(scene, entry));
        return QStringLiteral("错误：场景文件 scene/%1 不可用：").arg(entry) + projectfile::sceneNameClashText(clash) +
               repair(projectfile::sceneScript(scene, entry));
    }
    // The first scene file before this one that declares one of its classes.
    int twin = -1;
    QString twinClass;
    for (const QString& className : projectfile::sceneClasses(name)) {
        const QVector<int> positions = project.positionsOfClass.value(className);
        if (!positions.isEmpty() && positions.first() < position && (twin < 0 || positions.first() < twin)) {
            twin = positions.first();
            twinClass = className;
        }
    }
    if (twin < 0) return QString();
    const QString& twinEntry = project.entries.at(twin);
    const QString refused =
        QStringLiteral("错误：场景文件 scene/%1 与 scene/%2 都声明类 %3").arg(twinEntry, entry, twinClass);
    QStringList owns;
    for (const QString& own : {projectfile::sceneScript(scene, twinEntry), projectfile::sceneScript(scene, entry)})
        if (project.scripts.contains(own)) owns << own;
    if (owns.size() < 2) return refused + repair(owns.value(0));
    return refused +
           QStringLiteral("，请在工程树中删除其中一个场景的脚本（%1 或 %2），该场景随之移除").arg(owns[0], owns[1]);
}

QString SceneCompiler::declaredByScript(const ProjectIndex& project, int position, const ScriptDeclarations& declared) {
    const QJsonObject& scene = project.scene;
    const QString& entry = project.entries.at(position);
    const QString name = entry.chopped(6);
    const QString own = projectfile::sceneScript(scene, entry);
    const QString className = projectfile::sceneClassName(name);
    const QString compiledClass = className + QStringLiteral("UI");
    // The own scripts of other scenes declaring the same classes are left to refusal, which names both scenes; the
    // script compiled from this scene is written again by the compile.
    QSet<QString> skipped{QStringLiteral("scene/") + name + QStringLiteral(".js")};
    for (const QString& theirs : {className, compiledClass})
        for (const int other : project.positionsOfClass.value(theirs))
            if (project.entries.at(other) != entry)
                skipped.insert(projectfile::sceneScript(scene, project.entries.at(other)));
    const auto others = [&](const QMap<QString, QStringList>& byName, const QString& declaredName) {
        QStringList kept;
        for (const QString& script : byName.value(declaredName))
            if (!skipped.contains(script)) kept << script;
        return kept;
    };
    const QString removal = QStringLiteral("，或在工程树中删除脚本 %1，该场景随之移除").arg(own);
    // The compiled script declares the UI class with class: the game's one program takes no other declaration of it.
    const QStringList takingCompiled = others(declared.scripts, compiledClass);
    if (!takingCompiled.isEmpty()) {
        const QString script = takingCompiled.first();
        return QStringLiteral("错误：场景文件 scene/%1 的类 %2 已在脚本 %3 中声明，请改掉脚本 %3 中的这个名称")
                   .arg(entry, compiledClass, script) +
               (project.scripts.contains(own) ? removal : QString());
    }
    // The scene's own class may be declared by any one script; by two only when both use var or function.
    const QStringList declaring = others(declared.scripts, className);
    if (declaring.size() < 2 || others(declared.lexical, className).isEmpty()) return QString();
    return QStringLiteral("错误：场景文件 scene/%1 的类 %2 在脚本 %3 和 %4 中都有声明，请改掉其中一个脚本中的这个名称")
               .arg(entry, className, declaring[0], declaring[1]) +
           (declaring.size() == 2 && declaring.contains(own) ? removal : QString());
}

bool SceneCompiler::compileProject(const QJsonObject& proJson, const projectfile::Location& location,
                                   const ProjectRoot& given, const KnownScripts& known) {
    const ProjectRoot root = given.isOpen() ? given : ProjectRoot(location.folder());
    const QJsonObject scene = proJson.value(QStringLiteral("scene")).toObject();
    const QJsonArray entries = scene.value(QStringLiteral("name")).toArray();
    const ProjectBounds bounds(location.folder());
    // The scene classes that game scripts declare too: all scripts share one global scope, so the game would stop at
    // a redeclaration naming neither scene.
    QStringList classes;
    for (const QJsonValue& value : entries)
        if (acceptedEntry(value.toString())) classes << projectfile::sceneClasses(value.toString().chopped(6));
    QStringList skipped;
    const ScriptDeclarations declared =
        entries.isEmpty() ? ScriptDeclarations()
                          : scriptsDeclaring(location.folder(), proJson.value(QStringLiteral("file")).toObject(),
                                             classes, &skipped, known);
    for (const QString& file : skipped) log(QStringLiteral("警告：") + file + QStringLiteral("，未检查其中的声明"));
    // The checks below look each entry up in this index, so each costs the same however many scenes there are.
    const ProjectIndex project(scene, declared.read);
    for (int position = 0; position < project.entries.size(); ++position) {
        const QString& entry = project.entries.at(position);
        QString refused = refusal(project, position);
        if (refused.isEmpty()) refused = declaredByScript(project, position, declared);
        if (!refused.isEmpty()) {
            log(refused);
            return false;
        }
        const QString scenePath = location.folder() + "/scene/" + entry;
        const QString scriptPath = scenePath.left(scenePath.size() - 5) + QStringLiteral("js");
        log(QStringLiteral("正在解析") + entry);
        // Neither the scene nor its script may be reached through a link out of the project.
        if (!bounds.contains(scenePath) || !bounds.contains(scriptPath)) {
            log(QStringLiteral("错误：场景文件或其脚本链接到工程之外，已拒绝：") + entry);
            return false;
        }
        QString problem;
        if (!compileScene(scenePath, scriptPath, className(entry), root, &problem)) {
            log(QStringLiteral("错误：场景编译失败：") + scenePath +
                (problem.isEmpty() ? QString() : QStringLiteral("（") + problem + QStringLiteral("）")));
            return false;
        }
    }
    return true;
}

bool SceneCompiler::compileScene(const QString& scenePath, const QString& scriptPath, const QString& name,
                                 const ProjectRoot& root, QString* problem) {
    QDomDocument document;
    QString error;
    QByteArray bytes;
    // One bounded read, without blocking: what it found is also what the error line says.
    if (!scenefile::load(scenePath, root, document, &error, &bytes, problem)) {
        qDebug().noquote() << error;
        return false;
    }
    const QString script = compileDocument(document, name);
    // Unchanged bytes are left alone: the script keeps its time, which git and outside editors watch.
    QString why;
    if (textfile::writeInForm(scriptPath, script.toUtf8(), textfile::Form(), root.isOpen() ? &root : nullptr, &why) ==
        textfile::Written::Failed) {
        qDebug().noquote() << QStringLiteral("Cannot write file: ") + scriptPath;
        if (problem) *problem = why.isEmpty() ? QStringLiteral("无法写入 ") + scriptPath : why;
        return false;
    }
    return true;
}

QString SceneCompiler::compileDocument(const QDomDocument& document, const QString& name) {
    sceneBody = QStringLiteral("\t\tthis.scene = new Scene();\n");
    const QDomElement root = document.documentElement();
    compileSceneNode(root, root);
    // Event bindings are not compiled: the script API has no event object to bind them with, and handler glue is no
    // valid class member. They stay in the scene file.
    return QStringLiteral("class ") + name + QStringLiteral("{\n") + QStringLiteral("\tconstructor() {\n") + sceneBody +
           QStringLiteral("\t}\n") + QStringLiteral("}");
}

void SceneCompiler::compileSceneNode(const QDomElement& element, const QDomElement& parent) {
    if (ideplatform::traceEnabled())
        qDebug().noquote() << QStringLiteral("Element:") << element.tagName() << element.text();
    const bool isElement = element.tagName() == scenefile::kElementTag;
    if (isElement && element.attribute(QStringLiteral("type")) == scenefile::kSceneType) {
        const QString self = reference(element.attribute(QStringLiteral("name")));
        for (QDomElement child = element.firstChildElement(scenefile::kAttributeTag); !child.isNull();
             child = child.nextSiblingElement(scenefile::kAttributeTag)) {
            const QString value = child.attribute(QStringLiteral("value"));
            if (value.isEmpty()) continue;
            const QString property = child.attribute(QStringLiteral("name"));
            if (property == QLatin1String("Color"))
                sceneBody += kIndent + self + ".setColor(" + colour(value) + ");\n";
            else if (property == QLatin1String("Texture"))
                sceneBody += kIndent + self + ".setBg(" + texture(value) + ");\n";
        }
        for (QDomElement child = element.firstChildElement(scenefile::kElementTag); !child.isNull();
             child = child.nextSiblingElement(scenefile::kElementTag))
            compileSceneNode(child, child);
        return;
    }
    if (isElement) {
        const QString name = element.attribute(QStringLiteral("name"));
        if (!name.isEmpty()) {
            const QString self = reference(name);
            sceneBody +=
                kIndent + self + " = new " + scenefile::nodeClass(element.attribute(QStringLiteral("type"))) + "();\n";
            sceneBody += kIndent + self + ".setName(" + quoted(name) + ");\n";
            if (element == parent) {
                sceneBody += QStringLiteral("\t\tthis.scene.addNode(") + self + ");\n";
            } else {
                const QString parentName = parent.attribute(QStringLiteral("name"));
                if (!parentName.isEmpty()) sceneBody += kIndent + reference(parentName) + ".addNode(" + self + ");\n";
            }
            compileNodeAttributes(element);
        }
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            compileSceneNode(child, element);
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        compileSceneNode(child, child);
}

void SceneCompiler::compileNodeAttributes(const QDomElement& element) {
    const QString self = reference(element.attribute(QStringLiteral("name")));
    QString font;
    QString fontSize;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        const QString value = child.attribute(QStringLiteral("value"));
        if (child.tagName() != scenefile::kAttributeTag || value.isEmpty()) continue;
        const QString head = kIndent + self;
        if (name == QLatin1String("Size"))
            sceneBody += head + ".setSize(" + pair(value) + ");\n";
        else if (name == QLatin1String("ContentSize"))
            sceneBody += head + ".setContentSize(" + pair(value) + ");\n";
        else if (name == QLatin1String("Position"))
            sceneBody += head + ".setPosition(" + pair(value) + ");\n";
        else if (name == QLatin1String("Color"))
            sceneBody += head + ".setColor(" + colour(value) + ");\n";
        else if (name == QLatin1String("TextColor"))
            sceneBody += head + ".setTextColor(" + colour(value) + ");\n";
        else if (name == QLatin1String("Texture"))
            sceneBody += head + ".setTexture(" + texture(value) + ");\n";
        else if (name == QLatin1String("Text"))
            sceneBody += head + ".setText(" + quoted(value) + ");\n";
        else if (name == QLatin1String("Font"))
            font = value;
        else if (name == QLatin1String("FontSize"))
            fontSize = value;
        else if (name == QLatin1String("MaxValue"))
            sceneBody += head + ".setMax(" + number(value) + ");\n";
        else if (name == QLatin1String("BGColor"))
            sceneBody += head + ".setBgColor(" + colour(value) + ");\n";
        else if (name == QLatin1String("BarColor"))
            sceneBody += head + ".setBarColor(" + colour(value) + ");\n";
        else if (name == QLatin1String("BGTexture"))
            sceneBody += head + ".setBgTexture(" + texture(value) + ");\n";
        else if (name == QLatin1String("BarTexture"))
            sceneBody += head + ".setBarTexture(" + texture(value) + ");\n";
    }
    if (!font.isEmpty() && !fontSize.isEmpty())
        sceneBody += kIndent + self + ".setFont(" + quoted(font) + "," + number(fontSize) + ");\n";
}
