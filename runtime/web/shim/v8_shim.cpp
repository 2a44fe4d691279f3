// The C++ half of the V8 API stand-in; the JavaScript half is js/library_corvex.js.
#include <emscripten.h>
#include <v8.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using emscripten::EM_VAL;
using emscripten::val;

namespace {

// The record one value takes in memory shared with the JavaScript glue.
struct alignas(8) SlotRecord {
    // Kind of the value; for a value not on the JavaScript side writeRecord turns any tag past
    // kOther into kUndefined, so the glue only ever reads tags up to kOther.
    int32_t tag;
    // Emval handle stored as a 32-bit integer, or 0 when the value has no JavaScript object; a
    // handle put here by writeRecord carries its own reference.
    int32_t handle;
    // Template id that brands the object; writeRecord maps the "not yet read" value -1 to 0, so
    // records never hold a negative brand.
    int32_t brand;
    int32_t unused;
    // Payload for booleans (0 or 1) and numbers; unused for other kinds.
    double number;
    // Internal-field pointer narrowed to 32 bits, matching the wasm32 pointer size the glue
    // expects.
    uint32_t native;
    int32_t unused2;
};
// 4 four-byte ints (16) + one double (8) + two more four-byte fields (8) = 32; adding or
// reordering a field breaks this and the glue's reading.
static_assert(sizeof(SlotRecord) == 32, "the glue reads 32-byte records");

// Limit on the arguments corvex_shim_invoke copies out of scratch; extra ones are counted in argc
// but dropped.
constexpr int kMaxArgs = 16;
// Shared with the glue through corvex_shim_init: index 0 is the receiver, 1..kMaxArgs the
// arguments, and callFunction reads a call's outcome back from index 0.
SlotRecord scratch[kMaxArgs + 1];
// Where corvex_shim_invoke and corvex_shim_access leave a callback's outcome for the glue to read.
SlotRecord result;

// The single isolate every GetIsolate and GetCurrent call returns.
v8::Isolate theIsolate;
// Pre-incremented in FunctionTemplate::New, so ids start at 1 and 0 stays free to mean "no brand".
int32_t lastTemplateId = 0;

}  // namespace

extern "C" {
// Implemented in the JavaScript glue; every EM_VAL they return is a new reference, which the
// callers here adopt with val::take_ownership.
void corvex_shim_init(SlotRecord* scratch, SlotRecord* result);
EM_VAL corvex_shim_module();
EM_VAL corvex_shim_make_function(const char* name, int32_t id, uintptr_t callback, uintptr_t data);
void corvex_shim_add_accessor(EM_VAL function, EM_VAL name, uintptr_t getter, uintptr_t setter);
EM_VAL corvex_shim_new_instance(EM_VAL function);
// Returns zero on failure; on success the outcome is in scratch[0], which callFunction reads.
int corvex_shim_call(EM_VAL function, SlotRecord* recv, SlotRecord* argv, int argc, int construct);
void corvex_shim_throw(EM_VAL exception);
int corvex_shim_has_pending();
EM_VAL corvex_shim_pending();
void corvex_shim_clear_pending();
// Returns the object's brand and writes its internal-field value into *native.
int32_t corvex_shim_brand(EM_VAL object, uint32_t* native);
void corvex_shim_set_field(EM_VAL object, uint32_t value);
// Returns a buffer that Utf8Value's destructor releases with std::free, or null when there is no
// text; *length receives its byte count.
char* corvex_shim_utf8(const SlotRecord* slot, int32_t* length);
EM_VAL corvex_shim_string(const char* data, int length);
// Returns zero when the conversion fails, which NumberValue reports as Nothing.
int corvex_shim_number_value(EM_VAL value, double* out);
void corvex_shim_register_weak(EM_VAL object, uintptr_t trampoline, uintptr_t callback, uintptr_t parameter);
}

namespace v8 {
namespace shim {
namespace {

// Borrows the handle without touching its reference count, so the result must not be released.
EM_VAL handleOf(const Slot& slot) {
    return slot.handle.as_handle();
}

// A record for the glue; the glue releases the handle it carries.
void writeRecord(SlotRecord& record, const Slot& slot) {
    // JavaScript-side values keep their tag; kinds past kOther (such as externals, contexts,
    // templates) reach the glue as undefined.
    record.tag = slot.onJsSide() ? slot.tag : (slot.tag > kOther ? kUndefined : slot.tag);
    record.number = slot.number;
    // A brand of -1 means "not read yet"; the glue gets 0 for it rather than a negative id.
    record.brand = slot.brand < 0 ? 0 : slot.brand;
    record.native = static_cast<uint32_t>(slot.native);
    record.handle = 0;
    if (slot.onJsSide()) {
        EM_VAL h = handleOf(slot);
        // The extra reference belongs to the record: the glue releases it, while the slot keeps
        // its own.
        emscripten::internal::_emval_incref(h);
        record.handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
    }
}

// A slot from a record the glue wrote; takes over its handle.
Slot readRecord(const SlotRecord& record) {
    // Inverse of writeRecord; brand and native are only copied for JavaScript-side kinds.
    Slot slot;
    slot.tag = record.tag;
    slot.number = record.number;
    if (slot.onJsSide()) {
        // Adopts the reference the record carries instead of adding one, so no incref is needed
        // here.
        slot.handle = val::take_ownership(reinterpret_cast<EM_VAL>(static_cast<intptr_t>(record.handle)));
        slot.brand = record.brand;
        slot.native = record.native;
    } else {
        // Brand 0 marks the brand as already read, so readBrand never calls the glue for this
        // slot.
        slot.brand = 0;
    }
    return slot;
}

// Shares the template's function handle; brand 0 keeps readBrand from querying the glue about the
// function itself.
Slot functionSlot(const TemplateData& data) {
    Slot slot;
    slot.tag = kFunction;
    slot.handle = data.function;
    slot.brand = 0;
    return slot;
}

}  // namespace

// Makes the template's JavaScript function, its prototype methods and accessors, once.
void makeFunction(TemplateData& data) {
    if (data.made) return;
    // Set before the recursive calls below, so a template that reaches itself through its
    // prototype methods stops instead of recursing forever.
    data.made = true;
    // Only templates whose instances need an internal field or accessors get their id as brand;
    // e.g. id 3 with one internal field gives brand 3, a plain method template gives 0 and
    // HasInstance then matches none of its instances.
    int32_t brand = data.internalFields > 0 || !data.accessors.empty() ? data.id : 0;
    data.function = val::take_ownership(corvex_shim_make_function(
        data.className.c_str(), brand, reinterpret_cast<uintptr_t>(data.callback), data.data));
    // Methods from ObjectTemplate::Set go on the JavaScript function's prototype object.
    val prototype = data.function["prototype"];
    for (const PrototypeEntry& entry : data.prototype) {
        // A method template with no class name takes its property name, which then becomes the
        // name passed to corvex_shim_make_function.
        if (entry.method->className.empty()) entry.method->className = entry.name;
        makeFunction(*entry.method);
        prototype.set(entry.name.c_str(), entry.method->function);
    }
    // Accessors are installed through the glue on the function, with the C++ getter and setter
    // passed as function-pointer integers.
    for (const Accessor& accessor : data.accessors) {
        corvex_shim_add_accessor(data.function.as_handle(), handleOf(accessor.name),
                                 reinterpret_cast<uintptr_t>(accessor.getter),
                                 reinterpret_cast<uintptr_t>(accessor.setter));
    }
}

namespace {}  // namespace

// Booleans and numbers are rebuilt from the stored number; kinds with a JavaScript object hand
// back that handle; every other tag, including undefined, external, context and template, becomes
// undefined.
val Slot::toVal() const {
    switch (tag) {
        case kNull:
            return val::null();
        case kBoolean:
            return val(number != 0);
        case kNumber:
            return val(number);
        case kString:
        case kObject:
        case kFunction:
        case kOther:
            return handle;
        default:
            return val::undefined();
    }
}

// Lazy: a negative brand means the glue has not been asked yet; kinds without a JavaScript object
// get brand 0 with no call.
void Slot::readBrand() {
    if (brand >= 0) return;
    if (tag != kObject && tag != kFunction) {
        brand = 0;
        return;
    }
    uint32_t field = 0;
    // One glue call fills both the brand and the internal-field value, so later field reads need
    // no further call.
    brand = corvex_shim_brand(handleOf(*this), &field);
    native = field;
}

// Maps a JavaScript value to a slot by its typeof; the null check comes after the primitive cases
// because typeof null is "object".
Slot fromVal(const val& v) {
    Slot slot;
    std::string type = v.typeOf().as<std::string>();
    if (type == "number") {
        slot.tag = kNumber;
        slot.number = v.as<double>();
    } else if (type == "boolean") {
        slot.tag = kBoolean;
        slot.number = v.as<bool>() ? 1 : 0;
    } else if (type == "undefined") {
        slot.tag = kUndefined;
    } else if (v.isNull()) {
        slot.tag = kNull;
    } else {
        // Anything typeof names other than string, function or object, such as a symbol or bigint,
        // becomes kOther and keeps its handle.
        slot.tag = type == "string" ? kString : type == "function" ? kFunction : type == "object" ? kObject : kOther;
        slot.handle = v;
    }
    return slot;
}

Slot makeString(const char* data, size_t length) {
    Slot slot;
    slot.tag = kString;
    // The glue builds the string from the bytes; the returned reference is adopted, not shared.
    slot.handle = val::take_ownership(corvex_shim_string(data, static_cast<int>(length)));
    slot.brand = 0;
    return slot;
}

void registerWeak(const Slot& object, void (*trampoline)(void*, void*), void* callback, void* parameter) {
    // Only values with a JavaScript object can be watched; others are ignored and their callback
    // never runs.
    if (!object.onJsSide()) return;
    corvex_shim_register_weak(handleOf(object), reinterpret_cast<uintptr_t>(trampoline),
                              reinterpret_cast<uintptr_t>(callback), reinterpret_cast<uintptr_t>(parameter));
}

}  // namespace shim

bool Value::IsInt32() const {
    if (tag != shim::kNumber) return false;
    // The range test comes first because casting an out-of-range double to int32_t is undefined
    // behaviour; NaN fails both comparisons and is rejected here.
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
    // Rejects fractions: 3.5 casts to 3, and 3.0 != 3.5.
    if (static_cast<double>(static_cast<int32_t>(number)) != number) return false;
    // Negative zero has an integer value but is not an int32 in JavaScript, so it is rejected.
    return !(number == 0 && std::signbit(number));
}

// Follows JavaScript number conversion: undefined gives NaN, null 0, a boolean its stored 0 or 1;
// kinds with a JavaScript object are converted by the glue, which can fail.
Maybe<double> Value::NumberValue(Local<Context>) const {
    switch (tag) {
        case shim::kUndefined:
            return Just(std::nan(""));
        case shim::kNull:
            return Just(0.0);
        case shim::kBoolean:
        case shim::kNumber:
            return Just(number);
        case shim::kString:
        case shim::kObject:
        case shim::kFunction:
        case shim::kOther: {
            double out = 0;
            if (!corvex_shim_number_value(handle.as_handle(), &out)) return Nothing<double>();
            return Just(out);
        }
        default:
            return Just(std::nan(""));
    }
}

// JavaScript truthiness: 0, -0 and NaN are false, a string is true only when its length is above
// 0, every object is true, and undefined, null and the remaining tags are false.
bool Value::BooleanValue(Isolate*) const {
    switch (tag) {
        case shim::kBoolean:
            return number != 0;
        case shim::kNumber:
            return number != 0 && !std::isnan(number);
        case shim::kString:
            return handle["length"].as<int>() > 0;
        case shim::kObject:
        case shim::kFunction:
        case shim::kOther:
            return true;
        default:
            return false;
    }
}

Local<Boolean> Boolean::New(Isolate*, bool value) {
    shim::Slot slot;
    slot.tag = shim::kBoolean;
    slot.number = value ? 1 : 0;
    return Local<Boolean>::make(slot);
}

MaybeLocal<String> String::NewFromUtf8(Isolate*, const char* data, NewStringType, int length) {
    // A negative length means data is NUL-terminated and is measured with strlen.
    size_t size = length < 0 ? std::strlen(data) : static_cast<size_t>(length);
    return Local<String>::make(shim::makeString(data, size));
}

Local<String> String::NewFromUtf8Literal(Isolate*, const char* literal) {
    return Local<String>::make(shim::makeString(literal, std::strlen(literal)));
}

Local<String> String::Empty(Isolate*) {
    return Local<String>::make(shim::makeString("", 0));
}

int String::Length() const {
    // JavaScript length, in UTF-16 code units rather than UTF-8 bytes; 0 for anything that is not
    // a string.
    return tag == shim::kString ? handle["length"].as<int>() : 0;
}

// Builds a record by hand with a borrowed handle (no incref); an empty Local is read as undefined,
// and the tag is clamped as writeRecord does.
String::Utf8Value::Utf8Value(Isolate*, Local<v8::Value> value) {
    SlotRecord record{};
    shim::Slot slot = value.IsEmpty() ? shim::Slot() : value.slot;
    record.tag = slot.tag > shim::kOther ? shim::kUndefined : slot.tag;
    record.number = slot.number;
    if (slot.onJsSide()) record.handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(slot.handle.as_handle()));
    int32_t length = 0;
    text = corvex_shim_utf8(&record, &length);
    // A null buffer leaves size at 0.
    size = text ? length : 0;
}

String::Utf8Value::~Utf8Value() {
    std::free(text);
}

Local<Number> Number::New(Isolate*, double value) {
    shim::Slot slot;
    slot.tag = shim::kNumber;
    slot.number = value;
    return Local<Number>::make(slot);
}

Local<External> External::New(Isolate*, void* value) {
    shim::Slot slot;
    slot.tag = shim::kExternal;
    // An external has no JavaScript object; the pointer lives only in native.
    slot.native = reinterpret_cast<uintptr_t>(value);
    return Local<External>::make(slot);
}

Maybe<bool> Object::Set(Local<Context>, Local<v8::Value> key, Local<v8::Value> value) {
    handle.set(key.slot.toVal(), value.slot.toVal());
    // Always reports success; there is no failure path here.
    return Just(true);
}

Maybe<bool> Object::Set(Local<Context>, uint32_t index, Local<v8::Value> value) {
    handle.set(index, value.slot.toVal());
    return Just(true);
}

MaybeLocal<v8::Value> Object::Get(Local<Context>, Local<v8::Value> key) {
    // A missing property comes back as undefined, which fromVal turns into a kUndefined slot.
    return Local<v8::Value>::make(shim::fromVal(handle[key.slot.toVal()]));
}

int Object::InternalFieldCount() {
    readBrand();
    // Reports one field for any branded object, whatever count the template asked for.
    return brand > 0 ? 1 : 0;
}

void* Object::GetAlignedPointerFromInternalField(int) {
    readBrand();
    // The index is ignored: each object has one internal field.
    return reinterpret_cast<void*>(native);
}

void Object::SetAlignedPointerInInternalField(int, void* value) {
    native = reinterpret_cast<uintptr_t>(value);
    // Stores the pointer locally and, for a JavaScript object, mirrors it to the glue narrowed to
    // 32 bits, where readBrand finds it later.
    if (onJsSide()) corvex_shim_set_field(handle.as_handle(), static_cast<uint32_t>(native));
}

Local<Object> Object::New(Isolate*) {
    shim::Slot slot;
    slot.tag = shim::kObject;
    slot.handle = val::object();
    slot.brand = 0;
    return Local<Object>::make(slot);
}

Local<Array> Array::New(Isolate*, int length) {
    shim::Slot slot;
    slot.tag = shim::kObject;
    // A negative length is clamped to 0 so new Array never gets an invalid length.
    slot.handle = val::global("Array").new_(length > 0 ? length : 0);
    slot.brand = 0;
    return Local<Array>::make(slot);
}

uint32_t Array::Length() const {
    return handle["length"].as<uint32_t>();
}

namespace {

MaybeLocal<Value> callFunction(const shim::Slot& fn, const shim::Slot* recv, int argc, Local<Value> argv[],
                               bool construct) {
    if (fn.tag != shim::kFunction) return {};
    // Always one record more than argc, so records[1] exists even with no arguments; records[0]
    // stays value-initialized when there is no receiver.
    std::vector<SlotRecord> records(static_cast<size_t>(argc > 0 ? argc : 0) + 1);
    if (recv) shim::writeRecord(records[0], *recv);
    for (int i = 0; i < argc; ++i)
        shim::writeRecord(records[static_cast<size_t>(i) + 1], argv[i].IsEmpty() ? shim::Slot() : argv[i].slot);
    int ok = corvex_shim_call(fn.handle.as_handle(), &records[0], &records[1], argc, construct ? 1 : 0);
    if (!ok) return {};
    // Adopts the reference in scratch[0], so the glue must have written a fresh one there.
    return Local<Value>::make(shim::readRecord(scratch[0]));
}

}  // namespace

MaybeLocal<v8::Value> Function::Call(Local<Context>, Local<v8::Value> recv, int argc, Local<v8::Value> argv[]) {
    // An empty receiver is passed as undefined.
    shim::Slot receiver = recv.IsEmpty() ? shim::Slot() : recv.slot;
    return callFunction(*this, &receiver, argc, argv, false);
}

MaybeLocal<Object> Function::NewInstance(Local<Context>, int argc, Local<v8::Value> argv[]) const {
    Local<v8::Value> made;
    // Constructs with no receiver; a failed construction gives an empty result.
    if (!callFunction(*this, nullptr, argc, argv, true).ToLocal(&made)) return {};
    return made.As<Object>();
}

Local<Primitive> Undefined(Isolate*) {
    return Local<Primitive>::make(shim::Slot());
}

Local<Primitive> Null(Isolate*) {
    shim::Slot slot;
    slot.tag = shim::kNull;
    return Local<Primitive>::make(slot);
}

Local<Boolean> True(Isolate* isolate) {
    return Boolean::New(isolate, true);
}

Local<Boolean> False(Isolate* isolate) {
    return Boolean::New(isolate, false);
}

namespace {

Local<Value> makeError(const char* type, Local<String> message) {
    // Looks the constructor up by name on the JavaScript global; an empty message becomes "".
    val error = val::global(type).new_(message.IsEmpty() ? val("") : message.slot.toVal());
    shim::Slot slot;
    slot.tag = shim::kObject;
    slot.handle = error;
    slot.brand = 0;
    return Local<Value>::make(slot);
}

}  // namespace

Local<Value> Exception::TypeError(Local<String> message) {
    return makeError("TypeError", message);
}

Local<Value> Exception::RangeError(Local<String> message) {
    return makeError("RangeError", message);
}

Local<Value> Exception::Error(Local<String> message) {
    return makeError("Error", message);
}

Local<Object> Context::Global() {
    shim::Slot slot;
    slot.tag = shim::kObject;
    // The object returned as "global" is whatever corvex_shim_module gives, adopted as a new
    // reference.
    slot.handle = val::take_ownership(corvex_shim_module());
    slot.brand = 0;
    return Local<Object>::make(slot);
}

Isolate* Context::GetIsolate() {
    return &theIsolate;
}

Isolate* Isolate::GetCurrent() {
    return &theIsolate;
}

Local<Context> Isolate::GetCurrentContext() {
    shim::Slot slot;
    // A context slot carries no data, so every context is alike.
    slot.tag = shim::kContext;
    return Local<Context>::make(slot);
}

Local<Value> Isolate::ThrowException(Local<Value> exception) {
    val thrown = exception.IsEmpty() ? val::undefined() : exception.slot.toVal();
    // Passes a borrowed handle; `thrown` keeps its own reference until this function returns.
    corvex_shim_throw(thrown.as_handle());
    return Undefined(this);
}

TryCatch::TryCatch(Isolate*) {}

TryCatch::~TryCatch() {
    // Unless rethrow is set, the pending exception is cleared on scope exit, so it does not reach
    // code outside this TryCatch.
    if (!rethrow) corvex_shim_clear_pending();
}

bool TryCatch::HasCaught() const {
    // Reads the glue's single pending state, so any pending exception counts, including one thrown
    // before this TryCatch was made.
    return corvex_shim_has_pending() != 0;
}

Local<Value> TryCatch::Exception() const {
    if (!HasCaught()) return Local<Value>();
    // Returns the pending value without clearing it; clearing is left to Reset or the destructor.
    return Local<Value>::make(shim::fromVal(val::take_ownership(corvex_shim_pending())));
}

void TryCatch::Reset() {
    corvex_shim_clear_pending();
}

void ObjectTemplate::SetInternalFieldCount(int count) {
    // Writes through to the owning FunctionTemplate; it only takes effect if makeFunction has not
    // yet run for that template.
    if (tmpl && tmpl->owner) tmpl->owner->internalFields = count;
}

void ObjectTemplate::Set(Isolate*, const char* name, Local<FunctionTemplate> value) {
    // Stores the method's shared template data, so the method template stays alive as long as this
    // entry.
    if (tmpl && tmpl->owner && !value.IsEmpty()) tmpl->owner->prototype.push_back({name, value.slot.tmpl});
}

void ObjectTemplate::SetAccessor(Local<Name> name, AccessorNameGetterCallback getter,
                                 AccessorNameSetterCallback setter) {
    if (tmpl && tmpl->owner) tmpl->owner->accessors.push_back({name.slot, getter, setter});
}

MaybeLocal<Object> ObjectTemplate::NewInstance(Local<Context>) {
    if (!tmpl || !tmpl->owner) return {};
    // The owner outlives this call: the class template holds it.
    shim::makeFunction(*tmpl->owner);
    shim::Slot slot;
    slot.tag = shim::kObject;
    // The glue constructs a new instance of the template's function.
    slot.handle = val::take_ownership(corvex_shim_new_instance(tmpl->owner->function.as_handle()));
    // -1 defers the brand lookup until an internal field is first asked for.
    slot.brand = -1;
    return Local<Object>::make(slot);
}

Local<FunctionTemplate> FunctionTemplate::New(Isolate*, FunctionCallback callback, Local<Value> data) {
    auto tmplData = std::make_shared<shim::TemplateData>();
    tmplData->id = ++lastTemplateId;
    tmplData->callback = callback;
    // Only the native value of data is kept, so data other than an External reaches callbacks as
    // 0.
    tmplData->data = data.IsEmpty() ? 0 : data.slot.native;
    shim::Slot slot;
    slot.tag = shim::kTemplate;
    slot.tmpl = tmplData;
    return Local<FunctionTemplate>::make(slot);
}

void FunctionTemplate::SetClassName(Local<String> name) {
    String::Utf8Value text(Isolate::GetCurrent(), name);
    // Copies the UTF-8 bytes with their length; a null buffer leaves the class name unchanged.
    if (tmpl && *text) tmpl->className.assign(*text, static_cast<size_t>(text.length()));
}

Local<ObjectTemplate> FunctionTemplate::InstanceTemplate() {
    auto data = std::make_shared<shim::TemplateData>();
    data->isObjectTemplate = true;
    // Each call makes new template data that points back at this template through a raw pointer,
    // so settings made on it go to this template.
    data->owner = tmpl.get();
    shim::Slot slot;
    slot.tag = shim::kTemplate;
    slot.tmpl = data;
    return Local<ObjectTemplate>::make(slot);
}

Local<ObjectTemplate> FunctionTemplate::PrototypeTemplate() {
    // The same as InstanceTemplate, so methods and accessors set on either land on the same
    // template.
    return InstanceTemplate();
}

MaybeLocal<Function> FunctionTemplate::GetFunction(Local<Context>) {
    if (!tmpl) return {};
    // Builds the JavaScript function on the first call; later calls reuse it.
    shim::makeFunction(*tmpl);
    return Local<Function>::make(shim::functionSlot(*tmpl));
}

bool FunctionTemplate::HasInstance(Local<Value> value) {
    if (!tmpl || value.IsEmpty()) return false;
    shim::Slot slot = value.slot;
    slot.readBrand();
    // Brand 0 never matches, so a template that gave its function no brand reports false for every
    // value.
    return slot.brand != 0 && slot.brand == tmpl->id;
}

}  // namespace v8

namespace {

v8::shim::Slot fromRecord(const SlotRecord& record) {
    return v8::shim::readRecord(record);
}

void writeResult(const v8::shim::Slot& slot) {
    v8::shim::writeRecord(result, slot);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void corvex_shim_invoke(uintptr_t callback, uintptr_t data, int argc, int constructing) {
    v8::FunctionCallbackInfo<v8::Value> info;
    info.argc = argc;
    // argc keeps the real count while only the first kMaxArgs arguments are copied; e.g. 20
    // arguments give argc 20 but 16 stored entries.
    int stored = argc < kMaxArgs ? argc : kMaxArgs;
    info.self = fromRecord(scratch[0]);
    info.args.reserve(static_cast<size_t>(stored));
    for (int i = 0; i < stored; ++i) info.args.push_back(fromRecord(scratch[i + 1]));
    // Callback data arrives as an External carrying the value given to FunctionTemplate::New.
    info.data.tag = v8::shim::kExternal;
    info.data.native = data;
    info.constructing = constructing != 0;
    reinterpret_cast<v8::FunctionCallback>(callback)(info);
    // writeRecord adds a reference to any handle in the result, which the glue then releases.
    writeResult(info.result);
}

// scratch[0] holds the receiver and scratch[1] the assigned value (unused by getters); callbacks
// get an empty name.
EMSCRIPTEN_KEEPALIVE void corvex_shim_access(uintptr_t callback, int isSet) {
    v8::shim::Slot self = fromRecord(scratch[0]);
    v8::shim::Slot value = fromRecord(scratch[1]);
    if (isSet) {
        v8::PropertyCallbackInfo<void> info;
        info.self = self;
        reinterpret_cast<v8::AccessorNameSetterCallback>(callback)(v8::Local<v8::Name>(),
                                                                   v8::Local<v8::Value>::make(value), info);
        // A setter produces no value, so the glue reads undefined.
        writeResult(v8::shim::Slot());
    } else {
        v8::PropertyCallbackInfo<v8::Value> info;
        info.self = self;
        reinterpret_cast<v8::AccessorNameGetterCallback>(callback)(v8::Local<v8::Name>(), info);
        writeResult(info.result);
    }
}

EMSCRIPTEN_KEEPALIVE void corvex_shim_weak(uintptr_t trampoline, uintptr_t callback, uintptr_t parameter) {
    // Called back by the glue with the three values given to registerWeak.
    reinterpret_cast<void (*)(void*, void*)>(trampoline)(reinterpret_cast<void*>(callback),
                                                         reinterpret_cast<void*>(parameter));
}

}  // extern "C"

namespace corvexweb {

// Hands the glue its shared records; called once before any class is made.
void initShim() {
    // Must run before the glue calls into corvex_shim_invoke or corvex_shim_access, which read and
    // write these records.
    corvex_shim_init(scratch, &result);
}

}  // namespace corvexweb
