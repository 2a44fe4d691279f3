#include "runtime/script/JSHttp.h"

#include <memory>

#include "runtime/engine/net/ZVHttp.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

binding::ClassTemplate JSHttp::tmpl;

using binding::utf8Arg;

binding::MethodList JSHttp::methods() {
    return {
        {"get", get},
        {"post", post},
    };
}

void JSHttp::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Http", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSHttp::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!binding::isConstructCall(info)) return;
    // Http objects live until the process ends.
    binding::setInternalPointer(info.This(), new ZVHttp());
}

void JSHttp::get(const v8::FunctionCallbackInfo<v8::Value>& info) {
    request(info, false);
}

void JSHttp::post(const v8::FunctionCallbackInfo<v8::Value>& info) {
    request(info, true);
}

void JSHttp::request(const v8::FunctionCallbackInfo<v8::Value>& info, bool isPost) {
    v8::Isolate* isolate = info.GetIsolate();
    ZVHttp* http = receiver<ZVHttp>(info, tmpl);
    // The url, and for a post the body, then an optional function.
    const int texts = isPost ? 2 : 1;
    if (!http || info.Length() < texts || !info[0]->IsString() || (isPost && !info[1]->IsString())) return;
    std::string url, body;
    if (!utf8Arg(info, 0, url) || (isPost && !utf8Arg(info, 1, body))) return;
    if (info.Length() == texts + 1 && info[texts]->IsFunction()) {
        // A fresh client of its own; the function runs here, on the main thread, before the call returns.
        auto fn = std::make_shared<v8::Global<v8::Function>>(isolate, info[texts].As<v8::Function>());
        HttpCallback answer = [isolate, fn](std::string response) {
            v8::HandleScope scope(isolate);
            // The body up to its first NUL byte.
            v8::Local<v8::Value> argv[1] = {binding::newString(isolate, response.c_str())};
            binding::callReportingErrors(isolate, fn->Get(isolate), 1, argv);
        };
        ZVHttp worker;
        if (isPost)
            worker.postOnCaller(std::move(url), std::move(body), std::move(answer));
        else
            worker.getOnCaller(std::move(url), std::move(answer));
        return;
    }
    const std::string response = isPost ? http->postSync(url, body) : http->getSync(url);
    info.GetReturnValue().Set(binding::newString(isolate, response.c_str()));
}
