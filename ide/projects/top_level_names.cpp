#include "ide/projects/top_level_names.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "formats/script_encoding.h"
#include "ide/projects/module_pieces.h"
#include "ide/projects/quickjs_global_declarations.h"

namespace {

// The names a script declares in the global scope, each with whether a declaration of it is let, const or class.
using Declarations = QHash<QString, bool>;

std::atomic<quint64> parseCount{0};
std::atomic<quint64> parsedBytes{0};

// What keeps a piece cut from a strict script strict when it is compiled on its own.
QByteArray strictPrefix(const QByteArray& text) {
    const QByteArray opening = text.left(32).trimmed();
    return opening.startsWith("\"use strict\"") || opening.startsWith("'use strict'")
               ? QByteArrayLiteral("'use strict';")
               : QByteArray();
}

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

    // The global declarations of text compiled as a plain script; none when it does not compile. The buffer's
    // terminating NUL is what QuickJS expects after it.
    Declarations declarations(const QByteArray& text) {
        Declarations found;
        if (inPieces(text, found)) return found;
        found.clear();
        declare(text, found);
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
    // QuickJS looks each global name up in a list, so one compile of n top-level declarations costs n squared; pieces
    // of a bounded size cut between top-level statements cost n. False when the pieces do not show what the whole
    // would: a piece that does not compile, or a name two pieces declare where one of them is lexical (the whole
    // refuses that). The whole text decides then.
    bool inPieces(const QByteArray& text, Declarations& found) {
        static constexpr int kPieceBytes = 32 * 1024;
        const std::string_view whole(text.constData(), size_t(text.size()));
        const PieceCuts cuts = cutAtStatements(whole, kPieceBytes, false);
        if (!cuts.usable || cuts.starts.empty()) return false;
        // Strict code stays strict in every piece.
        const QByteArray strict = strictPrefix(text);
        for (size_t k = 0; k <= cuts.starts.size(); ++k) {
            const int from = k == 0 ? 0 : cuts.starts[k - 1];
            const int to = k < cuts.starts.size() ? cuts.starts[k] : text.size();
            const QByteArray piece = (k == 0 ? QByteArray() : strict) + text.mid(from, to - from);
            Declarations own;
            if (!declare(piece, own)) return false;
            for (auto name = own.cbegin(); name != own.cend(); ++name) {
                const auto known = found.find(name.key());
                if (known == found.end())
                    found.insert(name.key(), name.value());
                else if (name.value() || known.value())
                    return false;
            }
        }
        return true;
    }

public:
    // Adds the global declarations of text compiled whole; false when it does not compile.
    bool declare(const QByteArray& text, Declarations& found) {
        JSValue compiled = compile(text);
        if (JS_IsException(compiled)) return false;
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
        return true;
    }

private:
    JSValue compile(const QByteArray& text) {
        parsedBytes += quint64(text.size());
        JSValue result = JS_Eval(context, text.constData(), size_t(text.size()), "input.js",
                                 JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
        if (JS_IsException(result)) JS_FreeValue(context, JS_GetException(context));
        return result;
    }

    JSRuntime* runtime;
    JSContext* context;
};

// What each text declares, parsed once per text: a run, an export and a new scene ask again for every scene name,
// mostly of texts that have not changed. The texts are whole scripts (the fallback) and their top-level statements.
class DeclarationMemory {
public:
    // The declarations of text compiled whole (in pieces where that shows the same), or nothing when it does not
    // compile; `parsed` is set when this call had to parse it.
    std::optional<Declarations> of(const QByteArray& text, bool whole, bool* parsed = nullptr) {
        const QByteArray key = QCryptographicHash::hash(text, QCryptographicHash::Sha1) + (whole ? "w" : "p");
        {
            QMutexLocker guard(&lock);
            const auto known = texts.constFind(key);
            if (known != texts.constEnd()) return *known;
        }
        Parser parser;
        if (!parser.ok()) return std::nullopt;
        if (parsed) *parsed = true;
        std::optional<Declarations> found;
        if (whole) {
            found = parser.declarations(text);
        } else {
            Declarations own;
            if (parser.declare(text, own)) found = std::move(own);
        }
        QMutexLocker guard(&lock);
        // Bounded: a long session of large scripts starts over rather than grow without end.
        if (held > kMostNamesHeld) {
            texts.clear();
            held = 0;
        }
        held += (found ? found->size() : 0) + 1;
        texts.insert(key, found);
        return found;
    }

private:
    static constexpr qsizetype kMostNamesHeld = 2000000;
    QMutex lock;
    QHash<QByteArray, std::optional<Declarations>> texts;  // by the text's SHA-1 and kind; guarded by lock
    qsizetype held = 0;                                    // names in texts; guarded by lock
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

// A byte of a word: one that a name can hold.
bool isNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           u == '$';
}

// Whether text may declare one of names: it holds one of them as a whole word, or writes a name with an escape. A
// text that may not is not parsed at all.
bool mayDeclare(const QByteArray& text, const QSet<QByteArray>& names) {
    if (names.isEmpty()) return false;
    if (text.contains("\\u")) return true;
    // Most words of a script have no name's length: they are passed over without a lookup.
    int shortest = INT_MAX, longest = 0;
    for (const QByteArray& name : names) {
        shortest = std::min(shortest, int(name.size()));
        longest = std::max(longest, int(name.size()));
    }
    const char* const data = text.constData();
    const int size = text.size();
    for (int i = 0; i < size;) {
        if (!isNameByte(data[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < size && isNameByte(data[i])) ++i;
        const int length = i - start;
        if (length >= shortest && length <= longest && names.contains(QByteArray::fromRawData(data + start, length)))
            return true;
    }
    return false;
}

// The offset just after the last word of text that is one of names, or -1.
int lastNameEnd(const QByteArray& text, const QSet<QByteArray>& names) {
    int shortest = INT_MAX, longest = 0;
    for (const QByteArray& name : names) {
        shortest = std::min(shortest, int(name.size()));
        longest = std::max(longest, int(name.size()));
    }
    const char* const data = text.constData();
    int found = -1;
    for (int i = 0; i < text.size();) {
        if (!isNameByte(data[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && isNameByte(data[i])) ++i;
        const int length = i - start;
        if (length >= shortest && length <= longest && names.contains(QByteArray::fromRawData(data + start, length)))
            found = i;
    }
    return found;
}

// What text declares of the names, parsing only the top-level statements in which one of them stands as a word: the
// cost follows those statements, not the script's size. Where the statements alone cannot tell (one does not compile,
// or two of them declare a name in a way the whole refuses), the whole text decides. Counts one parse for a text when
// any of its parts had to be parsed.
Declarations declarationsFor(const QByteArray& text, const QSet<QByteArray>& names) {
    Declarations found;
    bool parsed = false;
    const auto whole = [&] {
        const std::optional<Declarations> all = memory().of(text, true, &parsed);
        return all ? *all : Declarations();
    };
    const auto counted = [&](Declarations result) {
        if (parsed) ++parseCount;
        return result;
    };
    // Without escapes the names stand as words: the statements after the last one naming one are neither cut nor read.
    const int last = text.contains("\\u") ? -1 : lastNameEnd(text, names);
    const PieceCuts cuts = cutAtStatements(std::string_view(text.constData(), size_t(text.size())), 0, false, last);
    if (!cuts.usable) return counted(whole());
    // Strict code stays strict in every statement.
    const QByteArray strict = strictPrefix(text);
    for (size_t k = 0; k <= cuts.starts.size(); ++k) {
        const int from = k == 0 ? 0 : cuts.starts[k - 1];
        const int to = k < cuts.starts.size() ? cuts.starts[k] : text.size();
        if (last >= 0 && from > last) break;
        // Looked at in place; copied only when it may declare a name.
        if (!mayDeclare(QByteArray::fromRawData(text.constData() + from, to - from), names)) continue;
        const QByteArray piece = text.mid(from, to - from);
        const std::optional<Declarations> own = memory().of((k == 0 ? QByteArray() : strict) + piece, false, &parsed);
        if (!own) return counted(whole());
        for (auto name = own->cbegin(); name != own->cend(); ++name) {
            const auto known = found.find(name.key());
            if (known == found.end())
                found.insert(name.key(), name.value());
            else if (name.value() || known.value())
                return counted(whole());
        }
    }
    return counted(found);
}

QSet<QByteArray> utf8Names(const QStringList& names) {
    QSet<QByteArray> set;
    for (const QString& name : names) set.insert(name.toUtf8());
    return set;
}

// A script's bytes as UTF-8 text the way the editor reads them: up to a NUL byte, without a leading byte-order mark,
// CR LF as LF, and bytes that are no UTF-8 as U+FFFD. Well-formed text stays the bytes it is, never turned into
// UTF-16 and back.
QByteArray editorText(QByteArray bytes) {
    // memchr: QByteArray's own search goes a byte at a time.
    if (const void* nul = std::memchr(bytes.constData(), 0, size_t(bytes.size())))
        bytes.truncate(int(static_cast<const char*>(nul) - bytes.constData()));
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (!scriptbytes::isUtf8(bytes.constData(), size_t(bytes.size()))) bytes = QString::fromUtf8(bytes).toUtf8();
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size()))) bytes.replace("\r\n", "\n");
    return bytes;
}

// Each script the file node lists, read from the project folder: its path relative to the folder and its text.
template <typename Visit>
void forEachScript(const ProjectBounds& bounds, const QString& folder, const QString& relative, const QJsonObject& node,
                   const Visit& visit, QStringList* skipped = nullptr, const KnownScripts& known = {}) {
    const QJsonObject folders = node.value(QStringLiteral("c")).toObject();
    for (const QJsonValue& value : node.value(QStringLiteral("n")).toArray()) {
        const QString name = value.toString();
        const QString path = bounds.entry(folder, name);
        if (path.isEmpty()) continue;
        const QString inside = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        if (folders.contains(name)) {
            if (QFileInfo(path).isDir())
                forEachScript(bounds, path, inside, folders.value(name).toObject(), visit, skipped, known);
            continue;
        }
        QByteArray bytes;
        if (known && known(inside, bytes)) {
            visit(inside, bytes);
            continue;
        }
        // Scripts larger than the editor opens are named and left unread.
        qint64 size = 0;
        const boundedfile::Read read = boundedfile::read(path, bytes, &size);
        if (read == boundedfile::Read::TooLarge && skipped) skipped->append(boundedfile::tooLargeText(path, size));
        if (read != boundedfile::Read::Ok) continue;
        visit(inside, editorText(std::move(bytes)));
    }
}

}  // namespace

QStringList declaredAtTopLevel(const QString& text, const QStringList& names) {
    Parser parser;
    if (!parser.ok()) return {};
    const QStringList asked = parser.declarable(names);
    const QByteArray utf8 = text.toUtf8();
    const QSet<QByteArray> askedUtf8 = utf8Names(asked);
    if (!mayDeclare(utf8, askedUtf8)) return {};
    const Declarations declared = declarationsFor(utf8, askedUtf8);
    QStringList found;
    for (const QString& name : asked)
        if (declared.contains(name)) found << name;
    return found;
}

ScriptDeclarations scriptsDeclaring(const QString& folder, const QJsonObject& fileNode, const QStringList& names,
                                    QStringList* skipped, const KnownScripts& known) {
    ScriptDeclarations found;
    Parser parser;
    const QStringList asked = parser.ok() ? parser.declarable(names) : QStringList();
    const QSet<QByteArray> askedUtf8 = utf8Names(asked);
    const ProjectBounds bounds(folder);
    forEachScript(
        bounds, bounds.folder(), QString(), fileNode,
        [&](const QString& script, const QByteArray& utf8) {
            if (found.read.contains(script)) return;
            found.read << script;
            if (!mayDeclare(utf8, askedUtf8)) return;
            const Declarations declared = declarationsFor(utf8, askedUtf8);
            for (const QString& name : asked) {
                const auto declaration = declared.constFind(name);
                if (declaration == declared.constEnd()) continue;
                found.scripts[name] << script;
                if (*declaration) found.lexical[name] << script;
            }
        },
        skipped, known);
    return found;
}

void parseProjectScripts(const QString& folder, const QJsonObject& fileNode, const QStringList& names, QObject* context,
                         std::function<void()> then) {
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(QtConcurrent::run(&parserPool(), [folder, fileNode, names] {
        if (names.isEmpty()) return;
        Parser parser;
        if (!parser.ok()) return;
        const QSet<QByteArray> asked = utf8Names(parser.declarable(names));
        const ProjectBounds bounds(folder);
        forEachScript(bounds, bounds.folder(), QString(), fileNode, [&asked](const QString&, const QByteArray& utf8) {
            if (mayDeclare(utf8, asked)) declarationsFor(utf8, asked);
        });
    }));
}

quint64 scriptParses() {
    return parseCount;
}

quint64 scriptBytesParsed() {
    return parsedBytes;
}
