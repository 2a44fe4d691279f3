/*
 * Implements the shared binding layer. ClassTemplate keeps a persistent handle to one
 * FunctionTemplate plus a BoundMethod record per registered callback. The constructor and each
 * method are registered through callGuarded with that record as data, so C++ exceptions become
 * script Errors and fromData can recover the owning class. Objects carry their native in internal
 * field 0. CallbackRegistry maps generated keys to persistent functions that natives call later
 * through invoke and callReportingErrors. create must run before addMethods, install, newInstance
 * or wrap can find a template.
 */
#include "runtime/script/binding/JSBinding.h"

#include <cstdio>
#include <limits>

namespace binding {

const char* const kInvalidArgumentType = "Invalid argument type";
const char* const kInvalidStringEncoding = "Invalid string encoding";
const char* const kRegisterCallback = "registerCallback";
const char* const kCallbackErrorPrefix = "回调异常: ";

void throwTypeError(v8::Isolate* isolate, const char* message) {
    isolate->ThrowException(v8::Exception::TypeError(newString(isolate, message)));
}

v8::Local<v8::String> newString(v8::Isolate* isolate, const std::string& utf8) {
    // Text longer than V8's maximum string length, or that V8 fails to allocate, yields the empty
    // string rather than an empty handle, so callers always get a usable string.
    if (utf8.size() > static_cast<size_t>(v8::String::kMaxLength)) return v8::String::Empty(isolate);
    v8::Local<v8::String> result;
    if (!v8::String::NewFromUtf8(isolate, utf8.data(), v8::NewStringType::kNormal, static_cast<int>(utf8.size()))
             .ToLocal(&result)) {
        return v8::String::Empty(isolate);
    }
    return result;
}

// Holds the data for each guarded function: the real callback and the class it belongs to, read
// back by callGuarded and fromData.
struct ClassTemplate::BoundMethod {
    v8::FunctionCallback callback;
    const ClassTemplate* cls;
};

ClassTemplate::ClassTemplate() = default;
ClassTemplate::~ClassTemplate() = default;

v8::Local<v8::FunctionTemplate> ClassTemplate::create(v8::Isolate* isolate, const char* className,
                                                      v8::FunctionCallback constructor) {
    // Clears any previous template and its BoundMethod records before building the new one.
    reset();
    // The constructor runs behind the same guard as the methods.
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, callGuarded, bind(isolate, constructor));
    tmpl->SetClassName(newString(isolate, className));
    // This single field is the slot that internalPointer and setInternalPointer use for the
    // native.
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    handle = new v8::Global<v8::FunctionTemplate>(isolate, tmpl);
    name = className;
    return tmpl;
}

void ClassTemplate::addMethods(v8::Isolate* isolate, const MethodList& methods) {
    v8::Local<v8::ObjectTemplate> prototype = get(isolate)->PrototypeTemplate();
    for (const Method& method : methods)
        prototype->Set(isolate, method.name,
                       v8::FunctionTemplate::New(isolate, callGuarded, bind(isolate, method.callback)));
}

v8::Local<v8::External> ClassTemplate::bind(v8::Isolate* isolate, v8::FunctionCallback callback) {
    // Each record sits behind a unique_ptr, so its address stays fixed as the vector grows. The
    // External keeps that raw address.
    bound.push_back(std::make_unique<BoundMethod>(BoundMethod{callback, this}));
    return v8::External::New(isolate, bound.back().get());
}

void ClassTemplate::callGuarded(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The data is the External from bind here, since only create and addMethods register
    // callGuarded.
    const auto* method = static_cast<const BoundMethod*>(info.Data().As<v8::External>()->Value());
    std::string failure;
    try {
        method->callback(info);
        return;
    } catch (const std::exception& e) {
        // The what() text becomes the script Error message, and a non-standard exception gets a
        // fixed message instead.
        failure = e.what();
    } catch (...) {
        failure = "native error";
    }
    // Thrown only here, once the method's own frames are gone.
    v8::Isolate* isolate = info.GetIsolate();
    isolate->ThrowException(v8::Exception::Error(newString(isolate, failure)));
}

const ClassTemplate* ClassTemplate::fromData(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Value> data = info.Data();
    // Returns null when the running callback carries no External data, so it was not registered
    // through bind.
    return data->IsExternal() ? static_cast<const BoundMethod*>(data.As<v8::External>()->Value())->cls : nullptr;
}

void ClassTemplate::install(v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    v8::Isolate* isolate = context->GetIsolate();
    v8::Local<v8::Function> fn;
    // If the function cannot be made, the class is not put on the global.
    if (!get(isolate)->GetFunction(context).ToLocal(&fn)) return;
    // Check aborts the process if setting the global property fails.
    global->Set(context, newString(isolate, name), fn).Check();
}

v8::Local<v8::FunctionTemplate> ClassTemplate::get(v8::Isolate* isolate) const {
    return handle ? handle->Get(isolate) : v8::Local<v8::FunctionTemplate>();
}

v8::MaybeLocal<v8::Object> ClassTemplate::newInstance(v8::Local<v8::Context> context, int argc,
                                                      v8::Local<v8::Value>* argv) const {
    v8::Local<v8::FunctionTemplate> tmpl = get(context->GetIsolate());
    v8::Local<v8::Function> ctor;
    // Returns an empty result, and no constructor runs, when create has not been called or the
    // function cannot be made.
    if (tmpl.IsEmpty() || !tmpl->GetFunction(context).ToLocal(&ctor)) return {};
    return ctor->NewInstance(context, argc, argv);
}

v8::MaybeLocal<v8::Object> ClassTemplate::wrap(v8::Local<v8::Context> context, void* native) const {
    v8::Local<v8::FunctionTemplate> tmpl = get(context->GetIsolate());
    if (tmpl.IsEmpty()) return {};
    v8::Local<v8::Object> object;
    // The object comes straight from the InstanceTemplate, so the class constructor never runs and
    // the native is stored afterwards.
    if (!tmpl->InstanceTemplate()->NewInstance(context).ToLocal(&object)) return {};
    setInternalPointer(object, native);
    return object;
}

bool ClassTemplate::isInstance(v8::Isolate* isolate, v8::Local<v8::Value> value) const {
    if (!handle || !value->IsObject()) return false;
    // HasInstance rules out objects not made from this template. The field count check then makes
    // sure internalPointer has a slot to read.
    if (!get(isolate)->HasInstance(value)) return false;
    return value.As<v8::Object>()->InternalFieldCount() >= 1;
}

void ClassTemplate::reset() {
    bound.clear();
    if (handle) {
        // Reset drops the persistent reference before the Global object itself is deleted.
        handle->Reset();
        delete handle;
        handle = nullptr;
    }
}

void* internalPointer(v8::Local<v8::Object> object) {
    // Objects without internal fields give null instead of a read of field 0.
    if (object->InternalFieldCount() < 1) return nullptr;
    return object->GetAlignedPointerFromInternalField(0);
}

void setInternalPointer(v8::Local<v8::Object> object, void* native) {
    object->SetAlignedPointerInInternalField(0, native);
}

bool isConstructCall(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!info.NewTarget()->IsUndefined()) return true;
    // For a plain call without new, the script receives null instead of an object.
    info.GetReturnValue().SetNull();
    return false;
}

void constructWith(const v8::FunctionCallbackInfo<v8::Value>& info, void* native) {
    if (isConstructCall(info)) setInternalPointer(info.This(), native);
}

std::string CallbackRegistry::add(const v8::FunctionCallbackInfo<v8::Value>& info, const char* prefix) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    if (info.Length() < 1 || !info[0]->IsFunction()) {
        throwTypeError(isolate, kRegisterCallback);
        return std::string();
    }
    int32_t n = counter;
    // The counter wraps instead of overflowing: after the key prefix2147483647 the next key is
    // prefix0.
    counter = n == std::numeric_limits<int32_t>::max() ? 0 : n + 1;
    std::string key = prefix + std::to_string(n);
    auto* holder = new CallbackHolder{isolate, v8::Global<v8::Function>(isolate, info[0].As<v8::Function>())};
    auto [it, inserted] = callbacks.emplace(key, holder);
    if (!inserted) {
        // Only after the counter wrapped: the newer function takes the key.
        it->second->function.Reset();
        delete it->second;
        it->second = holder;
    }
    return key;
}

void CallbackRegistry::invoke(const std::string& key, const double* args, int argc) {
    auto it = callbacks.find(key);
    // Unknown keys and holders already cleared by dispose are ignored without an error.
    if (it == callbacks.end() || !it->second || it->second->function.IsEmpty()) return;
    CallbackHolder* holder = it->second;
    v8::Isolate* isolate = holder->isolate;
    v8::HandleScope scope(isolate);
    v8::Local<v8::Value> argv[8];
    // At most eight arguments are passed. With argc 10 only args[0] to args[7] are used.
    if (argc > 8) argc = 8;
    for (int i = 0; i < argc; ++i) argv[i] = v8::Number::New(isolate, args[i]);
    callReportingErrors(isolate, holder->function.Get(isolate), argc, argv);
}

namespace {

CallbackErrorReporter callbackErrorReporter = nullptr;  // main thread only

}  // namespace

void setCallbackErrorReporter(CallbackErrorReporter reporter) {
    callbackErrorReporter = reporter;
}

void callReportingErrors(v8::Isolate* isolate, v8::Local<v8::Function> fn, int argc, v8::Local<v8::Value>* argv) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // Without an entered context there is nowhere to run the function, so the callback is skipped.
    if (context.IsEmpty()) return;
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> result;
    // The TryCatch stops the exception from propagating further into the native caller. The result
    // of a successful call is discarded.
    if (!fn->Call(context, v8::Undefined(isolate), argc, argv).ToLocal(&result) && tryCatch.HasCaught()) {
        // An installed reporter replaces the standard error line entirely.
        if (callbackErrorReporter) return callbackErrorReporter(isolate, tryCatch);
        std::fprintf(stderr, "%s%s\n", kCallbackErrorPrefix, exceptionText(isolate, tryCatch).c_str());
    }
}

void CallbackRegistry::dispose() {
    // Entries stay in the map with null holders, so a later invoke on those keys returns early.
    for (auto& [key, holder] : callbacks) {
        if (!holder) continue;
        holder->function.Reset();
        delete holder;
        holder = nullptr;
    }
}

std::string exceptionText(v8::Isolate* isolate, const v8::TryCatch& tryCatch) {
    v8::String::Utf8Value text(isolate, tryCatch.Exception());
    // An exception that cannot be converted to UTF-8 text gives the fixed text <exception>.
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string("<exception>");
}

}  // namespace binding
