/*
 * Gives each handle class the memory of a single shim::Slot: Data, Value and every class below
 * them add methods but no fields. Local<T> keeps a Slot by value, and its arrow operator hands
 * that slot out as a T. Conversions between Local types copy the slot unchecked, MaybeLocal and
 * Maybe add only an emptiness flag, and Global is a move-only Local. A native callback reads its
 * arguments from FunctionCallbackInfo and writes its result through ReturnValue into the info's
 * result slot. Templates share one TemplateData through the slot's tmpl pointer, and the scope
 * classes do nothing.
 */
#pragma once
// The part of V8's embedding API that the script classes use, over the
// browser's own JavaScript engine. With it the desktop's binding sources build
// unchanged for the browser: the same method tables, argument checks and
// messages. A value is a tag (undefined, null, boolean, number, string, object,
// function, ...) with its number, plus an emscripten handle for the values
// that live on the JavaScript side; class objects also carry their class
// brand and native pointer, read once when they cross into C++.
//
// Exceptions never unwind through C++: a thrown value is kept as pending and
// the JavaScript glue throws it once the native call has returned, as V8 does.
#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v8 {

class Isolate;
class Context;
class Value;
class Object;
class FunctionTemplate;
class ObjectTemplate;
template <class T>
class FunctionCallbackInfo;
template <class T>
class PropertyCallbackInfo;

namespace shim {

// Tags are compared as numbers: IsNullOrUndefined accepts every tag up to kNull, so kUndefined and
// kNull must stay the two lowest.
enum Tag : int32_t {
    kUndefined = 0,
    kNull = 1,
    kBoolean = 2,
    kNumber = 3,
    kString = 4,
    kObject = 5,
    kFunction = 6,
    kOther = 7,  // symbols, big integers
    // The last three tags are not JavaScript values and onJsSide is false for them; an External
    // keeps its pointer in native, not in handle.
    kExternal = 8,
    kTemplate = 9,
    kContext = 10,
};

struct TemplateData;

// What every handle holds. Brand is the class id of an object made by a
// template (0: none, -1: not read yet); native is its internal field.
struct Slot {
    int32_t tag = kUndefined;
    // A boolean is kept as 0 or 1 and a number as itself; for the other tags it stays 0 unless
    // set.
    double number = 0;
    emscripten::val handle = emscripten::val::undefined();
    int32_t brand = -1;
    uintptr_t native = 0;
    // Copying a Slot copies this shared pointer, so every Local taken from one template reaches
    // the same TemplateData.
    std::shared_ptr<TemplateData> tmpl;

    // Only these four tags make use of handle; for the rest, tag, number and native are the whole
    // value.
    bool onJsSide() const { return tag == kString || tag == kObject || tag == kFunction || tag == kOther; }
    // The value as a JavaScript value.
    emscripten::val toVal() const;
    // Reads brand and native from the object when they are not known yet.
    void readBrand();
};

Slot fromVal(const emscripten::val& v);
Slot makeString(const char* data, size_t length);

}  // namespace shim

// Emptiness is kept apart from the tag, so an empty Local and a Local holding undefined are
// different things.
template <class T>
class Local {
public:
    Local() = default;
    template <class S>
    Local(const Local<S>& other) : slot(other.slot), empty(other.empty) {}

    // Works because every handle class has exactly Slot's layout. The const_cast lets a const
    // Local hand out a mutable object, so a non-const call through it, such as readBrand, changes
    // this Local's own slot.
    T* operator->() const { return static_cast<T*>(const_cast<shim::Slot*>(&slot)); }
    T* operator*() const { return operator->(); }
    bool IsEmpty() const { return empty; }
    template <class S>
    Local<S> As() const {
        Local<S> out;
        out.slot = slot;
        out.empty = empty;
        return out;
    }
    template <class S>
    static Local<T> Cast(const Local<S>& other) {
        return other.template As<T>();
    }
    // Assigning a default Local also drops the handle, brand and template pointer, not just the
    // emptiness flag.
    void Clear() { *this = Local(); }

    // Builds a non-empty Local from a slot; a default Slot gives a Local holding undefined.
    static Local<T> make(shim::Slot s) {
        Local<T> out;
        out.slot = std::move(s);
        out.empty = false;
        return out;
    }

    shim::Slot slot;
    bool empty = true;
};

template <class T>
class MaybeLocal {
public:
    MaybeLocal() = default;
    template <class S>
    MaybeLocal(Local<S> value) : local(value) {}
    // On failure *out is cleared too, so the caller is never left holding an earlier value.
    template <class S>
    bool ToLocal(Local<S>* out) const {
        if (local.IsEmpty()) {
            *out = Local<S>();
            return false;
        }
        *out = local;
        return true;
    }
    // Performs no check: an empty MaybeLocal gives an empty Local and the program goes on.
    Local<T> ToLocalChecked() const { return local; }
    bool IsEmpty() const { return local.IsEmpty(); }

private:
    Local<T> local;
};

template <class T>
class Maybe {
public:
    Maybe() = default;
    explicit Maybe(T v) : value(v), has(true) {}
    bool IsNothing() const { return !has; }
    bool IsJust() const { return has; }
    bool To(T* out) const {
        if (has) *out = value;
        return has;
    }
    T FromMaybe(T fallback) const { return has ? value : fallback; }
    // Without a value this returns the value-initialised T, for example 0 for Maybe<double>.
    T FromJust() const { return value; }
    // Does nothing; a Nothing passes through unnoticed.
    void Check() const {}

private:
    T value{};
    bool has = false;
};

template <class T>
Maybe<T> Just(T v) {
    return Maybe<T>(v);
}
template <class T>
Maybe<T> Nothing() {
    return Maybe<T>();
}

// Adds nothing to Slot; the arrow cast in Local relies on this.
class Data : public shim::Slot {};

class Value : public Data {
public:
    bool IsUndefined() const { return tag == shim::kUndefined; }
    bool IsNull() const { return tag == shim::kNull; }
    bool IsNullOrUndefined() const { return tag <= shim::kNull; }
    bool IsBoolean() const { return tag == shim::kBoolean; }
    bool IsTrue() const { return tag == shim::kBoolean && number != 0; }
    bool IsFalse() const { return tag == shim::kBoolean && number == 0; }
    bool IsNumber() const { return tag == shim::kNumber; }
    bool IsInt32() const;
    bool IsString() const { return tag == shim::kString; }
    // Functions count as objects, as they do in JavaScript.
    bool IsObject() const { return tag == shim::kObject || tag == shim::kFunction; }
    bool IsFunction() const { return tag == shim::kFunction; }
    bool IsExternal() const { return tag == shim::kExternal; }
    Maybe<double> NumberValue(Local<Context> context) const;
    bool BooleanValue(Isolate* isolate) const;
};

class Primitive : public Value {};
class Boolean : public Primitive {
public:
    bool Value() const { return number != 0; }
    static Local<Boolean> New(Isolate* isolate, bool value);
};
class Name : public Primitive {};
enum class NewStringType { kNormal, kInternalized };
class String : public Name {
public:
    // Works out to 536870888 characters.
    static constexpr int kMaxLength = (1 << 29) - 24;
    static MaybeLocal<String> NewFromUtf8(Isolate* isolate, const char* data,
                                          NewStringType type = NewStringType::kNormal, int length = -1);
    static Local<String> NewFromUtf8Literal(Isolate* isolate, const char* literal);
    static Local<String> Empty(Isolate* isolate);
    int Length() const;

    // The value's text as UTF-8 (the script's string conversion); null when the
    // conversion fails.
    class Utf8Value {
    public:
        Utf8Value(Isolate* isolate, Local<v8::Value> value);
        ~Utf8Value();
        Utf8Value(const Utf8Value&) = delete;
        Utf8Value& operator=(const Utf8Value&) = delete;
        char* operator*() { return text; }
        const char* operator*() const { return text; }
        int length() const { return size; }

    private:
        char* text = nullptr;
        int size = 0;
    };
};
class Number : public Primitive {
public:
    double Value() const { return number; }
    static Local<Number> New(Isolate* isolate, double value);
};
class Integer : public Number {};
class Int32 : public Integer {
public:
    // Converts the stored double by truncation toward zero: 2.9 gives 2 and -2.9 gives -2.
    int32_t Value() const { return static_cast<int32_t>(number); }
};
class Uint32 : public Integer {
public:
    uint32_t Value() const { return static_cast<uint32_t>(number); }
};

class External : public Value {
public:
    static Local<External> New(Isolate* isolate, void* value);
    // Reads the pointer back from native; the JavaScript handle plays no part.
    void* Value() const { return reinterpret_cast<void*>(native); }
};

class Object : public Value {
public:
    Maybe<bool> Set(Local<Context> context, Local<v8::Value> key, Local<v8::Value> value);
    Maybe<bool> Set(Local<Context> context, uint32_t index, Local<v8::Value> value);
    MaybeLocal<v8::Value> Get(Local<Context> context, Local<v8::Value> key);
    int InternalFieldCount();
    void* GetAlignedPointerFromInternalField(int index);
    void SetAlignedPointerInInternalField(int index, void* value);
    static Local<Object> New(Isolate* isolate);
};

class Array : public Object {
public:
    static Local<Array> New(Isolate* isolate, int length = 0);
    uint32_t Length() const;
};

class Function : public Object {
public:
    MaybeLocal<v8::Value> Call(Local<Context> context, Local<v8::Value> recv, int argc, Local<v8::Value> argv[]);
    MaybeLocal<Object> NewInstance(Local<Context> context, int argc = 0, Local<v8::Value> argv[] = nullptr) const;
};

Local<Primitive> Undefined(Isolate* isolate);
Local<Primitive> Null(Isolate* isolate);
Local<Boolean> True(Isolate* isolate);
Local<Boolean> False(Isolate* isolate);

class Exception {
public:
    static Local<Value> TypeError(Local<String> message);
    static Local<Value> RangeError(Local<String> message);
    static Local<Value> Error(Local<String> message);
};

class Context : public Data {
public:
    Local<Object> Global();
    Isolate* GetIsolate();

    class Scope {
    public:
        explicit Scope(Local<Context>) {}
    };
};

class Isolate {
public:
    static Isolate* GetCurrent();
    Local<Context> GetCurrentContext();
    Local<Value> ThrowException(Local<Value> exception);

    class Scope {
    public:
        explicit Scope(Isolate*) {}
    };
};

// Each Slot keeps its own emscripten::val, so the scope classes here track nothing and their
// constructors are empty.
class HandleScope {
public:
    explicit HandleScope(Isolate*) {}
};

class EscapableHandleScope {
public:
    explicit EscapableHandleScope(Isolate*) {}
    template <class T>
    Local<T> Escape(Local<T> value) {
        return value;
    }
};

class TryCatch {
public:
    explicit TryCatch(Isolate* isolate);
    ~TryCatch();
    TryCatch(const TryCatch&) = delete;
    TryCatch& operator=(const TryCatch&) = delete;
    bool HasCaught() const;
    Local<Value> Exception() const;
    void Reset();
    // Only records the request in rethrow; nothing is thrown at this call.
    void ReThrow() { rethrow = true; }

private:
    bool rethrow = false;
};

template <class T>
class ReturnValue {
public:
    // Writes straight into the callback info's result slot through this pointer, so the info must
    // outlive the ReturnValue.
    explicit ReturnValue(shim::Slot* target) : target(target) {}
    template <class S>
    void Set(Local<S> value) {
        // An empty Local stores a default Slot, which reads back as undefined.
        if (value.IsEmpty())
            *target = shim::Slot();
        else
            *target = value.slot;
    }
    void Set(bool value) { setPrimitive(shim::kBoolean, value ? 1 : 0); }
    void Set(double value) { setPrimitive(shim::kNumber, value); }
    void Set(int32_t value) { setPrimitive(shim::kNumber, value); }
    // Both integer overloads store a double; every uint32_t value, up to 4294967295, fits in it
    // exactly.
    void Set(uint32_t value) { setPrimitive(shim::kNumber, value); }
    void SetNull() { setPrimitive(shim::kNull, 0); }
    void SetUndefined() { setPrimitive(shim::kUndefined, 0); }
    // Builds the empty string through makeString, because strings live on the JavaScript side.
    void SetEmptyString() { *target = shim::makeString("", 0); }

private:
    // The whole slot is reset first, so a handle, brand or template pointer left by an earlier Set
    // does not survive beside the new primitive.
    void setPrimitive(int32_t tag, double number) {
        *target = shim::Slot();
        target->tag = tag;
        target->number = number;
    }
    shim::Slot* target;
};

template <class T>
class FunctionCallbackInfo {
public:
    int Length() const { return argc; }
    // Length reports argc, but indexing is bounded by args.size(); any index outside args gives
    // undefined, as a missing argument does in JavaScript.
    Local<Value> operator[](int i) const {
        if (i < 0 || i >= static_cast<int>(args.size())) return Local<Value>::make(shim::Slot());
        return Local<Value>::make(args[static_cast<size_t>(i)]);
    }
    Local<Object> This() const { return Local<Object>::make(self); }
    Local<Object> Holder() const { return This(); }
    // Only tells whether the call constructs: the slot carries the function tag but no handle, so
    // it can be tested but not called.
    Local<Value> NewTarget() const {
        shim::Slot target;
        target.tag = constructing ? shim::kFunction : shim::kUndefined;
        return Local<Value>::make(target);
    }
    bool IsConstructCall() const { return constructing; }
    Local<Value> Data() const { return Local<Value>::make(data); }
    Isolate* GetIsolate() const { return Isolate::GetCurrent(); }
    ReturnValue<T> GetReturnValue() const { return ReturnValue<T>(&result); }

    int argc = 0;
    std::vector<shim::Slot> args;
    shim::Slot self;
    shim::Slot data;
    bool constructing = false;
    // Mutable so that the const GetReturnValue can hand out a pointer that writes into it.
    mutable shim::Slot result;
};

template <class T>
class PropertyCallbackInfo {
public:
    Isolate* GetIsolate() const { return Isolate::GetCurrent(); }
    Local<Object> This() const { return Local<Object>::make(self); }
    Local<Object> Holder() const { return This(); }
    ReturnValue<T> GetReturnValue() const { return ReturnValue<T>(&result); }

    shim::Slot self;
    mutable shim::Slot result;
};

using FunctionCallback = void (*)(const FunctionCallbackInfo<Value>& info);
using AccessorNameGetterCallback = void (*)(Local<Name> property, const PropertyCallbackInfo<Value>& info);
using AccessorNameSetterCallback = void (*)(Local<Name> property, Local<Value> value,
                                            const PropertyCallbackInfo<void>& info);

namespace shim {

// The setter may be null, which is SetAccessor's default, leaving the property without a setter.
struct Accessor {
    Slot name;
    AccessorNameGetterCallback getter;
    AccessorNameSetterCallback setter;
};

struct PrototypeEntry {
    std::string name;
    // Each prototype method shares its function template's data by name.
    std::shared_ptr<TemplateData> method;
};

// A function template: its callback, data, class name, prototype and instance
// layout, and the JavaScript function once made.
struct TemplateData {
    int32_t id = 0;
    FunctionCallback callback = nullptr;
    uintptr_t data = 0;
    std::string className;
    int internalFields = 0;
    std::vector<PrototypeEntry> prototype;
    std::vector<Accessor> accessors;
    // The same struct serves object templates and function templates; this flag tells them apart.
    bool isObjectTemplate = false;
    TemplateData* owner = nullptr;  // an instance or prototype template's function template
    // Stays undefined until made is true.
    emscripten::val function = emscripten::val::undefined();
    bool made = false;
};

}  // namespace shim

class Template : public Data {};

class ObjectTemplate : public Template {
public:
    void SetInternalFieldCount(int count);
    void Set(Isolate* isolate, const char* name, Local<FunctionTemplate> value);
    void SetAccessor(Local<Name> name, AccessorNameGetterCallback getter, AccessorNameSetterCallback setter = nullptr);
    MaybeLocal<Object> NewInstance(Local<Context> context);
};

class FunctionTemplate : public Template {
public:
    static Local<FunctionTemplate> New(Isolate* isolate, FunctionCallback callback = nullptr,
                                       Local<Value> data = Local<Value>());
    void SetClassName(Local<String> name);
    Local<ObjectTemplate> InstanceTemplate();
    Local<ObjectTemplate> PrototypeTemplate();
    MaybeLocal<Function> GetFunction(Local<Context> context);
    bool HasInstance(Local<Value> value);
};

// SetWeak takes this but ignores it, so every kind behaves the same.
enum class WeakCallbackType { kParameter, kInternalFields, kFinalizer };

template <class P>
class WeakCallbackInfo {
public:
    WeakCallbackInfo(Isolate* isolate, P* parameter) : isolate(isolate), parameter(parameter) {}
    Isolate* GetIsolate() const { return isolate; }
    P* GetParameter() const { return parameter; }

private:
    Isolate* isolate;
    P* parameter;
};

namespace shim {
// Calls trampoline(callback, parameter) once the object has been collected.
void registerWeak(const Slot& object, void (*trampoline)(void*, void*), void* callback, void* parameter);
}  // namespace shim

// Holds a Local and nothing more; copying is deleted and moving empties the source, so only one
// Global keeps a given value.
template <class T>
class Global {
public:
    Global() = default;
    template <class S>
    Global(Isolate*, Local<S> value) : local(value) {}
    Global(Global&& other) noexcept : local(std::move(other.local)) { other.local = Local<T>(); }
    Global& operator=(Global&& other) noexcept {
        local = std::move(other.local);
        other.local = Local<T>();
        return *this;
    }
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    Local<T> Get(Isolate*) const { return local; }
    bool IsEmpty() const { return local.IsEmpty(); }
    void Reset() { local = Local<T>(); }
    template <class S>
    void Reset(Isolate*, Local<S> value) {
        local = value;
    }
    // The object no longer stays alive through this handle; once it is
    // collected the callback runs with the parameter.
    template <class P>
    void SetWeak(P* parameter, void (*callback)(const WeakCallbackInfo<P>&), WeakCallbackType) {
        // An empty handle registers nothing.
        if (local.IsEmpty()) return;
        // The callback and parameter lose their types as void pointers here; trampoline<P> casts
        // both back before the call.
        shim::registerWeak(local.slot, &trampoline<P>, reinterpret_cast<void*>(callback), parameter);
        // Afterwards Get returns an empty Local and IsEmpty is true; the object is reached only
        // through what registerWeak recorded.
        local = Local<T>();
    }

private:
    template <class P>
    static void trampoline(void* callback, void* parameter) {
        // Rebuilds the info with the current isolate at the moment of collection.
        WeakCallbackInfo<P> info(Isolate::GetCurrent(), static_cast<P*>(parameter));
        reinterpret_cast<void (*)(const WeakCallbackInfo<P>&)>(callback)(info);
    }

    Local<T> local;
};

// Persistent behaves exactly like Global, move-only and weak-capable alike.
template <class T>
using Persistent = Global<T>;

}  // namespace v8
