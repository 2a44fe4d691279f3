#include "runtime/script_line_map.h"
#include "runtime/json_text.h"

#include "formats/script_encoding.h"

#include <algorithm>
#include <cctype>

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One value of a source map's "mappings" in base-64 VLQ.
void appendVlq(std::string& out, int value) {
    unsigned int v =
        value < 0 ? ((static_cast<unsigned int>(-value)) << 1) | 1u : static_cast<unsigned int>(value) << 1;
    do {
        unsigned int digit = v & 31u;
        v >>= 5;
        if (v) digit |= 32u;
        out.push_back(kBase64[digit]);
    } while (v);
}

std::string base64(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned int n = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                               static_cast<unsigned char>(bytes[i + 2]);
        out += {kBase64[n >> 18], kBase64[(n >> 12) & 63], kBase64[(n >> 6) & 63], kBase64[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned int n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kBase64[n >> 18], kBase64[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned int n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {kBase64[n >> 18], kBase64[(n >> 12) & 63], kBase64[(n >> 6) & 63], '='};
    }
    return out;
}

void appendJsonString(std::string& out, const std::string& text) {
    out += jsonQuote(text);
}

}  // namespace

ScriptLineMap::ScriptLineMap(const std::string& script, size_t partsBase, const std::vector<ProjectScriptPart>& parts,
                             const std::string& projectName)
    : script_(script) {
    indexLines();
    const size_t scriptEnd = script_.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t begin = std::min(partsBase + parts[i].offset, scriptEnd);
        const size_t end = i + 1 < parts.size() ? std::min(partsBase + parts[i + 1].offset, scriptEnd) : scriptEnd;
        File file;
        file.path = parts[i].path;
        file.name = projectName + "/" + parts[i].path;
        file.firstLine = lineAt(begin);
        file.lineCount = std::max(1, lineAt(end) - file.firstLine + (i + 1 < parts.size() ? 0 : 1));
        file.offset = begin;
        // The file's own text, without the two line ends that follow every file.
        file.length = end - begin >= 2 ? end - begin - 2 : 0;
        files_.push_back(file);
    }
}

ScriptLineMap::ScriptLineMap(const std::string& script, size_t textBase, const std::vector<PackedScriptFile>& files)
    : script_(script) {
    indexLines();
    const int base = lineAt(std::min(textBase, script_.size())) - 1;
    const int lastLine = static_cast<int>(lineStarts_.size());
    for (const PackedScriptFile& entry : files) {
        if (entry.firstLine < 1 || entry.endLine <= entry.firstLine || entry.firstLine > lastLine - base) break;
        File file;
        const size_t slash = entry.name.find('/');
        file.path = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        file.name = entry.name;
        file.firstLine = entry.firstLine + base;
        file.lineCount = static_cast<int>(
            std::min<long long>(static_cast<long long>(entry.endLine) + base, lastLine + 1LL) - file.firstLine);
        file.offset = lineStart(file.firstLine);
        const size_t end = lineStart(file.firstLine + file.lineCount);
        file.length = end - file.offset >= 2 ? end - file.offset - 2 : 0;
        files_.push_back(file);
    }
}

// Lines end where V8 ends them, so that its line numbers and ours agree.
void ScriptLineMap::indexLines() {
    lineStarts_.assign(1, 0);
    const char* const begin = script_.data();
    const char* const end = begin + script_.size();
    lineFeeds_.clear();
    for (const char* p = begin; p < end;) {
        const size_t length = scriptbytes::lineEndAt(p, end);
        if (p[length ? length - 1 : 0] == '\n') lineFeeds_.push_back(static_cast<size_t>(p - begin) + length - 1);
        p += length ? length : 1;
        if (length) lineStarts_.push_back(static_cast<size_t>(p - begin));
    }
}

// The line (from 1) that holds the byte at offset.
int ScriptLineMap::lineAt(size_t offset) const {
    return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin());
}

// Where a line (from 1) starts; the script's end for lines beyond it.
size_t ScriptLineMap::lineStart(int line) const {
    return line >= 1 && static_cast<size_t>(line) <= lineStarts_.size() ? lineStarts_[static_cast<size_t>(line) - 1]
                                                                        : script_.size();
}

int ScriptLineMap::lineInFile(const File& file, int joinedLine) const {
    if (!editorLines_) return joinedLine - file.firstLine + 1;
    const auto first = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), file.offset);
    return 1 + static_cast<int>(std::lower_bound(first, lineFeeds_.end(), lineStart(joinedLine)) - first);
}

int ScriptLineMap::shownLine(const Location& location) const {
    for (const File& file : files_)
        if (file.name == location.file) return lineInFile(file, file.firstLine + location.line - 1);
    return location.line;
}

bool ScriptLineMap::locate(int joinedLine, Location& out) const {
    for (const File& file : files_) {
        if (joinedLine >= file.firstLine && joinedLine < file.firstLine + file.lineCount) {
            out.file = file.name;
            out.line = lineInFile(file, joinedLine);
            return true;
        }
    }
    return false;
}

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Whether the line declares Game with class, let, const or function (not as a member: "x.class Game"). One pass
// over the line, however long it is.
bool declaresGame(const std::string& text) {
    static const std::string keywords[] = {"class", "let", "const", "function", "function*"};
    for (size_t at = text.find("Game"); at != std::string::npos; at = text.find("Game", at + 1)) {
        if (at + 4 < text.size() && isNameChar(text[at + 4])) continue;
        size_t end = at;
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        if (end == at) continue;
        for (const std::string& keyword : keywords) {
            if (end < keyword.size() || text.compare(end - keyword.size(), keyword.size(), keyword) != 0) continue;
            const size_t before = end - keyword.size();
            if (before == 0 || !(isNameChar(text[before - 1]) || text[before - 1] == '.')) return true;
        }
    }
    return false;
}

}  // namespace

bool ScriptLineMap::locatePreludeCause(int joinedLine, Location& out) const {
    if (files_.empty() || joinedLine < 1 || joinedLine >= files_.front().firstLine) return false;
    for (const File& file : files_) {
        for (int line = 0; line < file.lineCount; ++line) {
            const std::string text = lineText(file.firstLine + line);
            if (!declaresGame(text)) continue;
            out.file = file.name;
            out.line = line + 1;
            return true;
        }
    }
    return false;
}

int ScriptLineMap::joinedLine(const std::string& pathInProject, int line) const {
    for (const File& file : files_) {
        if (file.path != pathInProject || line < 1) continue;
        if (!editorLines_) return line <= file.lineCount ? file.firstLine + line - 1 : 0;
        if (line == 1) return file.firstLine;
        // The joined line where the editor's line starts: after the file's (line - 1)th LF.
        const auto first = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), file.offset);
        if (lineFeeds_.end() - first < line - 1) return 0;
        const size_t feed = *(first + (line - 2));
        return feed < file.offset + file.length ? lineAt(feed + 1) : 0;
    }
    return 0;
}

std::string ScriptLineMap::lineText(int joinedLine) const {
    if (joinedLine < 1 || static_cast<size_t>(joinedLine) > lineStarts_.size()) return std::string();
    const size_t begin = lineStarts_[static_cast<size_t>(joinedLine) - 1];
    const size_t next = static_cast<size_t>(joinedLine) < lineStarts_.size()
                            ? lineStarts_[static_cast<size_t>(joinedLine)]
                            : script_.size();
    size_t end = begin;
    while (end < next && scriptbytes::lineEndAt(script_.data() + end, script_.data() + next) == 0) ++end;
    return script_.substr(begin, end - begin);
}

std::string ScriptLineMap::sourceMappingComment(const std::string& scriptName) const {
    if (files_.empty()) return std::string();
    // One segment at the start of each line: generated column 0 is the file's column 0 of the same line.
    std::string mappings;
    int previousSource = 0, previousLine = 0;
    int generatedLine = 1;
    for (size_t index = 0; index < files_.size(); ++index) {
        const File& file = files_[index];
        for (; generatedLine < file.firstLine; ++generatedLine) mappings.push_back(';');
        for (int line = 0; line < file.lineCount; ++line, ++generatedLine) {
            appendVlq(mappings, 0);
            appendVlq(mappings, static_cast<int>(index) - previousSource);
            appendVlq(mappings, line - previousLine);
            appendVlq(mappings, 0);
            previousSource = static_cast<int>(index);
            previousLine = line;
            mappings.push_back(';');
        }
    }
    std::string map = "{\"version\":3,\"file\":";
    appendJsonString(map, scriptName);
    map += ",\"sources\":[";
    for (size_t i = 0; i < files_.size(); ++i) {
        if (i) map.push_back(',');
        appendJsonString(map, files_[i].name);
    }
    map += "],\"sourcesContent\":[";
    for (size_t i = 0; i < files_.size(); ++i) {
        if (i) map.push_back(',');
        appendJsonString(map, script_.substr(files_[i].offset, files_[i].length));
    }
    map += "],\"names\":[],\"mappings\":";
    appendJsonString(map, mappings);
    map += "}";
    return "\n//# sourceMappingURL=data:application/json;charset=utf-8;base64," + base64(map) + "\n";
}
