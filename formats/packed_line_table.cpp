#include "formats/packed_line_table.h"

#include <cstring>

#include <rapidjson/document.h>

size_t placeLineTable(char* plain, size_t size, std::string_view table) {
    if (table.empty() || size < 2) return size;
    const char last[2] = {plain[size - 2], plain[size - 1]};
    plain[size - 2] = '\0';
    std::memcpy(plain + size - 1, table.data(), table.size());
    std::memcpy(plain + size - 1 + table.size(), last, 2);
    return size + table.size() + 1;
}

bool parseLineTable(const std::string& table, std::vector<PackedScriptFile>& files) {
    files.clear();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(table.data(), table.size());
    if (doc.HasParseError() || !doc.IsArray()) return false;
    int previousEnd = 1;
    for (const rapidjson::Value& entry : doc.GetArray()) {
        if (!entry.IsArray() || entry.Size() != 3 || !entry[0].IsInt() || !entry[1].IsInt() || !entry[2].IsString()) {
            files.clear();
            return false;
        }
        const int first = entry[0].GetInt(), end = entry[1].GetInt();
        if (first < previousEnd || end <= first) {
            files.clear();
            return false;
        }
        files.push_back({first, end, std::string(entry[2].GetString(), entry[2].GetStringLength())});
        previousEnd = end;
    }
    return true;
}
