#pragma once
#include <string>

// One linked GLSL program, used on the main thread only (it owns the GL context). Compile and link errors are printed
// on standard error; the program is kept either way and a broken one simply draws nothing.
class ZVShader {
public:
    ZVShader(const char* vertexSource, const char* fragmentSource);
    ~ZVShader();
    ZVShader(const ZVShader&) = delete;
    ZVShader& operator=(const ZVShader&) = delete;

    void use() const;
    // The setters act on the current program; call use() first.
    void setInt(const std::string& name, bool flag) const;
    // Column-major, not transposed.
    void setMat4(const std::string& name, const float* matrix) const;
    void setVec4(const std::string& name, float x, float y, float z, float w) const;

    unsigned int getProgram() const { return program; }

private:
    unsigned int program = 0;
};
