#include "runtime/engine/graphics/ZVTextRenderer.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"
#include "runtime/engine/core/numeric.h"
#include "runtime/engine/graphics/shader_sources.h"

namespace {

int pixelSize(float size) {
    return std::clamp(saturatingInt(size), 0, 65535);
}

// One FreeType library and one face per font path for the whole process;
// null marks a path that could not be opened, so it is not tried again.
class FaceCache {
public:
    FT_Face face(const std::string& path) {
        auto found = faces.find(path);
        if (found != faces.end()) return found->second;
        FT_Face opened = nullptr;
        if (!libraryTried) {
            libraryTried = true;
            if (FT_Init_FreeType(&library)) {
                std::puts("ERROR::FREETYPE: Could not init FreeType Library");
                library = nullptr;
            }
        }
        if (!library || FT_New_Face(library, path.c_str(), 0, &opened)) {
            std::puts("ERROR::FREETYPE: Failed to load font");
            opened = nullptr;
        }
        faces[path] = opened;
        return opened;
    }

private:
    FT_Library library = nullptr;
    bool libraryTried = false;
    std::map<std::string, FT_Face> faces;
};

// The text program, shared by every renderer.
struct TextProgram {
    std::unique_ptr<ZVShader> shader;
    int projection = -1;
    int colour = -1;
};

TextProgram& textProgram() {
    static TextProgram* program = new TextProgram();
    if (!program->shader) {
        program->shader.reset(new ZVShader(textVertexSource, textFragmentSource));
        GLuint name = program->shader->getProgram();
        program->projection = glGetUniformLocation(name, "projection");
        program->colour = glGetUniformLocation(name, "textColor");
    }
    return *program;
}

FaceCache& faceCache() {
    // Lives until the process ends, like the renderers' glyphs.
    static FaceCache* cache = new FaceCache();
    return *cache;
}

}  // namespace

ZVTextRenderer::ZVTextRenderer() = default;

ZVTextRenderer::~ZVTextRenderer() {
    if (!glReady) return;
    for (auto& entry : glyphs) {
        if (entry.second.id != -1) {
            GLuint name = static_cast<GLuint>(entry.second.id);
            glDeleteTextures(1, &name);
        }
    }
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void ZVTextRenderer::ensureGL() {
    if (glReady) return;
    glReady = true;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void ZVTextRenderer::setFont(const std::string& file, float size) {
    fontFile = file;
    fontSize = size;
}

void ZVTextRenderer::setColor(float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

void ZVTextRenderer::setPosition(float px, float py) {
    x = px;
    y = py;
}

void ZVTextRenderer::setText(const std::vector<int>& text) {
    codePoints = text;
}

ZVGlyph ZVTextRenderer::getGlyph(int codePoint) {
    std::string key = std::to_string(static_cast<unsigned int>(codePoint));
    ZVGlyph& cached = glyphs[key];
    if (cached.id != -1) return cached;

    ZVGlyph result;
    FT_Face face = faceCache().face(ZVGlobals::instance()->getDataPath() + fontFile);
    if (!face) return result;
    ensureGL();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize(fontSize)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned int>(codePoint)), FT_LOAD_RENDER)) return result;
    FT_GlyphSlot slot = face->glyph;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(slot->bitmap.width),
                 static_cast<GLsizei>(slot->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE, slot->bitmap.buffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    result.id = static_cast<int>(texture);
    result.width = static_cast<int>(slot->bitmap.width);
    result.rows = static_cast<int>(slot->bitmap.rows);
    result.bearingX = slot->bitmap_left;
    result.bearingY = slot->bitmap_top;
    result.advance = static_cast<unsigned int>(slot->advance.x);
    cached = result;
    return result;
}

void ZVTextRenderer::render(bool breakLines) {
    width = 0;
    height = 0;
    double baseline = y + fontSize * 0.8;
    float pen = x;
    float lineWidth = 0;
    // Quads submitted before this text are drawn first, under their scissor box.
    ZVQuadBatch::instance()->flush();
    ensureGL();
    // Lay the glyphs out first (loading any that are missing), then draw them
    // from one upload: one draw call per glyph.
    std::vector<float>& vertices = scratchVertices;
    std::vector<int>& textures = scratchTextures;
    vertices.clear();
    textures.clear();
    for (int c : codePoints) {
        if (breakLines && c == 10) {
            baseline += fontSize * 0.8 + 10;
            if (lineWidth > width) width = lineWidth;
            pen = x;
            continue;
        }
        ZVGlyph g = getGlyph(c);
        if (g.id != -1) {
            float left = pen + static_cast<float>(g.bearingX);
            float bottom = static_cast<float>(baseline + (g.rows - g.bearingY));
            float top = bottom - static_cast<float>(g.rows);
            float right = left + static_cast<float>(g.width);
            const float quad[24] = {left, top, 0, 0, left,  bottom, 0, 1, right, bottom, 1, 1,
                                    left, top, 0, 0, right, bottom, 1, 1, right, top,    1, 0};
            vertices.insert(vertices.end(), quad, quad + 24);
            textures.push_back(g.id);
        }
        pen += static_cast<float>(g.advance / 64);
        lineWidth = pen - x;
    }
    if (lineWidth > width) width = lineWidth;
    height = static_cast<float>(baseline - y);
    if (textures.empty()) return;

    TextProgram& program = textProgram();
    float projection[16];
    ZVGlobals::instance()->designProjection(projection);
    program.shader->use();
    glUniformMatrix4fv(program.projection, 1, GL_FALSE, projection);
    glUniform4f(program.colour, colour[0], colour[1], colour[2], colour[3]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    size_t bytes = vertices.size() * sizeof(float);
    if (bytes > bufferCapacity) bufferCapacity = std::max(bytes, bufferCapacity * 2);
    // Fresh storage each time, so the driver need not wait for the last draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    for (size_t i = 0; i < textures.size(); ++i) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[i]));
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i * 6), 6);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
