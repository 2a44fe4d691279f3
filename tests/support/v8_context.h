#pragma once
// One V8 for the whole test program, and a fixture giving each test an isolate with an entered context. Header-only,
// so only the tests that already link V8 pull it in.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <optional>

namespace testsupport {

class V8Environment : public testing::Environment {
public:
    void SetUp() override {
        platform = v8::platform::NewDefaultPlatform();
        v8::V8::InitializePlatform(platform.get());
        v8::V8::Initialize();
    }
    static inline std::unique_ptr<v8::Platform> platform;
};

inline testing::Environment* const gV8Environment = testing::AddGlobalTestEnvironment(new V8Environment);

class V8ContextTest : public testing::Test {
protected:
    void SetUp() override {
        params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
        isolate = v8::Isolate::New(params);
        isolate->Enter();
        scope.emplace(isolate);
        context = v8::Context::New(isolate);
        context->Enter();
    }
    void TearDown() override {
        context->Exit();
        scope.reset();
        isolate->Exit();
        isolate->Dispose();
        delete params.array_buffer_allocator;
    }
    v8::Platform* platform() { return V8Environment::platform.get(); }

    v8::Isolate::CreateParams params;
    v8::Isolate* isolate = nullptr;
    std::optional<v8::HandleScope> scope;
    v8::Local<v8::Context> context;
};

}  // namespace testsupport
