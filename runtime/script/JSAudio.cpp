/*
 * Binds the script class Audio to ZVAudio. install builds the shared template from construct and
 * the methods() list. Each method callback first resolves its receiver against that template. It
 * acts only when that yields a ZVAudio and the arguments pass fileNameArg or volumeArg, so a bad
 * call simply returns undefined.
 */
#include "runtime/script/JSAudio.h"

#include "runtime/engine/audio/ZVAudio.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

// Created by install and reset by dispose; every callback checks receivers against it.
binding::ClassTemplate JSAudio::tmpl;

namespace {

// The file name of a call with exactly one String; false (after throwing for a string
// without UTF-8 text) otherwise.
bool fileNameArg(const v8::FunctionCallbackInfo<v8::Value>& info, std::string& out) {
    return info.Length() == 1 && info[0]->IsString() && binding::utf8Arg(info, 0, out);
}

// Exactly one argument, read through numberArg and narrowed to float; any other count is rejected
// before conversion.
bool volumeArg(const v8::FunctionCallbackInfo<v8::Value>& info, float& out) {
    double value;
    if (info.Length() != 1 || !binding::numberArg(info, 0, value)) return false;
    out = static_cast<float>(value);
    return true;
}

}  // namespace

// These names are both the installed prototype methods and what scriptClassList reports for Audio.
binding::MethodList JSAudio::methods() {
    return {
        {"playMusic", playMusic},           {"playMusicOne", playMusicOne},     {"stopMusic", stopMusic},
        {"setMusicVolume", setMusicVolume}, {"getMusicVolume", getMusicVolume}, {"playSound", playSound},
        {"setSoundVolume", setSoundVolume}, {"getSoundVolume", getSoundVolume},
    };
}

void JSAudio::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Audio", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSAudio::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // A plain call without new creates no ZVAudio and returns without wrapping the receiver.
    if (!binding::isConstructCall(info)) return;
    // Audio objects live until the process ends.
    binding::setInternalPointer(info.This(), new ZVAudio());
}

void JSAudio::playMusic(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVAudio* audio = receiver<ZVAudio>(info, tmpl);
    std::string name;
    // playMusic, playMusicOne and playSound all take exactly one String file name; other argument
    // lists play nothing.
    if (audio && fileNameArg(info, name)) audio->playMusic(name);
}

void JSAudio::playMusicOne(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVAudio* audio = receiver<ZVAudio>(info, tmpl);
    std::string name;
    if (audio && fileNameArg(info, name)) audio->playMusicOne(name);
}

void JSAudio::stopMusic(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // stopMusic's result goes back to the script as the call's return value.
    if (ZVAudio* audio = receiver<ZVAudio>(info, tmpl)) info.GetReturnValue().Set(audio->stopMusic());
}

void JSAudio::setMusicVolume(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVAudio* audio = receiver<ZVAudio>(info, tmpl);
    float value;
    if (audio && volumeArg(info, value)) audio->setMusicVolume(value);
}

void JSAudio::getMusicVolume(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The float volume is widened to double for the script number.
    if (ZVAudio* audio = receiver<ZVAudio>(info, tmpl))
        info.GetReturnValue().Set(static_cast<double>(audio->getMusicVolume()));
}

void JSAudio::playSound(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVAudio* audio = receiver<ZVAudio>(info, tmpl);
    std::string name;
    if (audio && fileNameArg(info, name)) audio->playSound(name);
}

void JSAudio::setSoundVolume(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVAudio* audio = receiver<ZVAudio>(info, tmpl);
    float value;
    if (audio && volumeArg(info, value)) audio->setSoundVolume(value);
}

void JSAudio::getSoundVolume(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVAudio* audio = receiver<ZVAudio>(info, tmpl))
        info.GetReturnValue().Set(static_cast<double>(audio->getSoundVolume()));
}
