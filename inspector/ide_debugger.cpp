#include "inspector/ide_debugger.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "inspector/inspector_io.h"
#include "inspector/log.h"
#include "platform/text_encoding.h"
#include "runtime/ide_channel.h"
#include "runtime/json_text.h"
#include "runtime/script_line_map.h"

namespace inspector {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// How often a paused game looks whether the IDE's process is still there.
constexpr auto kIdeCheckInterval = std::chrono::milliseconds(200);
// A string value is cut to this many UTF-16 units inside the script, before any copy: the watch table shows no
// more than 4096 bytes of it anyway.
constexpr int kMaxValueUnits = 4096;
// Makes a copy of a scope object in which long strings are cut; everything else is the same value.
const char kCutLongStrings[] =
    "function (max) {"
    "  var out = Object.create(null);"
    "  var names = Object.getOwnPropertyNames(this);"
    "  for (var i = 0; i < names.length; i++) {"
    "    var value;"
    "    try { value = this[names[i]]; } catch (e) { value = undefined; }"
    "    if (typeof value === 'string' && value.length > max) value = value.slice(0, max) + '\\u2026';"
    "    out[names[i]] = value;"
    "  }"
    "  return out;"
    "}";
const char kWatchGroup[] = "ide-watch";
// A copy of an object's own properties in which the engine's accessors (native, so they look like data to a
// script) are values the preview shows; a script's own getters stay getters and are not called.
const char kOwnValues[] =
    "function () {"
    "  var out = Object.create(null);"
    "  var names = Object.getOwnPropertyNames(this);"
    "  for (var i = 0; i < names.length; i++) {"
    "    var d = Object.getOwnPropertyDescriptor(this, names[i]);"
    "    if (d && 'value' in d) out[names[i]] = d.value; else if (d) Object.defineProperty(out, names[i], d);"
    "  }"
    "  return out;"
    "}";

// A script can make strings holding half of a UTF-16 surrogate pair; the protocol writes them as a lone "\uD83D",
// which rapidjson refuses: each becomes U+FFFD.
void parseProtocol(rapidjson::Document& doc, const std::string& text) {
    if (!hasJsonSurrogateEscape(text)) {
        doc.Parse(text.c_str(), text.size());
    } else {
        const std::string repaired = jsonWithLoneSurrogatesReplaced(text);
        doc.Parse(repaired.c_str(), repaired.size());
    }
}

// How many entries of an object or array a shown value lists before "…".
constexpr size_t kPreviewEntries = 5;

std::string member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return std::string();
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

const rapidjson::Value* find(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string toJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A function's head: its source up to the body ("function add(a, b)", "class Ship"), or a short arrow function.
std::string functionHead(const std::string& source) {
    std::string head = source.substr(0, source.find_first_of("{\n"));
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head.empty() ? "function" : cutUtf8(head, 80);
}

// One entry of an object preview (type, subtype, value as text).
std::string previewValue(const rapidjson::Value& property) {
    const std::string type = member(property, "type");
    const std::string value = member(property, "value");
    if (type == "string") return jsonQuote(value);
    if (type == "function") return "function";
    if (type == "object" && member(property, "subtype") == "null") return "null";
    if (type == "undefined") return "undefined";
    if (type == "accessor") return "(...)";  // a script's getter: calling it could change the game
    return value;
}

std::string describePreview(const rapidjson::Value& preview, bool array) {
    std::string out;
    const rapidjson::Value* properties = find(preview, "properties");
    size_t count = 0;
    if (properties && properties->IsArray()) {
        for (const auto& property : properties->GetArray()) {
            if (count == kPreviewEntries) break;
            if (count++) out += ", ";
            if (!array) out += member(property, "name") + ": ";
            out += previewValue(property);
        }
    }
    const rapidjson::Value* overflow = find(preview, "overflow");
    if ((overflow && overflow->IsBool() && overflow->GetBool()) ||
        (properties && properties->IsArray() && properties->Size() > count))
        out += count ? ", …" : "…";
    return array ? "[" + out + "]" : "{" + out + "}";
}

// An object whose preview lists accessors: the preview gives them no value.
bool previewHasAccessors(const rapidjson::Value& object) {
    if (member(object, "type") != "object" || !member(object, "subtype").empty()) return false;
    const rapidjson::Value* preview = find(object, "preview");
    const rapidjson::Value* properties = preview ? find(*preview, "properties") : nullptr;
    if (!properties || !properties->IsArray()) return false;
    for (const auto& property : properties->GetArray())
        if (member(property, "type") == "accessor") return true;
    return false;
}

std::string describe(const rapidjson::Value& object) {
    const std::string type = member(object, "type");
    const std::string subtype = member(object, "subtype");
    const std::string description = member(object, "description");
    const rapidjson::Value* value = find(object, "value");
    if (type == "undefined") return "undefined";
    if (type == "string")
        return jsonQuote(value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : "");
    if (type == "boolean") return value && value->IsBool() && value->GetBool() ? "true" : "false";
    if (type == "number" || type == "bigint" || type == "symbol") {
        if (!description.empty()) return description;
        const std::string unserializable = member(object, "unserializableValue");
        if (!unserializable.empty()) return unserializable;
        return value ? toJson(*value) : std::string();
    }
    if (type == "function") return functionHead(description);
    if (type == "object") {
        if (subtype == "null") return "null";
        const rapidjson::Value* preview = find(object, "preview");
        if (subtype == "array" && preview) return describePreview(*preview, true);
        if (subtype == "error") return description.substr(0, description.find('\n'));
        if (subtype.empty() && preview) {
            const std::string shown = describePreview(*preview, false);
            const std::string className = member(object, "className");
            return className == "Object" || className.empty() ? shown : className + " " + shown;
        }
        return description;
    }
    return description;
}

}  // namespace

std::string describeRemoteObject(const std::string& remoteObjectJson) {
    rapidjson::Document doc;
    parseProtocol(doc, remoteObjectJson);
    if (doc.HasParseError() || !doc.IsObject()) return std::string();
    return describe(doc);
}

IdeDebugger::IdeDebugger(v8_inspector::V8Inspector* inspector, IdeChannel& channel, const ScriptLineMap& lines,
                         std::string scriptName)
    : channel(channel), lines(lines), scriptName(std::move(scriptName)) {
    session = inspector->connect(1, this, v8_inspector::StringView());
    Call("Debugger.enable");
    std::string text;
    if (channel.breakpointsChanged(text)) ApplyBreakpoints(text);
    lastPoll = lastIdeCheck = std::chrono::steady_clock::now();
}

IdeDebugger::~IdeDebugger() {
    session.reset();
}

std::string IdeDebugger::Call(const std::string& method, const std::string& params) {
    const int id = nextId++;
    const std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonQuote(method) + ",\"params\":" + params + "}";
    session->dispatchProtocolMessage(
        v8_inspector::StringView(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
    std::string response;
    auto it = responses.find(id);
    if (it != responses.end()) {
        response = std::move(it->second);
        responses.erase(it);
    }
    return response;
}

void IdeDebugger::sendResponse(int callId, std::unique_ptr<v8_inspector::StringBuffer> message) {
    longestReply = std::max(longestReply, message->string().length());
    responses[callId] = viewToUtf8(message->string());
}

void IdeDebugger::sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) {
    const std::string text = viewToUtf8(message->string());
    // Only the pause and resume notifications matter here, and which script is the game's; other notifications
    // are skipped unparsed.
    const bool parsed = text.find("\"Debugger.scriptParsed\"") != std::string::npos;
    if (!parsed && text.find("\"Debugger.paused\"") == std::string::npos &&
        text.find("\"Debugger.resumed\"") == std::string::npos)
        return;
    if (parsed && text.find(jsonQuote(scriptName)) == std::string::npos) return;
    rapidjson::Document doc;
    parseProtocol(doc, text);
    if (doc.HasParseError() || !doc.IsObject()) return;
    const std::string method = member(doc, "method");
    if (method == "Debugger.scriptParsed") {
        const rapidjson::Value* params = find(doc, "params");
        if (params && member(*params, "url") == scriptName) scriptId = member(*params, "scriptId");
        return;
    }
    if (method == "Debugger.resumed") {
        stopPending = false;
        channel.dropWaitingStop();
        return;
    }
    if (method != "Debugger.paused") return;
    const rapidjson::Value* params = find(doc, "params");
    const rapidjson::Value* frames = params ? find(*params, "callFrames") : nullptr;
    if (!frames || !frames->IsArray() || frames->Empty()) return;
    const rapidjson::Value& top = (*frames)[0];
    const rapidjson::Value* location = find(top, "location");
    stopScriptId = location ? member(*location, "scriptId") : std::string();
    const rapidjson::Value* line = location ? find(*location, "lineNumber") : nullptr;
    stopLine = line && line->IsInt() ? line->GetInt() : 0;
    stopScopes.clear();
    if (const rapidjson::Value* chain = find(top, "scopeChain"); chain && chain->IsArray()) {
        for (const auto& scope : chain->GetArray()) {
            const rapidjson::Value* object = find(scope, "object");
            stopScopes.push_back(Scope{member(scope, "type"), object ? member(*object, "objectId") : std::string()});
        }
    }
    stopPending = true;
}

void IdeDebugger::ApplyBreakpoints(const std::string& text) {
    // Lines of the game script, from 0; only the first kMaxBreakpoints are taken.
    std::set<int> wanted;
    size_t total = 0;
    for (const auto& [path, fileLines] : parseBreakpoints(text)) {
        for (int line : fileLines) {
            const int joined = lines.joinedLine(path, line);
            if (joined <= 0 || wanted.count(joined - 1)) continue;
            ++total;
            if (wanted.size() < kMaxBreakpoints) wanted.insert(joined - 1);
        }
    }
    if (total > kMaxBreakpoints && total != breakpointsReported)
        std::fprintf(stderr, "Corvex: %zu breakpoints are set; only the first %zu are used\n", total, kMaxBreakpoints);
    breakpointsReported = total > kMaxBreakpoints ? total : 0;

    // Only the difference: setting a breakpoint costs V8 a walk over the script.
    size_t removed = 0, added = 0;
    for (auto it = breakpointIds.begin(); it != breakpointIds.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        Call("Debugger.removeBreakpoint", "{\"breakpointId\":" + jsonQuote(it->second) + "}");
        it = breakpointIds.erase(it);
        ++removed;
    }
    for (int line : wanted) {
        if (breakpointIds.count(line)) continue;
        const std::string response =
            Call("Debugger.setBreakpointByUrl", "{\"lineNumber\":" + std::to_string(line) +
                                                    ",\"url\":" + jsonQuote(scriptName) + ",\"columnNumber\":0}");
        rapidjson::Document doc;
        parseProtocol(doc, response);
        const rapidjson::Value* result = doc.HasParseError() ? nullptr : find(doc, "result");
        const std::string id = result ? member(*result, "breakpointId") : std::string();
        if (!id.empty()) breakpointIds[line] = id;
        ++added;
    }
    if (traceEnabled())
        logf("v8inspector: breakpoints: %zu set, %zu removed, %zu in use\n", added, removed, breakpointIds.size());
}

bool IdeDebugger::IdeGoneCheckDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastIdeCheck < kIdeCheckInterval) return false;
    lastIdeCheck = now;
    return true;
}

void IdeDebugger::Release(bool leaveChannel) {
    released = true;
    stopPending = false;
    Call("Debugger.resume");   // refused, harmlessly, when the game is not paused
    Call("Debugger.disable");  // its breakpoints go with it
    if (leaveChannel) channel.leave();
}

void IdeDebugger::Poll() {
    if (released) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPoll < kPollInterval) return;
    lastPoll = now;
    // Without its IDE the game runs on as a plain run.
    if (channel.ideGone()) {
        Release(true);
        return;
    }
    channel.flush();
    std::string text;
    if (channel.breakpointsChanged(text)) ApplyBreakpoints(text);
    const std::string command = channel.takeCommand();
    // A step asked for while the game runs stops at the next statement that runs; continue has nothing to do.
    if (command == ".s" || command == ".n" || command == ".o") {
        stepping = true;
        Call("Debugger.pause");
    }
}

void IdeDebugger::WhilePaused() {
    // Closing the window ends a paused game as it ends a running one.
    if (serveWindow && !serveWindow() && !released) Release(false);
    if (released) return;
    if (IdeGoneCheckDue() && channel.ideGone()) {
        Release(true);
        return;
    }
    if (stopPending) {
        stopPending = false;
        if (!ReportStop()) {
            // Not a line of the project's files (the joined script's own lines, code made at run time): a step goes
            // on to the next project line that runs, anything else runs on.
            Call(stepping ? "Debugger.stepInto" : "Debugger.resume");
            return;
        }
        stepping = false;
    }
    // A report that could not go out yet (a command of the IDE waits in the block) is tried again; the command is
    // taken below.
    channel.flush();
    std::string text;
    if (channel.breakpointsChanged(text)) ApplyBreakpoints(text);
    const std::string command = channel.takeCommand();
    stepping = command == ".s" || command == ".n" || command == ".o";
    if (command == ".c") {
        Call("Debugger.resume");
    } else if (command == ".s") {
        Call("Debugger.stepInto");
    } else if (command == ".n") {
        Call("Debugger.stepOver");
    } else if (command == ".o") {
        Call("Debugger.stepOut");
    }
}

std::string IdeDebugger::DescribeOwnValues(const std::string& objectId, const std::string& className) {
    if (objectId.empty()) return std::string();
    const std::string response =
        Call("Runtime.callFunctionOn",
             "{\"objectId\":" + jsonQuote(objectId) + ",\"functionDeclaration\":" + jsonQuote(kOwnValues) +
                 ",\"generatePreview\":true,\"silent\":true,\"objectGroup\":" + jsonQuote(kWatchGroup) + "}");
    rapidjson::Document doc;
    parseProtocol(doc, response);
    const rapidjson::Value* result = doc.HasParseError() ? nullptr : find(doc, "result");
    const rapidjson::Value* copy = result && !find(*result, "exceptionDetails") ? find(*result, "result") : nullptr;
    const rapidjson::Value* preview = copy ? find(*copy, "preview") : nullptr;
    if (!preview) return std::string();
    const std::string shown = describePreview(*preview, false);
    return className == "Object" || className.empty() ? shown : className + " " + shown;
}

bool IdeDebugger::ReportStop() {
    const int joined = stopLine + 1;
    ScriptLineMap::Location location;
    if (scriptId.empty() || stopScriptId != scriptId || !lines.locate(joined, location)) return false;
    channel.sendStop(location.file, location.line, lines.lineText(joined), Variables());
    if (traceEnabled()) logf("v8inspector: stop reported; longest reply so far %zu characters\n", longestReply);
    return true;
}

std::vector<std::pair<std::string, std::string>> IdeDebugger::Variables() {
    // A function's frame: its block, catch and local scopes; the script's top level: its block and script scopes.
    bool inFunction = false;
    for (const Scope& scope : stopScopes) inFunction = inFunction || scope.type == "local";
    std::vector<std::pair<std::string, std::string>> variables;
    std::set<std::string> seen;
    for (const Scope& scope : stopScopes) {
        const bool wanted = scope.type == "block" || scope.type == "catch" ||
                            (inFunction ? scope.type == "local" : scope.type == "script");
        if (!wanted || scope.objectId.empty()) {
            if (scope.type == "local") break;
            continue;
        }
        // The scope's values with long strings cut inside the script, so nothing long is ever copied out of V8.
        std::string objectId;
        {
            const std::string cut = Call("Runtime.callFunctionOn",
                                         "{\"objectId\":" + jsonQuote(scope.objectId) +
                                             ",\"functionDeclaration\":" + jsonQuote(kCutLongStrings) +
                                             ",\"arguments\":[{\"value\":" + std::to_string(kMaxValueUnits) +
                                             "}],\"silent\":true,\"objectGroup\":" + jsonQuote(kWatchGroup) + "}");
            rapidjson::Document doc;
            parseProtocol(doc, cut);
            const rapidjson::Value* result = doc.HasParseError() ? nullptr : find(doc, "result");
            const rapidjson::Value* object =
                result && !find(*result, "exceptionDetails") ? find(*result, "result") : nullptr;
            const std::string copy = object ? member(*object, "objectId") : std::string();
            objectId = copy;  // none: the scope shows nothing rather than copying whole values
        }
        const std::string response =
            objectId.empty() ? std::string()
                             : Call("Runtime.getProperties", "{\"objectId\":" + jsonQuote(objectId) +
                                                                 ",\"ownProperties\":true,\"generatePreview\":true}");
        rapidjson::Document doc;
        parseProtocol(doc, response);
        const rapidjson::Value* result = doc.HasParseError() ? nullptr : find(doc, "result");
        const rapidjson::Value* properties = result ? find(*result, "result") : nullptr;
        if (properties && properties->IsArray()) {
            for (const auto& property : properties->GetArray()) {
                const std::string name = member(property, "name");
                const rapidjson::Value* value = find(property, "value");
                if (name.empty() || !seen.insert(name).second) continue;
                std::string shown;
                if (value && previewHasAccessors(*value))
                    shown = DescribeOwnValues(member(*value, "objectId"), member(*value, "className"));
                if (shown.empty()) shown = value ? describe(*value) : std::string("undefined");
                variables.emplace_back(name, shown);
            }
        }
        if (scope.type == "local") break;  // outer scopes are not the frame's own
    }
    Call("Runtime.releaseObjectGroup", "{\"objectGroup\":" + jsonQuote(kWatchGroup) + "}");
    return variables;
}

}  // namespace inspector
