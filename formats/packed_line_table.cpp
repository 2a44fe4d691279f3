#include "formats/packed_line_table.h"

#include <rapidjson/document.h>

std::string withLineTable(std::string_view script, std::string_view table) {
    if (table.empty() || script.size() < 2) return std::string(script);
    std::string plain;
    plain.reserve(script.size() + table.size() + 1);
    plain.append(script.substr(0, script.size() - 2));
    plain.push_back('\0');
    plain.append(table);
    plain.append(script.substr(script.size() - 2));
    return plain;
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
