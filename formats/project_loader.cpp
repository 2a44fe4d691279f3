#include "formats/project_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include <rapidjson/document.h>

namespace {

// Deeper folder nesting than this is ignored, so a hostile project file cannot
// exhaust the stack.
constexpr int kMaxTreeDepth = 256;

void reportOpenFailure() {
    std::fputs("Failed to open file!\n", stderr);
}

bool appendFile(std::string& text, const std::string& path) {
    std::string content;
    if (!readTextFile(path, content)) return false;
    text += content;
    text += "\n\n";
    return true;
}

void appendFileTree(std::string& text, const std::string& folder, const std::string& relative,
                    const rapidjson::Value& node, int depth) {
    if (!node.IsObject() || depth > kMaxTreeDepth) return;
    auto n = node.FindMember("n");
    if (n == node.MemberEnd() || !n->value.IsArray()) return;
    auto c = node.FindMember("c");
    const rapidjson::Value* children = (c != node.MemberEnd() && c->value.IsObject()) ? &c->value : nullptr;

    for (const auto& entry : n->value.GetArray()) {
        if (!entry.IsString()) continue;
        std::string name(entry.GetString(), entry.GetStringLength());
        if (name == "main.js") continue;
        std::string filePath = relative.empty() ? folder + "/" + name : folder + "/" + relative + "/" + name;
        std::string childRelative = relative.empty() ? name : relative + "/" + name;

        bool opened = appendFile(text, filePath);
        const rapidjson::Value* sub = nullptr;
        if (children) {
            auto it = children->FindMember(entry);
            if (it != children->MemberEnd() && it->value.IsObject()) sub = &it->value;
        }
        if (sub) appendFileTree(text, folder, childRelative, *sub, depth + 1);
        if (!opened && !sub) {
            // The rest of this folder level is skipped; the caller goes on.
            reportOpenFailure();
            return;
        }
    }
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool readTextFile(const std::string& path, std::string& out) {
    // Non-blocking, so a FIFO among the names cannot hang the open; it is then refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string raw;
    raw.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        raw.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);

    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(raw[i]);
    }
    return true;
}

std::string loadProject(const std::string& path) {
    std::string text;
    if (!endsWith(path, ".gmp")) return text;

    std::string json;
    if (!readTextFile(path, json)) {
        reportOpenFailure();
        return text;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        std::fputs("Invalid project file\n", stderr);
        return text;
    }

    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = path;

    auto scene = doc.FindMember("scene");
    if (scene != doc.MemberEnd() && scene->value.IsObject()) {
        auto names = scene->value.FindMember("name");
        if (names != scene->value.MemberEnd() && names->value.IsArray()) {
            for (const auto& entry : names->value.GetArray()) {
                if (!entry.IsString()) continue;
                std::string name(entry.GetString(), entry.GetStringLength());
                auto pos = name.find(".scene");
                if (name.size() <= 5 || pos == std::string::npos) continue;
                name.erase(pos, 6);
                if (!appendFile(text, folder + "/" + "/scene/" + name + ".js")) {
                    reportOpenFailure();
                    return text;
                }
            }
        }
    }

    auto file = doc.FindMember("file");
    if (file != doc.MemberEnd() && file->value.IsObject()) appendFileTree(text, folder, "", file->value, 0);

    if (!appendFile(text, folder + "/main.js")) reportOpenFailure();
    return text;
}
