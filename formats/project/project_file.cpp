#include "formats/project/project_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVector>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "formats/project/bounded_file.h"
#include "formats/project/json_text_edit.h"
#include "formats/project/text_file.h"
#include "formats/project_loader.h"
#include "platform/paths.h"

namespace projectfile {

namespace {

// A JSON value as written, for telling whether Qt's writer would keep a document's content: strings as their exact
// bytes, numbers as their exact decimal value, objects as sorted members (duplicate keys, which Qt drops, make the
// comparison fail).
struct ExactValue {
    enum Kind { Null, False, True, Number, String, Array, Object } kind = Null;
    std::string text;  // a string's bytes, or a number in canonical form
    std::vector<std::unique_ptr<ExactValue>> items;
    std::map<std::string, std::unique_ptr<ExactValue>> members;
    bool duplicateKey = false;
};

// "-0012.50e1" -> "-125e0": sign, significant digits without leading or trailing zeros, exponent.
std::string canonicalNumber(const char* text, size_t length) {
    const std::string raw(text, length);
    size_t i = 0;
    std::string sign;
    if (i < raw.size() && raw[i] == '-') sign = "-", ++i;
    std::string digits;
    long long exponent = 0;
    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) digits += raw[i];
    if (i < raw.size() && raw[i] == '.')
        for (++i; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) digits += raw[i], --exponent;
    if (i < raw.size() && (raw[i] == 'e' || raw[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) negative = raw[i++] == '-';
        long long value = 0;
        for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i)
            if (value < 1000000000) value = value * 10 + (raw[i] - '0');
        exponent += negative ? -value : value;
    }
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    digits.erase(0, first);
    while (digits.back() == '0') digits.pop_back(), ++exponent;
    return sign + digits + "e" + std::to_string(exponent);
}

class ExactValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ExactValueBuilder> {
public:
    std::unique_ptr<ExactValue> root;

    bool Null() { return add(ExactValue::Null); }
    bool Bool(bool b) { return add(b ? ExactValue::True : ExactValue::False); }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        return add(ExactValue::Number, canonicalNumber(str, length));
    }
    bool String(const char* str, rapidjson::SizeType length, bool) {
        return add(ExactValue::String, std::string(str, length));
    }
    bool StartObject() { return open(ExactValue::Object); }
    bool Key(const char* str, rapidjson::SizeType length, bool) {
        key_ = std::string(str, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(ExactValue::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool add(ExactValue::Kind kind, std::string text = std::string()) {
        auto value = std::make_unique<ExactValue>();
        value->kind = kind;
        value->text = std::move(text);
        place(std::move(value));
        return true;
    }
    bool open(ExactValue::Kind kind) {
        auto value = std::make_unique<ExactValue>();
        value->kind = kind;
        stack_.push_back(place(std::move(value)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    // Stores value in the open container (a repeated key keeps the last value, as Qt does, and marks the object) and
    // returns where it now lives.
    ExactValue* place(std::unique_ptr<ExactValue> value) {
        ExactValue* stored = value.get();
        if (stack_.empty()) {
            root = std::move(value);
            return stored;
        }
        ExactValue* parent = stack_.back();
        if (parent->kind == ExactValue::Array) {
            parent->items.push_back(std::move(value));
            return stored;
        }
        std::unique_ptr<ExactValue>& slot = parent->members[key_];
        if (slot) parent->duplicateKey = true;
        slot = std::move(value);
        return stored;
    }
    std::vector<ExactValue*> stack_;
    std::string key_;
};

std::unique_ptr<ExactValue> parseExact(const QByteArray& bytes) {
    // Iterative, so a deeply nested file cannot exhaust the stack.
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(bytes.constData(), static_cast<size_t>(bytes.size()));
    ExactValueBuilder builder;
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<kFlags>(stream, builder).IsError()) return nullptr;
    return std::move(builder.root);
}

bool sameContent(const ExactValue& a, const ExactValue& b) {
    if (a.kind != b.kind || a.text != b.text || a.duplicateKey || b.duplicateKey) return false;
    if (a.items.size() != b.items.size() || a.members.size() != b.members.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (!sameContent(*a.items[i], *b.items[i])) return false;
    for (auto ai = a.members.begin(), bi = b.members.begin(); ai != a.members.end(); ++ai, ++bi)
        if (ai->first != bi->first || !sameContent(*ai->second, *bi->second)) return false;
    return true;
}

// The JSON object of a project file's text (its byte-order mark dropped) as every program reads it: the shared rules
// decide whether it is one and say why not; Qt then reads the text they leave, bytes that are no UTF-8 becoming
// U+FFFD.
bool qtObjectOf(const QByteArray& text, QJsonObject& object, QString* reason) {
    std::string json(text.constData(), size_t(text.size()));
    const std::string why = projectJsonRefusal(json);
    if (!why.empty()) {
        if (reason) *reason = QString::fromStdString(why);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QString::fromUtf8(json.data(), int(json.size())).toUtf8(), &error);
    if (document.isObject()) {
        object = document.object();
        return true;
    }
    if (reason) *reason = error.errorString();
    return false;
}

// The object Qt reads from a project file's bytes, the same way readProjectFile reads the file.
bool parseProjectBytes(QByteArray bytes, QJsonObject& project) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return qtObjectOf(bytes, project, nullptr);
}

bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The project file's text with "scene": {} inserted as the last member of its top-level object, or an empty array
// when the text does not end with that object's closing brace.
QByteArray withSceneInserted(const QByteArray& bytes) {
    int close = bytes.size() - 1;
    while (close >= 0 && isJsonWhitespace(bytes.at(close))) --close;
    if (close < 0 || bytes.at(close) != '}') return QByteArray();
    int last = close - 1;
    while (last >= 0 && isJsonWhitespace(bytes.at(last))) --last;
    if (last < 0) return QByteArray();
    QByteArray member;
    const bool empty = bytes.at(last) == '{';
    if (bytes.contains('\n')) {
        // Laid out over lines, like Qt's indented form: the member on a line of its own.
        const QByteArray newline = bytes.contains("\r\n") ? "\r\n" : "\n";
        member = (empty ? QByteArray() : ",") + newline + "    \"scene\": {" + newline + "    }";
    } else {
        member = empty ? "\"scene\":{}" : ",\"scene\":{}";
    }
    QByteArray result = bytes;
    result.insert(last + 1, member);
    return result;
}

}  // namespace

bool isPathComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isScriptIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    const QVector<uint> codes = name.toUcs4();
    for (int i = 0; i < codes.size(); ++i) {
        const uint c = codes[i];
        if (c == '$' || c == '_') continue;
        // Lone surrogates are no letters; U+2E2F is a letter that JavaScript keeps for syntax.
        if (c == 0x2E2F || (c >= 0xD800 && c <= 0xDFFF)) return false;
        switch (QChar::category(c)) {
            case QChar::Letter_Uppercase:
            case QChar::Letter_Lowercase:
            case QChar::Letter_Titlecase:
            case QChar::Letter_Modifier:
            case QChar::Letter_Other:
            case QChar::Number_Letter:
                continue;
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Number_DecimalDigit:
            case QChar::Punctuation_Connector:
                if (i > 0) continue;
                return false;
            default:
                if (i > 0 && (c == 0x200C || c == 0x200D)) continue;  // joiners may follow the first character
                return false;
        }
    }
    return true;
}

bool isSafeRelativePath(const QStringList& parts) {
    if (parts.isEmpty()) return false;
    for (const QString& part : parts)
        if (!isPathComponent(part)) return false;
    return true;
}

namespace {

// A relative path counts from the working folder; "//" and "." parts go, and ".." leaves the folder the kernel
// resolves (through links), as every program that opens the path finds it.
QString absoluteProjectPath(const QString& gmpPath) {
    if (gmpPath.isEmpty()) return gmpPath;
    return QString::fromStdString(platform::kernelAbsolutePath(gmpPath.toStdString()));
}

}  // namespace

Location locationOf(const QString& gmpPath) {
    Location location;
    const QFileInfo info(absoluteProjectPath(gmpPath));
    location.proName = info.fileName();
    location.proName.chop(4);
    const QFileInfo folder(info.path());
    location.folderName = folder.fileName();
    // The file system's root holds no project folder: the location stays empty.
    if (!location.folderName.isEmpty()) location.proPath = folder.path();
    return location;
}

QString openFailureReason(const QString& gmpPath) {
    const QString path = absoluteProjectPath(gmpPath);
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("工程文件不存在：") + path;
    if (info.isDir()) return QStringLiteral("不是工程文件（这是一个文件夹）：") + path;
    if (!info.isFile()) return QStringLiteral("不是工程文件（不是普通文件）：") + path;
    if (info.size() > kMaxProjectFileBytes) return tooLargeText(path, info.size());
    const int fd = boundedfile::openRegular(path);
    if (fd < 0)
        return QStringLiteral("无法读取工程文件：") + path + QStringLiteral("（") +
               QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("）");
    ::close(fd);
    if (!info.fileName().endsWith(QLatin1String(".gmp")) || info.fileName().size() <= 4)
        return QStringLiteral("不是工程文件（文件名须以 .gmp 结尾）：") + path;
    if (locationOf(path).isEmpty()) return QStringLiteral("工程文件须放在工程自己的文件夹中：") + path;
    QByteArray text;
    textfile::Form form;
    switch (readSettledText(path, text, form)) {
        case Settled::Unreadable:
            return QStringLiteral("无法读取工程文件：") + path;
        case Settled::Changing:
            return changingText(path) + QStringLiteral("，请稍后再试");
        case Settled::Ok:
            break;
    }
    return refusalText(path, text);
}

bool isProject(const QJsonObject& project) {
    return project.value(QLatin1String("proName")).isString() && project.value(QLatin1String("file")).isObject();
}

QString refusalText(const QString& path, const QByteArray& text) {
    QJsonObject project;
    QString reason;
    if (parseProjectText(text, project, &reason)) return QString();
    if (reason == notProjectReason())
        return QStringLiteral("不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）：") + path;
    return QStringLiteral("工程文件不是有效的 JSON 对象：") + path +
           (reason.isEmpty() ? QString() : QStringLiteral("（") + reason + QStringLiteral("）"));
}

QString notProjectReason() {
    return QStringLiteral("不是工程文件：没有字符串 \"proName\" 和对象 \"file\"");
}

QString tooLargeText(const QString& path, qint64 size) {
    return QStringLiteral("工程文件 %1 有 %2 MB，超过工程文件的上限 %3 MB，未读入")
        .arg(path)
        .arg(double(size) / (1 << 20), 0, 'f', 1)
        .arg(kMaxProjectFileBytes >> 20);
}

namespace {

// How often a text that does not parse is read again; the waits before the reads double from 50 ms (0.75 s in all).
constexpr int kRereads = 4;

}  // namespace

Settled readSettledText(const QString& path, QByteArray& text, textfile::Form& form, qint64* size) {
    if (!textfile::readWithForm(path, text, form, kMaxProjectFileBytes, size)) return Settled::Unreadable;
    QJsonObject project;
    if (parseProjectText(text, project)) return Settled::Ok;
    auto wait = std::chrono::milliseconds(50);
    for (int reread = 0; reread < kRereads; ++reread, wait *= 2) {
        std::this_thread::sleep_for(wait);
        const QByteArray before = textfile::inForm(text, form);
        if (!textfile::readWithForm(path, text, form, kMaxProjectFileBytes, size, true)) return Settled::Unreadable;
        if (parseProjectText(text, project) || textfile::inForm(text, form) == before) return Settled::Ok;
    }
    return Settled::Changing;
}

QString changingText(const QString& path) {
    return QStringLiteral("工程文件 %1 正在被其他程序修改（连续 %2 次读到的内容都不同）").arg(path).arg(kRereads + 1);
}

ReadStatus readProjectFile(const QString& path, QJsonObject& project) {
    QByteArray bytes;
    textfile::Form form;
    if (readSettledText(path, bytes, form) == Settled::Unreadable) return ReadStatus::OpenFailed;
    QJsonObject object;
    if (!qtObjectOf(bytes, object, nullptr) || !isProject(object)) return ReadStatus::NotAnObject;
    project = object;
    return ReadStatus::Ok;
}

namespace {

// The JSON object of a project file's text, whatever its members; false, with the reason and its line, when it is
// none.
bool parseObjectText(const QByteArray& text, QJsonObject& object, QString* reason) {
    return qtObjectOf(text, object, reason);
}

}  // namespace

bool parseProjectText(const QByteArray& text, QJsonObject& project, QString* reason) {
    QJsonObject object;
    if (!parseObjectText(text, object, reason)) return false;
    if (!isProject(object)) {
        if (reason) *reason = notProjectReason();
        return false;
    }
    project = object;
    return true;
}

QByteArray projectText(const QJsonObject& project, const QByteArray& before) {
    QJsonObject old;
    if (parseObjectText(before, old, nullptr)) {
        const QByteArray edited = jsontext::edited(before, old, project);
        if (!edited.isEmpty()) return edited;
    }
    return QJsonDocument(project).toJson(before.contains('\n') ? QJsonDocument::Indented : QJsonDocument::Compact);
}

bool saveProjectFile(const QString& path, const QJsonObject& project) {
    // A project file that does not parse is the user's to repair; never replace it.
    QJsonObject existing;
    if (QFileInfo::exists(path) && readProjectFile(path, existing) == ReadStatus::NotAnObject) return false;
    return textfile::writeFile(path, QJsonDocument(project).toJson());
}

SceneAdded addSceneMember(const QString& path, QJsonObject& project) {
    project.insert(QLatin1String("scene"), QJsonObject());
    QByteArray bytes;
    if (!textfile::readRaw(path, bytes, kMaxProjectFileBytes)) return SceneAdded::InMemoryOnly;

    // The indented rewrite when it keeps every value exactly.
    const QByteArray rewritten = QJsonDocument(project).toJson();
    std::unique_ptr<ExactValue> before = parseExact(bytes);
    std::unique_ptr<ExactValue> after = parseExact(rewritten);
    if (before && after && before->kind == ExactValue::Object && !before->members.count("scene")) {
        before->members.emplace("scene", std::make_unique<ExactValue>());
        before->members["scene"]->kind = ExactValue::Object;
        if (sameContent(*before, *after))
            return textfile::writeFile(path, rewritten) ? SceneAdded::Rewritten : SceneAdded::InMemoryOnly;
    }

    // Else the member goes into the text as it stands, when Qt then reads exactly the object in memory.
    const QByteArray inserted = withSceneInserted(bytes);
    QJsonObject check;
    if (!inserted.isEmpty() && parseProjectBytes(inserted, check) && check == project)
        return textfile::writeFile(path, inserted) ? SceneAdded::Inserted : SceneAdded::InMemoryOnly;
    return SceneAdded::InMemoryOnly;
}

QByteArray newProjectText(const QString& name) {
    // Qt escapes the string as JSON; cut it out of a one-element array.
    QByteArray quoted = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(1, quoted.size() - 2);
    return "{\"proName\":" + quoted + ",\"file\":{\"n\":[\"main.js\"]},\"scene\":{}}";
}

namespace {

int firstIndexOf(const QJsonArray& array, const QString& value) {
    for (int i = 0; i < array.size(); ++i)
        if (array.at(i).isString() && array.at(i).toString() == value) return i;
    return -1;
}

// Stores a folder node's list or map; one the node did not have stays out while it is empty, so an edit adds
// nothing to the file but its own entry.
void setPart(QJsonObject& node, const QString& key, const QJsonValue& value) {
    const bool empty = value.isArray() ? value.toArray().isEmpty() : value.toObject().isEmpty();
    if (node.contains(key) || !empty) node.insert(key, value);
}

enum class EditKind { Rename, Remove };

QJsonObject editEntry(EditKind kind, const QString& newName, QStringList parts, QJsonObject node) {
    if (parts.isEmpty()) return node;
    const QString head = parts.takeFirst();
    QJsonArray arr = node.value(QLatin1String("n")).toArray();
    QJsonObject subs = node.value(QLatin1String("c")).toObject();
    if (parts.isEmpty()) {
        const int at = firstIndexOf(arr, head);
        if (at >= 0) {
            arr.removeAt(at);
            if (kind == EditKind::Rename) arr.insert(at, newName);
        }
        if (subs.contains(head)) {
            const QJsonValue moved = subs.take(head);
            if (kind == EditKind::Rename) subs.insert(newName, moved);
        }
    } else {
        subs.insert(head, editEntry(kind, newName, parts, subs.value(head).toObject()));
    }
    setPart(node, QLatin1String("n"), arr);
    setPart(node, QLatin1String("c"), subs);
    return node;
}

}  // namespace

QJsonObject addToFileTree(const QString& name, QStringList folderParts, QJsonObject node) {
    if (folderParts.isEmpty()) return node;
    const QString head = folderParts.takeFirst();
    const QJsonArray arr = node.value(QLatin1String("n")).toArray();
    QJsonObject subs = node.value(QLatin1String("c")).toObject();
    if (folderParts.isEmpty()) {
        QJsonObject target = subs.contains(head) ? subs.value(head).toObject() : QJsonObject();
        QJsonArray tArr = target.value(QLatin1String("n")).toArray();
        QJsonObject tSubs = target.value(QLatin1String("c")).toObject();
        int k = 0;
        while (k < tArr.size() && tSubs.contains(tArr.at(k).toString())) ++k;
        if (firstIndexOf(tArr, name) < 0) tArr.insert(k, name);
        if (!name.contains(QLatin1String(".js")) && !tSubs.contains(name)) tSubs.insert(name, QJsonObject());
        setPart(target, QLatin1String("n"), tArr);
        setPart(target, QLatin1String("c"), tSubs);
        subs.insert(head, target);
    } else {
        subs.insert(head, addToFileTree(name, folderParts, subs.value(head).toObject()));
    }
    setPart(node, QLatin1String("n"), arr);
    setPart(node, QLatin1String("c"), subs);
    return node;
}

QJsonObject renameInFileTree(const QString& newName, QStringList itemParts, QJsonObject node) {
    return editEntry(EditKind::Rename, newName, itemParts, node);
}

QJsonObject removeFromFileTree(const QString& name, QStringList itemParts, QJsonObject node) {
    Q_UNUSED(name);
    return editEntry(EditKind::Remove, QString(), itemParts, node);
}

}  // namespace projectfile
