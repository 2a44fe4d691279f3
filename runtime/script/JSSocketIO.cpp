#include "runtime/script/JSSocketIO.h"

#include "runtime/engine/net/ZVNetty.h"

using binding::receiver;

binding::ClassTemplate JSSocketIO::tmpl;
ZVNetty* JSSocketIO::client = nullptr;
v8::Isolate* JSSocketIO::isolate = nullptr;
std::map<std::string, v8::Global<v8::Function>>* JSSocketIO::events = nullptr;

using binding::utf8Arg;

namespace {

bool twoStrings(const v8::FunctionCallbackInfo<v8::Value>& info, std::string& first, std::string& second) {
    if (info.Length() != 2 || !info[0]->IsString() || !info[1]->IsString()) return false;
    return utf8Arg(info, 0, first) && utf8Arg(info, 1, second);
}

}  // namespace

void JSSocketIO::install(v8::Isolate* iso, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                         ZVNetty* netty) {
    client = netty;
    if (!events) events = new std::map<std::string, v8::Global<v8::Function>>();
    tmpl.create(iso, "SocketIO", construct);
    tmpl.addMethod(iso, "initIO", initIO);
    tmpl.addMethod(iso, "connectIO", connectIO);
    tmpl.addMethod(iso, "emitMsg", emitMsg);
    tmpl.addMethod(iso, "disConnect", disConnect);
    tmpl.addMethod(iso, "isOpened", isOpened);
    tmpl.addMethod(iso, "on", on);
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
    isolate = info.GetIsolate();
    // The function registered first under a name stays in force.
    if (!events->count(name)) (*events)[name].Reset(isolate, info[1].As<v8::Function>());
    if (name == "connect") {
        netty->setOpenListener(onConnect);
    } else if (name == "connect_error") {
        netty->setFailListener(onConnectError);
    } else if (name == "disconnect") {
        netty->setCloseListener(onDisconnect);
    } else if (name == "reconnect") {
        netty->setReconnectListener(onEvent);
    } else {
        netty->on(name, onEvent);
    }
}

void JSSocketIO::onConnect(std::string, std::string payload) {
    invokeCallback("connect", payload);
}

void JSSocketIO::onConnectError(std::string, std::string payload) {
    invokeCallback("connect_error", payload);
}

void JSSocketIO::onDisconnect(std::string, std::string payload) {
    invokeCallback("disconnect", payload);
}

void JSSocketIO::onEvent(std::string event, std::string payload) {
    invokeCallback(event, payload);
}

void JSSocketIO::invokeCallback(const std::string& name, const std::string& payload) {
    if (!events || !isolate) return;
    auto it = events->find(name);
    if (it == events->end() || it->second.IsEmpty()) return;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> argv[1] = {binding::newString(isolate, payload.c_str())};
    binding::callReportingErrors(isolate, it->second.Get(isolate), 1, argv);
}
