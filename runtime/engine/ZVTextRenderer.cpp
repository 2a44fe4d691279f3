/*
 * Draws text as one textured quad per glyph, rasterised by FreeType into single-channel GL
 * textures and cached in a map keyed by the decimal code point. FreeType is opened and closed
 * around each cache miss, so only the font file name and size persist between loads. render walks
 * the stored code points left to right, streaming each quad through one dynamic vertex buffer and
 * recording the width and height it covered for getTextSize.
 */
#include "ZVTextRenderer.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

#include "ZVGlobals.h"
#include "numeric.h"
#include "shader_sources.h"

ZVTextRenderer::ZVTextRenderer() : shader(new ZVShader(textVertexSource, textFragmentSource)) {
    shader->use();
    // Orthographic, y down: left 0, right design width, bottom design height, top 0, near -1, far 1.
    ZVGlobals* globals = ZVGlobals::instance();
    float w = globals->designWidth;
    float h = globals->designHeight;
    // The matrix is column-major: with a width of 1280, x 640 maps to 0 and y 0 maps to 1.
    float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    shader->setMat4("projection", projection);
    shader->setVec4("textColor", colour[0], colour[1], colour[2], colour[3]);

    // Blending is left enabled for everything drawn later.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Room for six vertices of x, y, u, v; render overwrites it for each glyph.
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 24, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

ZVTextRenderer::~ZVTextRenderer() {
    for (auto& entry : glyphs) {
        // Entries that never loaded keep id -1 and own no texture.
        if (entry.second.id != -1) {
            GLuint name = static_cast<GLuint>(entry.second.id);
            glDeleteTextures(1, &name);
        }
    }
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &vertexArray);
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
    shader->use();
    shader->setVec4("textColor", r, g, b, a);
}

void ZVTextRenderer::setPosition(float px, float py) {
    x = px;
    y = py;
}

void ZVTextRenderer::setText(const std::vector<int>& text) {
    codePoints = text;
}

namespace {

int pixelSize(float size) {
    // The size is clamped to 0..65535 before it reaches FT_Set_Pixel_Sizes.
    return std::clamp(saturatingInt(size), 0, 65535);
}

}  // namespace

ZVGlyph ZVTextRenderer::getGlyph(int codePoint) {
    std::string key = std::to_string(static_cast<unsigned int>(codePoint));
    // operator[] inserts a default entry with id -1 on a miss, so a code point that fails to load
    // stays uncached and is loaded again at each request.
    ZVGlyph& cached = glyphs[key];
    if (cached.id != -1) return cached;

    // FreeType is set up anew for each miss and released on every way out.
    std::string path = ZVGlobals::instance()->getDataPath() + fontFile;
    if (FT_Init_FreeType(&library)) {
        std::puts("ERROR::FREETYPE: Could not init FreeType Library");
        library = nullptr;
    }
    ZVGlyph result;
    if (!library || FT_New_Face(library, path.c_str(), 0, &face)) {
        std::puts("ERROR::FREETYPE: Failed to load font");
        face = nullptr;
    } else {
        // A width of 0 lets FreeType derive it from the height.
        FT_Set_Pixel_Sizes(face, 0, pixelSize(fontSize));
        // Glyph bitmap rows are tightly packed, so a width like 7 needs byte alignment.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (!FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned int>(codePoint)), FT_LOAD_RENDER)) {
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
        }
    }
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
    return result;
}

void ZVTextRenderer::render(bool breakLines) {
    width = 0;
    height = 0;
    // Example: font size 20 at y 100 puts the first baseline at 116.
    double baseline = y + fontSize * 0.8;
    float pen = x;
    float lineWidth = 0;
    shader->use();
    for (int c : codePoints) {
        if (breakLines && c == 10) {
            // Each further line is 0.8 times the font size plus 10 lower: 26 for size 20.
            baseline += fontSize * 0.8 + 10;
            if (lineWidth > width) width = lineWidth;
            pen = x;
            continue;
        }
        ZVGlyph g = getGlyph(c);
        float left = pen + static_cast<float>(g.bearingX);
        // A glyph with 14 rows and bearing 10 spans from 10 above the baseline to 4 below it.
        float bottom = static_cast<float>(baseline + (g.rows - g.bearingY));
        float top = bottom - static_cast<float>(g.rows);
        float right = left + static_cast<float>(g.width);
        float vertices[24] = {left, top, 0, 0, left,  bottom, 0, 1, right, bottom, 1, 1,
                              left, top, 0, 0, right, bottom, 1, 1, right, top,    1, 0};
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
        // A glyph without a texture still draws its quad, with texture 0 bound.
        glBindTexture(GL_TEXTURE_2D, g.id == -1 ? 0 : static_cast<GLuint>(g.id));
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Integer division truncates: an advance of 650 moves the pen 10.
        pen += static_cast<float>(g.advance / 64);
        lineWidth = pen - x;
    }
    if (lineWidth > width) width = lineWidth;
    // One line of size 20 measures 16 high.
    height = static_cast<float>(baseline - y);
}
