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

#include "formats/script_encoding.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

namespace {

// A project file nested deeper than this (arrays and objects) is refused, as the IDE's JSON reader refuses it; so
// the folder tree, two levels of nesting per folder, never reaches half of it and every program reads the same tree.
constexpr int kMaxJsonNesting = 1024;
constexpr int kMaxTreeDepth = kMaxJsonNesting;

// The largest project file read, as in the IDE; reading stops past it.
constexpr size_t kMaxProjectFileBytes = size_t{32} << 20;

const char kFileSeparator[] = "\n\n";
constexpr size_t kFileSeparatorSize = 2;

// Names the file and why it did not open.
void reportOpenFailure(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "Failed to open file! %s: %s\n", path.c_str(), why.c_str());
}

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

enum class ReadResult { Ok, Missing, TooLarge };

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

// Reads a regular file whole, CR LF as LF. An empty requiredFolder accepts any
// location; otherwise the file must resolve inside it. The text may take at most
// budget bytes: longer files stop reading at once. why gets the reason of a Missing.
ReadResult readText(const std::string& path, const std::string* requiredFolder, size_t budget, std::string& out,
                    std::string& why) {
    // Non-blocking, so a FIFO among the names cannot hang the open; it is then refused below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        why = std::strerror(errno);
        return ReadResult::Missing;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return ReadResult::Missing;
    }
    if (requiredFolder && !isInside(resolvedPathOf(fd.get(), path), *requiredFolder)) {
        why = "a link out of the project folder";
        return ReadResult::Missing;
    }

    out.clear();
    out.reserve(std::min(static_cast<size_t>(st.st_size), budget));
    char buf[65536];
    bool pendingCr = false;  // a CR at the end of the last chunk, held back until the next byte is known
    for (;;) {
        const ssize_t got = ::read(fd.get(), buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            return ReadResult::Missing;
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buf[i];
            if (pendingCr && c != '\n') out.push_back('\r');
            pendingCr = c == '\r';
            if (!pendingCr) out.push_back(c);
        }
        if (out.size() > budget) return ReadResult::TooLarge;
    }
    if (pendingCr) out.push_back('\r');
    return out.size() > budget ? ReadResult::TooLarge : ReadResult::Ok;
}

class Loader {
public:
    Loader(std::string folder, size_t maxBytes)
        : folder_(std::move(folder)),
          realFolder_(resolvedPath(folder_)),
          projectName_(std::filesystem::path(folder_).filename().string()),
          maxBytes_(maxBytes) {}

    // False when the file is missing (or not allowed): reportMissing() then names it. Check stopped() after a false.
    bool appendFile(const std::string& path, const std::string& relative) {
        if (stopped()) return false;
        const size_t used = text_.size() + kFileSeparatorSize;
        const size_t budget = used <= maxBytes_ ? maxBytes_ - used : 0;
        std::string content;
        switch (readText(path, &realFolder_, budget, content, missingWhy_)) {
            case ReadResult::Missing:
                missingPath_ = path;
                return false;
            case ReadResult::TooLarge:
                tooLarge_ = true;
                return false;
            case ReadResult::Ok:
                break;
        }
        if (used > maxBytes_) {
            tooLarge_ = true;
            return false;
        }
        if (!decode(content, relative)) return false;
        // GBK grows as UTF-8.
        if (content.size() > budget) {
            tooLarge_ = true;
            return false;
        }
        parts_.push_back(ProjectScriptPart{relative, text_.size()});
        text_ += content;
        text_ += kFileSeparator;
        return true;
    }

    // Returns false once the text has grown too large; the whole load then stops.
    bool appendFileTree(const std::string& relative, const rapidjson::Value& node, int depth) {
        if (!node.IsObject() || depth > kMaxTreeDepth) return true;
        const rapidjson::Value* n = member(node, "n");
        if (!n || !n->IsArray()) return true;
        const rapidjson::Value* c = member(node, "c");
        std::unordered_map<std::string_view, const rapidjson::Value*> children;
        if (c && c->IsObject()) children = membersByName(*c);

        for (const auto& entry : n->GetArray()) {
            if (!entry.IsString()) continue;
            std::string name(entry.GetString(), entry.GetStringLength());
            if (name == "main.js") continue;
            // A name that would lead elsewhere is neither read nor descended into.
            const bool usable = isSinglePathComponent(name);
            const std::string childRelative = relative.empty() ? name : relative + "/" + name;

            const bool opened = usable && appendFile(folder_ + "/" + childRelative, childRelative);
            if (stopped()) return false;
            const rapidjson::Value* sub = nullptr;
            if (usable) {
                auto it = children.find(name);
                if (it != children.end() && it->second->IsObject()) sub = it->second;
            }
            if (sub && !appendFileTree(childRelative, *sub, depth + 1)) return false;
            if (!opened && !sub) {
                // The rest of this folder level is skipped; the caller goes on.
                if (usable)
                    reportMissing();
                else
                    reportOpenFailure(folder_ + "/" + childRelative, "not a single file name");
                return true;
            }
        }
        return true;
    }

    const std::string& folder() const { return folder_; }
    // The file of the last failed appendFile and why it did not open.
    void reportMissing() const { reportOpenFailure(missingPath_, missingWhy_); }
    bool tooLarge() const { return tooLarge_; }
    bool unreadable() const { return unreadable_; }
    // The load has ended: the text grew too large or a script cannot be read as text.
    bool stopped() const { return tooLarge_ || unreadable_; }
    std::string takeText() { return std::move(text_); }
    std::vector<ProjectScriptPart> takeParts() { return std::move(parts_); }

private:
    // A script is read as the editor reads it, and said so when it is not UTF-8. False, with a line naming it, when
    // it cannot be read as text at all.
    bool decode(std::string& content, const std::string& relative) {
        const std::string name = projectName_ + "/" + relative;
        int nulLine = 0;
        switch (scriptbytes::decode(content, &nulLine)) {
            case scriptbytes::Encoding::Utf8:
                return true;
            case scriptbytes::Encoding::Gbk:
                std::fprintf(stderr, "%s: not UTF-8; read as GBK\n", name.c_str());
                return true;
            case scriptbytes::Encoding::HasNul:
                std::fprintf(stderr, "%s:%d: NUL byte in the script; the game cannot run\n", name.c_str(), nulLine);
                break;
            case scriptbytes::Encoding::Undecodable:
                std::fprintf(stderr, "%s: neither UTF-8 nor GBK text; the game cannot run\n", name.c_str());
                break;
        }
        unreadable_ = true;
        return false;
    }

    std::string folder_;
    std::string realFolder_;
    std::string projectName_;
    size_t maxBytes_;
    std::string text_;
    std::vector<ProjectScriptPart> parts_;
    bool tooLarge_ = false;
    bool unreadable_ = false;
    std::string missingPath_, missingWhy_;
};

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

ProjectLoadResult finish(Loader& loader) {
    ProjectLoadResult result;
    if (loader.tooLarge()) {
        result.status = ProjectLoadStatus::TooLarge;
        return result;
    }
    if (loader.unreadable()) {
        result.status = ProjectLoadStatus::Unreadable;
        return result;
    }
    result.text = loader.takeText();
    result.parts = loader.takeParts();
    return result;
}

}  // namespace

bool readTextFile(const std::string& path, std::string& out) {
    std::string why;
    return readText(path, nullptr, std::numeric_limits<size_t>::max(), out, why) == ReadResult::Ok;
}

ProjectLoadResult loadProjectScripts(const std::string& path, size_t maxBytes) {
    ProjectLoadResult result;
    if (!endsWith(path, ".gmp")) {
        result.status = ProjectLoadStatus::NotProject;
        return result;
    }

    std::string json, why;
    switch (readText(path, nullptr, kMaxProjectFileBytes, json, why)) {
        case ReadResult::Ok:
            break;
        case ReadResult::TooLarge:
            reportOpenFailure(path, "larger than a project file may be (32 MB)");
            result.status = ProjectLoadStatus::OpenFailed;
            return result;
        case ReadResult::Missing:
            reportOpenFailure(path, why);
            result.status = ProjectLoadStatus::OpenFailed;
            return result;
    }
    // A byte-order mark is no part of the text, as the IDE reads it.
    const size_t textStart = json.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str() + textStart, json.size() - textStart);
    if (doc.HasParseError() || !doc.IsObject() ||
        jsonNesting(json.c_str() + textStart, json.size() - textStart) > kMaxJsonNesting) {
        std::fputs("Invalid project file\n", stderr);
        result.status = ProjectLoadStatus::OpenFailed;
        return result;
    }
    const rapidjson::Value* proName = member(doc, "proName");
    const rapidjson::Value* file = member(doc, "file");
    if (!proName || !proName->IsString() || !file || !file->IsObject()) {
        std::fprintf(stderr, "Invalid project file %s: a project file holds a \"proName\" string and a \"file\" tree\n",
                     path.c_str());
        result.status = ProjectLoadStatus::OpenFailed;
        return result;
    }

    // The folder that holds the project file, also when the path is the file's bare name; a ".." in the path leaves
    // the folder the kernel resolves, not the name written before it.
    std::string folder = std::filesystem::path(platform::kernelAbsolutePath(path)).parent_path().string();
    if (folder.empty()) folder = "/";
    Loader loader(folder, maxBytes);

    const rapidjson::Value* scene = member(doc, "scene");
    const rapidjson::Value* names = scene ? member(*scene, "name") : nullptr;
    if (names && names->IsArray()) {
        for (const auto& entry : names->GetArray()) {
            if (!entry.IsString()) continue;
            std::string name(entry.GetString(), entry.GetStringLength());
            auto pos = name.find(".scene");
            if (name.size() <= 5 || pos == std::string::npos) continue;
            name.erase(pos, 6);
            const std::string script = name + ".js";
            if (!isSinglePathComponent(script)) {
                reportOpenFailure(folder + "/scene/" + script, "not a single file name");
                return finish(loader);
            }
            if (!loader.appendFile(folder + "/scene/" + script, "scene/" + script)) {
                if (!loader.stopped()) loader.reportMissing();
                return finish(loader);
            }
        }
    }

    if (!loader.appendFileTree("", *file, 0)) return finish(loader);

    if (!loader.appendFile(folder + "/main.js", "main.js") && !loader.stopped()) loader.reportMissing();
    return finish(loader);
}

std::string loadProject(const std::string& path) {
    return loadProjectScripts(path).text;
}
