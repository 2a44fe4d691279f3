#include "formats/project_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "formats/script_encoding.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

namespace {

// A project file nested deeper than this (arrays and objects) is refused, as the IDE's JSON reader refuses it; so
// the folder tree, two levels of nesting per folder, never reaches half of it and every program reads the same tree.
constexpr int kMaxJsonNesting = 1024;
constexpr int kMaxTreeDepth = kMaxJsonNesting;

// The largest project file read, by its size on disk, as in the IDE.
constexpr long long kMaxProjectFileBytes = 32LL << 20;

const char kFileSeparator[] = "\n\n";
constexpr size_t kFileSeparatorSize = 2;

// True when name can stand for one entry of a folder: not empty, not "." or "..",
// and without "/", "\" or NUL.
bool isSinglePathComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The deepest nesting of arrays and objects in JSON text that parsed.
int jsonNesting(const char* text, size_t size) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Control characters inside strings written as escapes: the IDE's JSON reader takes them raw, the strict parser
// does not.
std::string escapedControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\' && i + 1 < text.size()) {
                out += c;
                out += text[++i];
                continue;
            }
            if (c == '"') inString = false;
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
                continue;
            }
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return out;
}

// The value of key in object, or null. A repeated key counts by its last occurrence, as JavaScript's JSON.parse and
// the IDE read it.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    const std::string_view wanted(key);
    for (auto it = object.MemberEnd(); it != object.MemberBegin();) {
        --it;
        if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == wanted) return &it->value;
    }
    return nullptr;
}

// The members of an object by name, the last of repeated names winning, for lookups by every entry of a folder.
std::unordered_map<std::string_view, const rapidjson::Value*> membersByName(const rapidjson::Value& object) {
    std::unordered_map<std::string_view, const rapidjson::Value*> members;
    members.reserve(object.MemberCount());
    for (const auto& m : object.GetObject())
        members[std::string_view(m.name.GetString(), m.name.GetStringLength())] = &m.value;
    return members;
}

std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Where the opened file really lies; taken from the descriptor, so a link swapped
// after the open cannot redirect the check.
std::string resolvedPathOf(int fd, const std::string& path) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<size_t>(n));
    return resolvedPath(path);
}

bool isInside(const std::string& resolved, const std::string& folder) {
    if (resolved.empty() || folder.empty()) return false;
    if (folder == "/") return resolved[0] == '/';
    return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
           resolved[folder.size()] == '/';
}

ProjectIssue issueOf(ProjectIssue::Kind kind, const std::string& path, const std::string& relative,
                     ProjectOpenFailure failure = ProjectOpenFailure::NotThere, const std::string& why = {},
                     long long size = 0, int line = 0) {
    ProjectIssue issue;
    issue.kind = kind;
    issue.path = path;
    issue.relative = relative;
    issue.failure = failure;
    issue.why = why;
    issue.size = size;
    issue.line = line;
    return issue;
}

enum class ReadResult { Ok, Failed, TooLarge };

struct OpenError {
    ProjectOpenFailure failure = ProjectOpenFailure::NotThere;
    std::string why;
    bool folder = false;
    long long size = 0;
};

// Reads a regular file whole when it holds at most maxBytes on disk. An empty requiredFolder accepts any location;
// otherwise the file must resolve inside it.
ReadResult readBytes(const std::string& path, const std::string* requiredFolder, long long maxBytes, std::string& out,
                     OpenError& error) {
    // Non-blocking, so a FIFO among the names cannot hang the open; it is then refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        error.failure =
            errno == ENOENT || errno == ENOTDIR ? ProjectOpenFailure::NotThere : ProjectOpenFailure::Unreadable;
        error.why = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error.failure = ProjectOpenFailure::Unreadable;
        error.why = std::strerror(errno);
        return ReadResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        error.folder = true;
        error.failure = ProjectOpenFailure::NotRegular;
        error.why = std::strerror(EISDIR);
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error.failure = ProjectOpenFailure::NotRegular;
        error.why = "not a regular file";
        return ReadResult::Failed;
    }
    if (requiredFolder && !isInside(resolvedPathOf(fd.get(), path), *requiredFolder)) {
        error.failure = ProjectOpenFailure::OutsideProject;
        error.why = "a link out of the project folder";
        return ReadResult::Failed;
    }
    if (st.st_size > maxBytes) {
        error.size = st.st_size;
        return ReadResult::TooLarge;
    }
    out.clear();
    // Room for the line end a joiner puts behind the text, so that it need not be moved for it.
    out.reserve(static_cast<size_t>(st.st_size) + 2);
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            error.failure = ProjectOpenFailure::Unreadable;
            error.why = std::strerror(errno);
            return ReadResult::Failed;
        }
        if (got == 0) break;
        out.append(buf, static_cast<size_t>(got));
        // A file that grows while it is read stops at the limit.
        if (static_cast<long long>(out.size()) > maxBytes) {
            error.size = static_cast<long long>(out.size());
            return ReadResult::TooLarge;
        }
    }
    return ReadResult::Ok;
}

void dropByteOrderMark(std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

void crLfAsLf(std::string& text) {
    // A text without CR is left untouched rather than written over whole.
    const size_t firstCr = text.find('\r');
    if (firstCr == std::string::npos) return;
    size_t to = firstCr;
    for (size_t from = firstCr; from < text.size(); ++from) {
        if (text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n') continue;
        text[to++] = text[from];
    }
    text.resize(to);
}

// Why json (a project file's text without its byte-order mark) is no project JSON, in the words every program
// prints, or empty when doc now holds its object. The text is made ready for any JSON parser first: CR LF read as LF,
// the text ending at a NUL byte (a raw NUL, which no program of the system writes, leaves the JSON before it; a
// "\u0000" escape is a character of its string), control characters inside strings taken as escapes. Bytes that are
// no UTF-8 stay as they are, so a listed name written so still finds its file. Nothing is skipped before the object:
// a stray byte where the object should start is refused, not taken for part of a byte-order mark.
std::string parsedProjectJson(std::string& json, rapidjson::Document& doc) {
    crLfAsLf(json);
    int nulLine = 0;
    if (const size_t nul = json.find('\0'); nul != std::string::npos) {
        nulLine = 1 + static_cast<int>(std::count(json.begin(), json.begin() + static_cast<long>(nul), '\n'));
        json.resize(nul);
    }
    json = escapedControls(json);
    // A plain string stream: the parser's own UTF-8 stream would drop any of the byte-order mark's bytes first.
    rapidjson::StringStream stream(json.c_str());
    doc.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    const auto lineAt = [&json](size_t offset) {
        offset = std::min(offset, json.size());
        return 1 + static_cast<int>(std::count(json.begin(), json.begin() + static_cast<long>(offset), '\n'));
    };
    if (doc.HasParseError()) {
        if (nulLine > 0) return "line " + std::to_string(nulLine) + ": the text ends at a NUL byte";
        const size_t offset = doc.GetErrorOffset();
        std::string why = "line " + std::to_string(lineAt(offset)) + ": " + rapidjson::GetParseError_En(doc.GetParseError());
        if (offset < json.size()) {
            const auto byte = static_cast<unsigned char>(json[offset]);
            if (byte >= 0x80 || byte < 0x20) {
                char hex[16];
                std::snprintf(hex, sizeof hex, " (byte 0x%02X)", byte);
                why += hex;
            }
        }
        return why;
    }
    if (!doc.IsObject()) return "line 1: not a JSON object";
    if (jsonNesting(json.c_str(), json.size()) > kMaxJsonNesting)
        return "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
    return std::string();
}

class Walker {
public:
    Walker(std::string folder, ProjectScriptSink& sink, ProjectScriptBound bound)
        : folder_(std::move(folder)),
          realFolder_(resolvedPath(folder_)),
          folderName_(std::filesystem::path(folder_).filename().string()),
          sink_(sink),
          bound_(bound) {}

    // Reads one listed script and hands it on. True when it was handed on; false when it is not there as a file
    // (error says why) or the load has ended (check ended()).
    bool appendFile(ProjectScriptKind kind, const std::string& relative, OpenError& error) {
        const std::string path = folder_ + "/" + relative;
        std::string text;
        switch (readBytes(path, &realFolder_, bound_.bytes, text, error)) {
            case ReadResult::Failed:
                return false;
            case ReadResult::TooLarge:
                if (!bound_.refuses) {
                    status_ = ProjectLoadStatus::TooLarge;
                    return false;
                }
                {
                    ProjectIssue issue = issueOf(ProjectIssue::Kind::ScriptTooLarge, path, relative,
                                                 ProjectOpenFailure::NotThere, "", error.size, 0);
                    issue.limit = bound_.bytes;
                    report(issue);
                }
                status_ = ProjectLoadStatus::Refused;
                return false;
            case ReadResult::Ok:
                break;
        }
        if (bound_.noted > 0 && static_cast<long long>(text.size()) > bound_.noted) {
            ProjectIssue issue = issueOf(ProjectIssue::Kind::ScriptBeyondEditor, path, relative,
                                         ProjectOpenFailure::NotThere, "", static_cast<long long>(text.size()), 0);
            issue.limit = bound_.noted;
            report(issue);
        }
        dropByteOrderMark(text);
        crLfAsLf(text);
        // The engine's reading of UTF-8 drops one more leading byte-order mark.
        dropByteOrderMark(text);
        int nulLine = 0;
        switch (scriptbytes::decode(text, &nulLine)) {
            case scriptbytes::Encoding::Utf8:
                break;
            case scriptbytes::Encoding::Gbk:
                report(issueOf(ProjectIssue::Kind::ReadAsGbk, path, relative));
                break;
            case scriptbytes::Encoding::HasNul:
                report(issueOf(ProjectIssue::Kind::ScriptHasNul, path, relative, ProjectOpenFailure::NotThere, "", 0,
                               nulLine));
                status_ = ProjectLoadStatus::Refused;
                return false;
            case scriptbytes::Encoding::Undecodable:
                report(issueOf(ProjectIssue::Kind::ScriptUndecodable, path, relative));
                status_ = ProjectLoadStatus::Refused;
                return false;
        }
        if (!sink_.script(kind, relative, text)) {
            status_ = ProjectLoadStatus::TooLarge;
            return false;
        }
        return true;
    }

    // The walk goes on, so that every listed script that does not open is named; the load is refused at its end.
    void refuseNotOpened(const std::string& relative, const OpenError& error) {
        report(issueOf(ProjectIssue::Kind::ScriptNotOpened, folder_ + "/" + relative, relative, error.failure,
                       error.why, 0, 0));
        notOpened_ = true;
    }

    void appendScene(const std::string& script) {
        const std::string relative = "scene/" + script;
        if (!isSinglePathComponent(script)) {
            report(issueOf(ProjectIssue::Kind::NameNotSingle, folder_ + "/" + relative, relative));
            return;
        }
        OpenError error;
        if (appendFile(ProjectScriptKind::Scene, relative, error) || ended()) return;
        // Only the IDE compiles scenes; a scene not compiled yet leaves its class out, and the game says so when it
        // needs it.
        if (error.failure == ProjectOpenFailure::NotThere)
            report(issueOf(ProjectIssue::Kind::SceneNotCompiled, folder_ + "/" + relative, relative));
        else
            refuseNotOpened(relative, error);
    }

    void appendFileTree(const std::string& relative, const rapidjson::Value& node, int depth) {
        if (!node.IsObject() || depth > kMaxTreeDepth) return;
        const rapidjson::Value* n = member(node, "n");
        if (!n || !n->IsArray()) return;
        const rapidjson::Value* c = member(node, "c");
        std::unordered_map<std::string_view, const rapidjson::Value*> children;
        if (c && c->IsObject()) children = membersByName(*c);

        for (const auto& entry : n->GetArray()) {
            if (!entry.IsString()) continue;
            const std::string name(entry.GetString(), entry.GetStringLength());
            if (name == "main.js") continue;
            const std::string childRelative = relative.empty() ? name : relative + "/" + name;
            // A name that would lead elsewhere is neither read nor descended into.
            if (!isSinglePathComponent(name)) {
                report(issueOf(ProjectIssue::Kind::NameNotSingle, folder_ + "/" + childRelative, childRelative));
                continue;
            }
            const rapidjson::Value* sub = nullptr;
            auto it = children.find(name);
            if (it != children.end() && it->second->IsObject()) sub = it->second;

            OpenError error;
            const bool opened = appendFile(ProjectScriptKind::Tree, childRelative, error);
            if (ended()) return;
            // A listed folder holds no script itself; one with a node is descended into.
            if (!opened && !sub && !error.folder) {
                refuseNotOpened(childRelative, error);
                continue;
            }
            if (sub) appendFileTree(childRelative, *sub, depth + 1);
            if (ended()) return;
        }
    }

    void appendMain(bool listed) {
        OpenError error;
        if (appendFile(ProjectScriptKind::Main, "main.js", error) || ended()) return;
        if (listed || error.failure != ProjectOpenFailure::NotThere)
            refuseNotOpened("main.js", error);
        else
            report(issueOf(ProjectIssue::Kind::MainMissing, folder_ + "/main.js", "main.js"));
    }

    bool ended() const { return status_ != ProjectLoadStatus::Joined; }
    ProjectLoadStatus status() const {
        return status_ == ProjectLoadStatus::Joined && notOpened_ ? ProjectLoadStatus::Refused : status_;
    }

private:
    void report(ProjectIssue issue) {
        issue.name = folderName_ + "/" + issue.relative;
        sink_.issue(issue);
    }

    std::string folder_;
    std::string realFolder_;
    std::string folderName_;
    ProjectScriptSink& sink_;
    ProjectScriptBound bound_;
    ProjectLoadStatus status_ = ProjectLoadStatus::Joined;
    bool notOpened_ = false;  // a listed script did not open
};

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool listsMain(const rapidjson::Value* file) {
    const rapidjson::Value* n = file ? member(*file, "n") : nullptr;
    if (!n || !n->IsArray()) return false;
    for (const auto& entry : n->GetArray())
        if (entry.IsString() && std::string_view(entry.GetString(), entry.GetStringLength()) == "main.js") return true;
    return false;
}

// The runtime's joining: each file followed by a blank line, never beyond maxBytes; issues on standard error.
class RuntimeSink : public ProjectScriptSink {
public:
    explicit RuntimeSink(size_t maxBytes) : maxBytes_(maxBytes) {}

    bool script(ProjectScriptKind, const std::string& relative, std::string& text) override {
        if (text_.size() > maxBytes_ || maxBytes_ - text_.size() < text.size() + kFileSeparatorSize) return false;
        parts_.push_back(ProjectScriptPart{relative, text_.size()});
        text_ += text;
        text_ += kFileSeparator;
        return true;
    }

    void issue(const ProjectIssue& issue) override {
        // A NUL inside a listed name is shown, not taken for the line's end.
        std::string line = projectIssueLine(issue);
        for (size_t at; (at = line.find('\0')) != std::string::npos;) line.replace(at, 1, "\\0");
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    std::string text_;
    std::vector<ProjectScriptPart> parts_;

private:
    size_t maxBytes_;
};

}  // namespace

std::string projectIssueLine(const ProjectIssue& issue) {
    const std::string& name = issue.name;
    switch (issue.kind) {
        case ProjectIssue::Kind::ProjectUnreadable:
            return "Failed to open file! " + issue.path + ": " + issue.why;
        case ProjectIssue::Kind::ProjectTooLarge:
            return "Failed to open file! " + issue.path + ": larger than a project file may be (32 MB)";
        case ProjectIssue::Kind::ProjectInvalid:
            return "Invalid project file " + issue.path + ": not a JSON object (" + issue.why + ")";
        case ProjectIssue::Kind::NameNotSingle:
            return name + ": not a single file name; left out";
        case ProjectIssue::Kind::SceneNotCompiled:
            return name + ": the scene is not compiled yet; left out";
        case ProjectIssue::Kind::MainMissing:
            return name + ": not there; left out";
        case ProjectIssue::Kind::ScriptNotOpened:
            return "Failed to open file! " + issue.path + ": " + issue.why;
        case ProjectIssue::Kind::ScriptTooLarge: {
            // In MiB to a tenth, rounded down: a file just over the limit never reads as more than it is.
            const long long tenths = static_cast<long long>(issue.size) * 10 / (1 << 20);
            return name + ": " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                   " MiB, larger than " + std::to_string(issue.limit >> 20) + " MiB; the game cannot run";
        }
        case ProjectIssue::Kind::ScriptHasNul:
            return name + ":" + std::to_string(issue.line) + ": NUL byte in the script; the game cannot run";
        case ProjectIssue::Kind::ScriptUndecodable:
            return name + ": neither UTF-8 nor GBK text; the game cannot run";
        case ProjectIssue::Kind::ReadAsGbk:
            return name + ": not UTF-8; read as GBK";
        case ProjectIssue::Kind::ScriptBeyondEditor:
            return name + ": larger than the editor opens (" + std::to_string(issue.limit >> 20) +
                   " MiB); the game runs it";
    }
    return name;
}

std::string projectJsonRefusal(std::string& json) {
    rapidjson::Document doc;
    return parsedProjectJson(json, doc);
}

ProjectLoadStatus readProjectScripts(const std::string& path, ProjectScriptSink& sink, ProjectFileFacts* facts,
                                     ProjectScriptBound bound, ProjectScriptSet scripts) {
    if (!endsWith(path, ".gmp")) return ProjectLoadStatus::NotProject;

    std::string json;
    OpenError error;
    switch (readBytes(path, nullptr, kMaxProjectFileBytes, json, error)) {
        case ReadResult::Ok:
            break;
        case ReadResult::TooLarge:
            sink.issue(issueOf(ProjectIssue::Kind::ProjectTooLarge, path, "", ProjectOpenFailure::NotThere, "",
                               error.size, 0));
            return ProjectLoadStatus::OpenFailed;
        case ReadResult::Failed:
            sink.issue(issueOf(ProjectIssue::Kind::ProjectUnreadable, path, "", error.failure, error.why, 0, 0));
            return ProjectLoadStatus::OpenFailed;
    }
    dropByteOrderMark(json);
    rapidjson::Document doc;
    if (std::string why = parsedProjectJson(json, doc); !why.empty()) {
        sink.issue(issueOf(ProjectIssue::Kind::ProjectInvalid, path, "", ProjectOpenFailure::NotThere, why, 0, 0));
        return ProjectLoadStatus::OpenFailed;
    }

    // The folder that holds the project file, also when the path is the file's bare name; a ".." in the path leaves
    // the folder the kernel resolves, not the name written before it.
    std::string folder = std::filesystem::path(platform::kernelAbsolutePath(path)).parent_path().string();
    if (folder.empty()) folder = "/";
    const rapidjson::Value* proName = member(doc, "proName");
    const rapidjson::Value* file = member(doc, "file");
    if (file && !file->IsObject()) file = nullptr;
    if (facts) {
        facts->folder = folder;
        facts->proName = proName && proName->IsString() ? std::string(proName->GetString(), proName->GetStringLength())
                                                        : std::string();
        facts->isIdeProject = proName && proName->IsString() && file;
    }
    Walker walker(folder, sink, bound);

    const rapidjson::Value* scene = member(doc, "scene");
    const rapidjson::Value* names = scene ? member(*scene, "name") : nullptr;
    if (scripts != ProjectScriptSet::Others && names && names->IsArray()) {
        for (const auto& entry : names->GetArray()) {
            if (!entry.IsString()) continue;
            std::string name(entry.GetString(), entry.GetStringLength());
            auto pos = name.find(".scene");
            if (name.size() <= 5 || pos == std::string::npos) continue;
            name.erase(pos, 6);
            walker.appendScene(name + ".js");
            if (walker.ended()) return walker.status();
        }
    }
    if (scripts == ProjectScriptSet::Scenes) return walker.status();
    if (file) walker.appendFileTree("", *file, 0);
    if (walker.ended()) return walker.status();
    walker.appendMain(listsMain(file));
    return walker.status();
}

ProjectLoadResult loadProjectScripts(const std::string& path, size_t maxBytes) {
    ProjectLoadResult result;
    RuntimeSink sink(maxBytes);
    ProjectScriptBound bound;
    bound.bytes = static_cast<long long>(std::min<size_t>(maxBytes, std::numeric_limits<long long>::max()));
    bound.refuses = false;
    result.status = readProjectScripts(path, sink, nullptr, bound);
    if (result.status == ProjectLoadStatus::Joined) {
        result.text = std::move(sink.text_);
        result.parts = std::move(sink.parts_);
    }
    return result;
}

std::string loadProject(const std::string& path) {
    return loadProjectScripts(path).text;
}
