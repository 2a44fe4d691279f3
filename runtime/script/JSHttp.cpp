#include "runtime/script/JSHttp.h"

#include <uv.h>

#include <atomic>

#include "runtime/engine/net/ZVHttp.h"

using binding::receiver;

binding::ClassTemplate JSHttp::tmpl;

using binding::utf8Arg;

namespace {

// One request with a callback: its own loop and wake handle, the worker and the body.
struct PendingRequest {
    uv_loop_t loop;
    uv_async_t wake;
    uv_thread_t worker;
    bool isPost = false;
    std::string url;
    std::string body;
    std::string response;  // written by the request thread before it wakes the loop
    std::atomic<bool> answered{false};
    v8::Isolate* isolate = nullptr;
    v8::Global<v8::Function> callback;
};

// The request waiting for its body. Only one waits at a time: a nested request starts
// from the callback, after the outer request's body has been handed over.
std::atomic<PendingRequest*> activeRequest{nullptr};

void onResponse(std::string body) {
    PendingRequest* request = activeRequest.load();
    if (!request || request->answered.exchange(true)) return;
    request->response = std::move(body);
    uv_async_send(&request->wake);
}

void worker(void* arg) {
    auto* request = static_cast<PendingRequest*>(arg);
    try {
        ZVHttp http;
        if (request->isPost) {
            http.post(request->url, request->body, onResponse);
        } else {
            http.get(request->url, onResponse);
        }
    } catch (const std::exception&) {
    }
    // A request that never answered still ends the wait, with "". This names its own
    // request: by now a nested one may be the active request.
    if (!request->answered.exchange(true)) {
        request->response.clear();
        uv_async_send(&request->wake);
    }
}

void callScript(PendingRequest* request) {
    v8::Isolate* isolate = request->isolate;
    v8::HandleScope scope(isolate);
    // The body up to its first NUL byte.
    v8::Local<v8::Value> argv[1] = {binding::newString(isolate, request->response.c_str())};
    binding::callReportingErrors(isolate, request->callback.Get(isolate), 1, argv);
}

void invokeCallback(uv_async_t* handle) {
    uv_close(reinterpret_cast<uv_handle_t*>(handle), nullptr);
    callScript(static_cast<PendingRequest*>(handle->data));
}

void runWithCallback(v8::Isolate* isolate, bool isPost, std::string url, std::string body, v8::Local<v8::Function> fn) {
    PendingRequest request;
    request.isPost = isPost;
    request.url = std::move(url);
    request.body = std::move(body);
    request.isolate = isolate;
    request.callback.Reset(isolate, fn);
    if (uv_loop_init(&request.loop) != 0) {
        // No loop to wait in: still answer, with "".
        callScript(&request);
        request.callback.Reset();
        return;
    }
    uv_async_init(&request.loop, &request.wake, invokeCallback);
    request.wake.data = &request;
    activeRequest.store(&request);
    bool started = uv_thread_create(&request.worker, worker, &request) == 0;
    if (!started) {
        activeRequest.store(nullptr);
        request.answered = true;
        uv_async_send(&request.wake);
    }
    uv_run(&request.loop, UV_RUN_DEFAULT);
    if (started) uv_thread_join(&request.worker);
    uv_loop_close(&request.loop);
    PendingRequest* expected = &request;
    activeRequest.compare_exchange_strong(expected, nullptr);
    request.callback.Reset();
}

}  // namespace

void JSHttp::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Http", construct);
    tmpl.addMethod(isolate, "get", get);
    tmpl.addMethod(isolate, "post", post);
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
        try {
            runWithCallback(isolate, isPost, std::move(url), std::move(body), info[texts].As<v8::Function>());
        } catch (const std::exception&) {
        }
        return;
    }
    const std::string response = isPost ? http->postSync(url, body) : http->getSync(url);
    info.GetReturnValue().Set(binding::newString(isolate, response.c_str()));
}
