/*
 * Converts the script's first argument from UTF-8 to the narrow console encoding before printing
 * it; any extra arguments are ignored.
 */
#include "runtime/script/JSLog.h"

#include <cstdio>
#include <string>

#include "platform/text_encoding.h"

void logCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (info.Length() < 1 || !info[0]->IsString()) {
        isolate->ThrowException(v8::String::NewFromUtf8Literal(isolate, "错误：需要字符串参数"));
        return;
    }
    v8::String::Utf8Value text(isolate, info[0]);
    // A null Utf8Value, as after a failed conversion, becomes an empty string instead of being
    // read.
    std::string narrow = utf8ToAnsi(*text ? std::string(*text, static_cast<size_t>(text.length())) : std::string());
    std::printf(" %s\n", narrow.c_str());
}
