/*
 * Exposes the script class Textrue. install registers its template and global constructor.
 * construct runs for `new Textrue(path)` and for newInstance, reads a String path and stores a
 * newly allocated ZVTexture in the object's internal field.
 */
#include "runtime/script/JSTextrue.h"

#include "runtime/engine/graphics/ZVTexture.h"
#include "runtime/script/binding/args.h"

binding::ClassTemplate JSTextrue::tmpl;

void JSTextrue::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Textrue", construct);
    tmpl.install(context, global);
}

v8::MaybeLocal<v8::Object> JSTextrue::newInstance(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                  const std::string& path) {
    v8::Local<v8::Value> argv[1] = {binding::newString(isolate, path)};
    return tmpl.newInstance(context, 1, argv);
}

void JSTextrue::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Called without new, the call returns null and no texture is made.
    if (!binding::isConstructCall(info)) return;
    std::string path;
    // When the argument is missing or not a String, this throws the TypeError and the object gets
    // no native.
    if (!binding::stringArg(info, 0, path)) return;
    // Textures live until the process ends; the cache keeps the first one for each path.
    binding::setInternalPointer(info.This(), new ZVTexture(path));
}
