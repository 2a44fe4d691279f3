#pragma once
// The argument readers of the script methods. Each reads argument i of the
// call; the ones that can fail throw the matching TypeError ("Invalid argument
// type", or "Invalid string encoding") and return false or null.
#include <v8.h>

#include <string>

#include "runtime/script/binding/JSBinding.h"

class ZVNode;
class ZVTexture;
struct ZVColor;

namespace binding {

using Info = v8::FunctionCallbackInfo<v8::Value>;

// Argument i as a number; false (nothing thrown) when absent or not a number.
bool numberArg(const Info& info, int i, double& out);
// UTF-8 text of argument i, which the caller has checked to be a String.
bool utf8Arg(const Info& info, int i, std::string& out);
// Argument i as UTF-8 text: it must be a String.
bool stringArg(const Info& info, int i, std::string& out);
// Arguments 0 and 1, or argument 0, as floats: they must be Numbers.
bool twoFloats(const Info& info, float& a, float& b);
bool oneFloat(const Info& info, float& a);
// (r, g[, b[, a]]): at least three arguments with a Number first; g and b are 0
// and a is 1 where they are not Numbers.
bool colorArgs(const Info& info, ZVColor& out);

// The native of argument i, an object of the class.
template <class T>
T* objectArg(const Info& info, int i, const ClassTemplate& cls) {
    return checkedNative<T>(info.GetIsolate(), info[i], cls);
}
// Argument i as a node of any node-family class.
ZVNode* nodeArg(const Info& info, int i);
// Argument 0 as a Textrue's native.
ZVTexture* textureArg(const Info& info);

}  // namespace binding
