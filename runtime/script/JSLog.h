#pragma once
#include <v8.h>

// The script function log(text): prints " text" and a line feed on standard
// output in the narrow encoding; anything but a String throws
// "错误：需要字符串参数".
void logCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
