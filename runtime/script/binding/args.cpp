/*
 * Implements the argument readers used by the script methods. The float readers narrow through
 * JSVec4::toComponent, so out-of-range numbers become infinities, as component setters do. The
 * string readers copy V8's UTF-8 conversion. Only numberArg fails without throwing.
 */
#include "runtime/script/binding/args.h"

#include "runtime/engine/scene/ZVNode.h"
#include "runtime/script/JSTextrue.h"
#include "runtime/script/JSVec4.h"

namespace binding {

bool numberArg(const Info& info, int i, double& out) {
    if (info.Length() <= i || !info[i]->IsNumber()) return false;
    out = info[i].As<v8::Number>()->Value();
    return true;
}

bool utf8Arg(const Info& info, int i, std::string& out) {
    // Utf8Value converts whatever value it is given. Its data is null only when that conversion
    // fails, which is then reported as the encoding error.
    v8::String::Utf8Value utf8(info.GetIsolate(), info[i]);
    if (!*utf8) {
        throwTypeError(info.GetIsolate(), kInvalidStringEncoding);
        return false;
    }
    out.assign(*utf8, static_cast<size_t>(utf8.length()));
    return true;
}

bool stringArg(const Info& info, int i, std::string& out) {
    if (info.Length() <= i || !info[i]->IsString()) {
        throwTypeError(info.GetIsolate(), kInvalidArgumentType);
        return false;
    }
    return utf8Arg(info, i, out);
}

bool twoFloats(const Info& info, float& a, float& b) {
    if (info.Length() < 2 || !info[0]->IsNumber() || !info[1]->IsNumber()) {
        throwTypeError(info.GetIsolate(), kInvalidArgumentType);
        return false;
    }
    a = JSVec4::toComponent(info[0].As<v8::Number>()->Value());
    b = JSVec4::toComponent(info[1].As<v8::Number>()->Value());
    return true;
}

bool oneFloat(const Info& info, float& a) {
    if (info.Length() < 1 || !info[0]->IsNumber()) {
        throwTypeError(info.GetIsolate(), kInvalidArgumentType);
        return false;
    }
    a = JSVec4::toComponent(info[0].As<v8::Number>()->Value());
    return true;
}

bool colorArgs(const Info& info, ZVColor& out) {
    // Three arguments are required, but only r must be a Number. For example, colorArgs(1, 'x',
    // null) leaves g and b at 0 and a at 1, giving (1, 0, 0, 1).
    if (info.Length() < 3 || !info[0]->IsNumber()) {
        throwTypeError(info.GetIsolate(), kInvalidArgumentType);
        return false;
    }
    double r = info[0].As<v8::Number>()->Value(), g = 0, b = 0, a = 1;
    numberArg(info, 1, g);
    numberArg(info, 2, b);
    numberArg(info, 3, a);
    out = {JSVec4::toComponent(r), JSVec4::toComponent(g), JSVec4::toComponent(b), JSVec4::toComponent(a)};
    return true;
}

ZVTexture* textureArg(const Info& info) {
    // Applies the same check as objectArg at index 0 against the Textrue class, so a non-Textrue
    // argument throws and yields null.
    return objectArg<ZVTexture>(info, 0, JSTextrue::classTemplate());
}

}  // namespace binding
