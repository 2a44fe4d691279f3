#include "ide/projects/top_level_names.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"

extern "C" {
#include "quickjs.h"
}

namespace {

// A compile-only QuickJS parser for the checks of one call; nothing it compiles ever runs.
class Parser {
public:
    Parser() : runtime(JS_NewRuntime()), context(runtime ? JS_NewContext(runtime) : nullptr) {}
    ~Parser() {
        if (context) JS_FreeContext(context);
        if (runtime) JS_FreeRuntime(runtime);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool ok() const { return context != nullptr; }

    // True when text compiles as a plain script. The buffer's terminating NUL is what QuickJS expects after it.
    bool compiles(const QByteArray& text) {
        JSValue result = JS_Eval(context, text.constData(), size_t(text.size()), "input.js",
                                 JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
        if (JS_IsException(result)) {
            JS_FreeValue(context, JS_GetException(context));
            return false;
        }
        JS_FreeValue(context, result);
        return true;
    }

    // The names that can be declared with let on their own, each once.
    QStringList declarable(const QStringList& names) {
        QStringList kept;
        for (const QString& name : names)
            if (!kept.contains(name) && projectfile::isScriptIdentifier(name) &&
                compiles(QByteArrayLiteral("let ") + name.toUtf8() + ';'))
                kept << name;
        return kept;
    }

    // Which of the declarable `names` the script declares at its top level: a name it declares there cannot be
    // declared with let after it, whatever the form of the first declaration. One compile tells that none is taken,
    // the usual answer; only then is each name asked on its own.
    QStringList declaredIn(const QString& text, const QStringList& names) {
        if (names.isEmpty()) return {};
        const QByteArray source = text.toUtf8();
        if (!compiles(source)) return {};
        // The line break ends a trailing line comment; the semicolon ends the script's last statement.
        const auto takesOne = [&](const QStringList& probed) {
            QByteArray probe = source + "\n;";
            for (const QString& name : probed) probe += QByteArrayLiteral("let ") + name.toUtf8() + ';';
            return !compiles(probe);
        };
        if (!takesOne(names)) return {};
        QStringList found;
        for (const QString& name : names)
            if (takesOne({name})) found << name;
        return found;
    }

private:
    JSRuntime* runtime;
    JSContext* context;
};

void collectDeclarations(Parser& parser, const ProjectBounds& bounds, const QString& folder, const QString& relative,
                         const QJsonObject& node, const QStringList& names, QMap<QString, QStringList>& scripts,
                         QStringList* skipped) {
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        const QString path = bounds.entry(folder, name);
        if (path.isEmpty()) continue;
        const QString inside = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir())
                collectDeclarations(parser, bounds, path, inside, folders.value(name).toObject(), names, scripts,
                                    skipped);
            continue;
        }
        QByteArray bytes;
        qint64 size = 0;
        const boundedfile::Read read = boundedfile::read(path, bytes, &size);
        if (read == boundedfile::Read::TooLarge && skipped) skipped->append(boundedfile::tooLargeText(path, size));
        if (read != boundedfile::Read::Ok) continue;
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
        const QString text = QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& declared : parser.declaredIn(text, names))
            if (!scripts[declared].contains(inside)) scripts[declared] << inside;
    }
}

}  // namespace

QStringList declaredAtTopLevel(const QString& text, const QStringList& names) {
    Parser parser;
    if (!parser.ok()) return {};
    return parser.declaredIn(text, parser.declarable(names));
}

QMap<QString, QStringList> scriptsDeclaring(const QString& folder, const QJsonObject& fileNode,
                                            const QStringList& names, QStringList* skipped) {
    QMap<QString, QStringList> scripts;
    Parser parser;
    if (!parser.ok()) return scripts;
    const QStringList declarable = parser.declarable(names);
    if (declarable.isEmpty()) return scripts;
    const ProjectBounds bounds(folder);
    collectDeclarations(parser, bounds, bounds.folder(), QString(), fileNode, declarable, scripts, skipped);
    return scripts;
}
