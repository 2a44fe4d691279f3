#pragma once
// A stop of the IDE's debug channel as the IDE reads it: the "data" message that the runtime writes into the block.
#include <rapidjson/document.h>

#include <map>
#include <string>

namespace testsupport {

struct DebugStop {
    std::string fileName;  // empty when the message is not a stop
    int num = 0;
    std::string str;
    std::map<std::string, std::string> variables;  // name -> shown value
};

inline DebugStop parseDebugStop(const std::string& line) {
    DebugStop stop;
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("type") || doc["type"] != "data") return stop;
    stop.fileName = doc["fileName"].GetString();
    stop.num = doc["num"].GetInt();
    if (doc.HasMember("str") && doc["str"].IsString()) stop.str = doc["str"].GetString();
    for (const auto& entry : doc["data"].GetArray())
        for (const auto& variable : entry.GetObject())
            stop.variables[variable.name.GetString()] = variable.value.GetString();
    return stop;
}

}  // namespace testsupport
