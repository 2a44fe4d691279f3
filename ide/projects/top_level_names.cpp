#include "ide/projects/top_level_names.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "ide/projects/quickjs_global_declarations.h"

namespace {

// The names a script declares in the global scope, each with whether a declaration of it is let, const or class.
using Declarations = QHash<QString, bool>;

std::atomic<quint64> parseCount{0};

// A compile-only QuickJS parser; nothing it compiles ever runs.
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

    // The global declarations of text compiled as a plain script, read from the one compile; none when it does not
    // compile. The buffer's terminating NUL is what QuickJS expects after it.
    Declarations declarations(const QByteArray& text) {
        ++parseCount;
        Declarations found;
        JSValue compiled = compile(text);
        if (JS_IsException(compiled)) return found;
        JS_ForEachGlobalDeclaration(
            context, compiled,
            [](void* opaque, JSContext* ctx, JSAtom atom, int lexical) {
                const char* name = JS_AtomToCString(ctx, atom);
                if (!name) return;
                bool& isLexical = (*static_cast<Declarations*>(opaque))[QString::fromUtf8(name)];
                isLexical = isLexical || lexical;
                JS_FreeCString(ctx, name);
            },
            &found);
        JS_FreeValue(context, compiled);
        return found;
    }

    // The names that can be declared with let on their own, each once.
    QStringList declarable(const QStringList& names) {
        QStringList kept;
        for (const QString& name : names) {
            if (kept.contains(name) || !projectfile::isScriptIdentifier(name)) continue;
            JSValue compiled = compile(QByteArrayLiteral("let ") + name.toUtf8() + ';');
            if (JS_IsException(compiled)) continue;
            JS_FreeValue(context, compiled);
            kept << name;
        }
        return kept;
    }

private:
    JSValue compile(const QByteArray& text) {
        JSValue result = JS_Eval(context, text.constData(), size_t(text.size()), "input.js",
                                 JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
        if (JS_IsException(result)) JS_FreeValue(context, JS_GetException(context));
        return result;
    }

    JSRuntime* runtime;
    JSContext* context;
};

// What each script text declares, parsed once per text: a run, an export and a new scene ask again for every scene
// name, mostly of texts that have not changed.
class DeclarationMemory {
public:
    Declarations of(const QByteArray& text) {
        const QByteArray key = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
        {
            QMutexLocker guard(&lock);
            const auto known = texts.constFind(key);
            if (known != texts.constEnd()) return *known;
        }
        Parser parser;
        if (!parser.ok()) return {};
        const Declarations found = parser.declarations(text);
        QMutexLocker guard(&lock);
        // Bounded: a long session of large scripts starts over rather than grow without end.
        if (held > kMostNamesHeld) {
            texts.clear();
            held = 0;
        }
        held += found.size() + 1;
        texts.insert(key, found);
        return found;
    }

private:
    static constexpr qsizetype kMostNamesHeld = 2000000;
    QMutex lock;
    QHash<QByteArray, Declarations> texts;  // by the text's SHA-1; guarded by lock
    qsizetype held = 0;                     // names in texts; guarded by lock
};

// Both live until the process ends: a worker may still be parsing when the program exits, and the exit must neither
// wait for it nor pull the memory from under it.
DeclarationMemory& memory() {
    static auto* const declarations = new DeclarationMemory;
    return *declarations;
}
QThreadPool& parserPool() {
    static auto* const pool = [] {
        auto* threads = new QThreadPool;
        // One at a time: a second request for the same project finds the first one's texts parsed.
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

// Each script the file node lists, read from the project folder: its path relative to the folder and its text.
template <typename Visit>
void forEachScript(const ProjectBounds& bounds, const QString& folder, const QString& relative, const QJsonObject& node,
                   const Visit& visit, QStringList* skipped = nullptr) {
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        const QString path = bounds.entry(folder, name);
        if (path.isEmpty()) continue;
        const QString inside = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir())
                forEachScript(bounds, path, inside, folders.value(name).toObject(), visit, skipped);
            continue;
        }
        // Scripts larger than the editor opens are named and left unread.
        QByteArray bytes;
        qint64 size = 0;
        const boundedfile::Read read = boundedfile::read(path, bytes, &size);
        if (read == boundedfile::Read::TooLarge && skipped) skipped->append(boundedfile::tooLargeText(path, size));
        if (read != boundedfile::Read::Ok) continue;
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
        visit(inside, QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

}  // namespace

QStringList declaredAtTopLevel(const QString& text, const QStringList& names) {
    Parser parser;
    if (!parser.ok()) return {};
    const QStringList asked = parser.declarable(names);
    if (asked.isEmpty()) return {};
    const Declarations declared = memory().of(text.toUtf8());
    QStringList found;
    for (const QString& name : asked)
        if (declared.contains(name)) found << name;
    return found;
}

ScriptDeclarations scriptsDeclaring(const QString& folder, const QJsonObject& fileNode, const QStringList& names,
                                     QStringList* skipped) {
    ScriptDeclarations found;
    Parser parser;
    const QStringList asked = parser.ok() ? parser.declarable(names) : QStringList();
    const ProjectBounds bounds(folder);
    forEachScript(bounds, bounds.folder(), QString(), fileNode, [&](const QString& script, const QString& text) {
        if (found.read.contains(script)) return;
        found.read << script;
        if (asked.isEmpty()) return;
        const Declarations declared = memory().of(text.toUtf8());
        for (const QString& name : asked) {
            const auto declaration = declared.constFind(name);
            if (declaration == declared.constEnd()) continue;
            found.scripts[name] << script;
            if (*declaration) found.lexical[name] << script;
        }
    }, skipped);
    return found;
}

void parseProjectScripts(const QString& folder, const QJsonObject& fileNode, QObject* context,
                         std::function<void()> then) {
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(QtConcurrent::run(&parserPool(), [folder, fileNode] {
        const ProjectBounds bounds(folder);
        forEachScript(bounds, bounds.folder(), QString(), fileNode,
                      [](const QString&, const QString& text) { memory().of(text.toUtf8()); });
    }));
}

quint64 scriptParses() {
    return parseCount;
}
