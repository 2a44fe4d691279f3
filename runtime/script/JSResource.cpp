/*
 * Exposes the engine's one ZVResource to script as Resource. install stores the native pointer,
 * and every construct attaches that same pointer. getTexture turns a path relative to the data
 * folder into a new Texture script object. install must set resource before any Resource is
 * constructed.
 */
#include "runtime/script/JSResource.h"

#include "platform/text_encoding.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/core/ZVResource.h"
#include "runtime/script/JSTextrue.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

binding::ClassTemplate JSResource::tmpl;
ZVResource* JSResource::resource = nullptr;

binding::MethodList JSResource::methods() {
    return {
        {"getTexture", getTexture},
    };
}

void JSResource::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                         ZVResource* native) {
    resource = native;
    tmpl.create(isolate, "Resource", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSResource::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    binding::constructWith(info, resource);
}

void JSResource::getTexture(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (!receiver<ZVResource>(info, tmpl)) return;
    std::string path;
    if (!binding::stringArg(info, 0, path)) return;
    // Always relative to the data folder, whatever separators the script used.
    std::string full = ansiToUtf8(ZVGlobals::instance()->getDataPath()) + path;
    // The data path is converted from the narrow encoding to UTF-8 first, so the joined path is
    // UTF-8 throughout; for example, data path "D:\game\" plus "img/a.png" gives
    // "D:\game\img/a.png".
    v8::Local<v8::Object> texture;
    // If newInstance yields no object, nothing is set and the call returns undefined.
    if (JSTextrue::newInstance(isolate, isolate->GetCurrentContext(), full).ToLocal(&texture))
        info.GetReturnValue().Set(texture);
}
