#include "runtime/engine/graphics/ZVShader.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>

namespace {

#ifdef CORVEX_GLES
// The sources are written for GLSL 3.30 core; OpenGL ES 3.0 (WebGL 2) takes the
// same text under its own version line with a default float precision.
std::string toGlslEs(const char* source) {
    static const char kCore[] = "#version 330 core\n";
    std::string text = source;
    if (text.compare(0, sizeof kCore - 1, kCore) == 0)
        text.replace(0, sizeof kCore - 1, "#version 300 es\nprecision highp float;\n");
    return text;
}
#endif

GLuint compileStage(GLenum stage, const char* source, const char* errorPrefix) {
    GLuint shader = glCreateShader(stage);
#ifdef CORVEX_GLES
    std::string es = toGlslEs(source);
    source = es.c_str();
#endif
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s%s\n", errorPrefix, log);
    }
    return shader;
}

}  // namespace

ZVShader::ZVShader(const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, "Vertex Shader Compilation Error: ");
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "Fragment Shader Compilation Error: ");
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetProgramInfoLog(program, 512, nullptr, log);
        std::fprintf(stderr, "Shader Program Link Error: %s\n", log);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

ZVShader::~ZVShader() {
    glDeleteProgram(program);
}

void ZVShader::use() const {
    glUseProgram(program);
}

void ZVShader::setInt(const std::string& name, bool flag) const {
    glUniform1i(glGetUniformLocation(program, name.c_str()), flag ? 1 : 0);
}

void ZVShader::setMat4(const std::string& name, const float* matrix) const {
    glUniformMatrix4fv(glGetUniformLocation(program, name.c_str()), 1, GL_FALSE, matrix);
}

void ZVShader::setVec4(const std::string& name, float x, float y, float z, float w) const {
    glUniform4f(glGetUniformLocation(program, name.c_str()), x, y, z, w);
}
