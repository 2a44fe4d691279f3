#pragma once
// Shared machinery of the script classes: class templates with one internal
// field holding the native, receiver and argument checks, and the callback
// registries through which natives call back into script.
#include <v8.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace binding {

extern const char* const kInvalidArgumentType;    // "Invalid argument type"
extern const char* const kInvalidStringEncoding;  // "Invalid string encoding"
extern const char* const kRegisterCallback;       // "registerCallback"

// The error line prefix for exceptions thrown by script callbacks.
extern const char* const kCallbackErrorPrefix;

void throwTypeError(v8::Isolate* isolate, const char* message);
v8::Local<v8::String> newString(v8::Isolate* isolate, const std::string& utf8);

// One row of a class's method table: the script name and its callback.
struct Method {
    const char* name;
    v8::FunctionCallback callback;
};
// A class's prototype methods in install order.
using MethodList = std::vector<Method>;

// A class template handle kept from install to teardown.
class ClassTemplate {
public:
    ClassTemplate();
    ~ClassTemplate();
    ClassTemplate(const ClassTemplate&) = delete;
    ClassTemplate& operator=(const ClassTemplate&) = delete;

    // Creates the template over the constructor callback, names the class and
    // gives its instances one internal field. The constructor is guarded as the methods are.
    v8::Local<v8::FunctionTemplate> create(v8::Isolate* isolate, const char* name, v8::FunctionCallback constructor);
    // Puts the methods on the prototype, in order. Each runs behind one guard: a C++
    // exception leaving it becomes a script Error, thrown once the method has returned.
    void addMethods(v8::Isolate* isolate, const MethodList& methods);
    // The class whose method is running (for methods that several classes share).
    static const ClassTemplate* fromData(const v8::FunctionCallbackInfo<v8::Value>& info);
    // Sets the class's function on the global object under its name.
    void install(v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    v8::Local<v8::FunctionTemplate> get(v8::Isolate* isolate) const;
    // A new object of the class, made as `new Class(...args)` would make it.
    v8::MaybeLocal<v8::Object> newInstance(v8::Local<v8::Context> context, int argc = 0,
                                           v8::Local<v8::Value>* argv = nullptr) const;
    // An object of the class around an existing native, made without running
    // the constructor (so no throwaway native is built).
    v8::MaybeLocal<v8::Object> wrap(v8::Local<v8::Context> context, void* native) const;
    bool isInstance(v8::Isolate* isolate, v8::Local<v8::Value> value) const;
    void reset();

private:
    struct BoundMethod;
    // Data for callGuarded: the callback and this class.
    v8::Local<v8::External> bind(v8::Isolate* isolate, v8::FunctionCallback callback);
    static void callGuarded(const v8::FunctionCallbackInfo<v8::Value>& info);

    v8::Global<v8::FunctionTemplate>* handle = nullptr;  // heap-held so no V8 handle outlives the isolate at exit
    std::string name;
    std::vector<std::unique_ptr<BoundMethod>> bound;  // the data of each installed method
};

void* internalPointer(v8::Local<v8::Object> object);
void setInternalPointer(v8::Local<v8::Object> object, void* native);

// The native of an object made by one of the given classes, or null.
template <class T>
T* unwrapAs(v8::Isolate* isolate, v8::Local<v8::Value> value, const ClassTemplate& cls) {
    if (!value->IsObject() || !cls.isInstance(isolate, value)) return nullptr;
    return static_cast<T*>(internalPointer(value.As<v8::Object>()));
}

// The native of value (an object of the class); else throws "Invalid argument
// type" and returns null.
template <class T>
T* checkedNative(v8::Isolate* isolate, v8::Local<v8::Value> value, const ClassTemplate& cls) {
    T* native = unwrapAs<T>(isolate, value, cls);
    if (!native) throwTypeError(isolate, kInvalidArgumentType);
    return native;
}

// The receiver's native; throws "Invalid argument type" and returns null when
// the method was called on an object of another class.
template <class T>
T* receiver(const v8::FunctionCallbackInfo<v8::Value>& info, const ClassTemplate& cls) {
    return checkedNative<T>(info.GetIsolate(), info.This(), cls);
}

// Common constructor handling: returns false (and the call returns null) for a
// call without new.
bool isConstructCall(const v8::FunctionCallbackInfo<v8::Value>& info);

// Constructor body of a class over one kept native: stores it in the new object.
void constructWith(const v8::FunctionCallbackInfo<v8::Value>& info, void* native);

// One registered script callback.
struct CallbackHolder {
    v8::Isolate* isolate;
    v8::Global<v8::Function> function;
};

// Per class: key (prefix + counter) to holder, and the counter all setters share.
struct CallbackRegistry {
    std::map<std::string, CallbackHolder*> callbacks;
    int32_t counter = 0;

    // Stores argument 0 under a fresh key with the prefix and returns the key;
    // throws "registerCallback" and returns "" when it is not a function.
    std::string add(const v8::FunctionCallbackInfo<v8::Value>& info, const char* prefix);
    // Calls the function under key with Number arguments; an exception is
    // reported on standard error and goes no further.
    void invoke(const std::string& key, const double* args, int argc);
    // Disposes every stored function; the keys stay.
    void dispose();
};

// Calls fn with an undefined receiver in the current context; the result is
// dropped and an exception is reported on standard error after the callback
// error prefix.
void callReportingErrors(v8::Isolate* isolate, v8::Local<v8::Function> fn, int argc, v8::Local<v8::Value>* argv);

// Reports an exception that a script callback threw; replaces the plain error line (null restores it).
using CallbackErrorReporter = void (*)(v8::Isolate* isolate, const v8::TryCatch& tryCatch);
void setCallbackErrorReporter(CallbackErrorReporter reporter);

// Formats the pending exception of a TryCatch as "Name: message" (or the thrown value as a string).
std::string exceptionText(v8::Isolate* isolate, const v8::TryCatch& tryCatch);

}  // namespace binding
