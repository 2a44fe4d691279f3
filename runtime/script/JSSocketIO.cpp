/*
 * Binds the script class SocketIO to the single ZVNetty given to install, and every constructed
 * object shares it. Script functions live in the events map, one per name. on() also points the
 * matching ZVNetty listener at invokeCallback, which looks the name up and calls the function with
 * the payload string. Listener lambdas carry only the isolate and a name, never the function, so
 * dispose can drop every function by resetting the map entries.
 */
#include "runtime/script/JSSocketIO.h"

#include "runtime/engine/net/ZVNetty.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

binding::ClassTemplate JSSocketIO::tmpl;
ZVNetty* JSSocketIO::client = nullptr;
// install allocates the map once; dispose empties it but keeps the map itself.
std::map<std::string, v8::Global<v8::Function>>* JSSocketIO::events = nullptr;

using binding::utf8Arg;

namespace {

// Requires exactly two string arguments; a third argument of any kind makes the calling row do
// nothing.
bool twoStrings(const v8::FunctionCallbackInfo<v8::Value>& info, std::string& first, std::string& second) {
    if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsString()) return false;
    return utf8Arg(info, 0, first) && utf8Arg(info, 1, second);
}

}  // namespace

binding::MethodList JSSocketIO::methods() {
    return {
        {"initIO", initIO},         {"connectIO", connectIO}, {"emitMsg", emitMsg},
        {"disConnect", disConnect}, {"isOpened", isOpened},   {"on", on},
    };
}

void JSSocketIO::install(v8::Isolate* iso, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                         ZVNetty* netty) {
    client = netty;
    // A second install keeps the existing map and its entries.
    if (!events) events = new std::map<std::string, v8::Global<v8::Function>>();
    tmpl.create(iso, "SocketIO", construct);
    tmpl.addMethods(iso, methods());
    tmpl.install(context, global);
}

void JSSocketIO::dispose() {
    if (events) {
        for (auto& entry : *events) entry.second.Reset();
        events->clear();
    }
    tmpl.reset();
}

void JSSocketIO::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    binding::constructWith(info, client);
}

void JSSocketIO::initIO(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNetty* netty = receiver<ZVNetty>(info, tmpl);
    if (!netty) return;
    std::string nsp;
    // A missing or non-string first argument leaves nsp empty and still calls initIO; only a
    // string that fails to convert stops the call.
    if (info.Length() >= 1 && info[0]->IsString() && !utf8Arg(info, 0, nsp)) return;
    netty->initIO(nsp);
}

void JSSocketIO::connectIO(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNetty* netty = receiver<ZVNetty>(info, tmpl);
    std::string url, query;
    if (netty && twoStrings(info, url, query)) netty->connectIO(url, query);
}

void JSSocketIO::emitMsg(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNetty* netty = receiver<ZVNetty>(info, tmpl);
    std::string event, text;
    if (netty && twoStrings(info, event, text)) netty->emitMsg(event, text);
}

void JSSocketIO::disConnect(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNetty* netty = receiver<ZVNetty>(info, tmpl)) netty->disConnect();
}

void JSSocketIO::isOpened(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNetty* netty = receiver<ZVNetty>(info, tmpl)) info.GetReturnValue().Set(netty->isOpened());
}

void JSSocketIO::on(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNetty* netty = receiver<ZVNetty>(info, tmpl);
    if (!netty || info.Length() != 2 || !info[0]->IsString() || !info[1]->IsFunction()) return;
    std::string name;
    if (!utf8Arg(info, 0, name)) return;
    v8::Isolate* isolate = info.GetIsolate();
    // The function registered first under a name stays in force.
    if (!events->count(name)) (*events)[name].Reset(isolate, info[1].As<v8::Function>());
    // The connection listeners report under the script's names; server events under their own.
    auto reportAs = [isolate](std::string scriptName) {
        return
            [isolate, scriptName](std::string, std::string payload) { invokeCallback(isolate, scriptName, payload); };
    };
    auto reportEvent = [isolate](std::string event, std::string payload) { invokeCallback(isolate, event, payload); };
    if (name == "connect") {
        netty->setOpenListener(reportAs("connect"));
    } else if (name == "connect_error") {
        netty->setFailListener(reportAs("connect_error"));
    } else if (name == "disconnect") {
        netty->setCloseListener(reportAs("disconnect"));
    } else if (name == "reconnect") {
        // Reconnect reports under whatever event name ZVNetty passes, so the function is found
        // only if that name matches a registered key.
        netty->setReconnectListener(reportEvent);
    } else {
        // Any other name is subscribed as a server event and reported under the name it arrives
        // with.
        netty->on(name, reportEvent);
    }
}

void JSSocketIO::invokeCallback(v8::Isolate* isolate, const std::string& name, const std::string& payload) {
    // The map is null before the first install, so a listener that fires then does nothing.
    if (!events) return;
    auto it = events->find(name);
    // A name with no registered function is ignored.
    if (it == events->end() || it->second.IsEmpty()) return;
    v8::HandleScope scope(isolate);
    // The payload passes through a C string, so the script sees it only up to its first NUL byte.
    v8::Local<v8::Value> argv[1] = {binding::newString(isolate, payload.c_str())};
    binding::callReportingErrors(isolate, it->second.Get(isolate), 1, argv);
}
