#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/engine/graphics/ZVShader.h"

// One cached glyph; id -1 when it has no texture.
struct ZVGlyph {
    int id = -1;
    int width = 0;  // bitmap columns
    int rows = 0;   // bitmap rows
    int bearingX = 0;
    int bearingY = 0;
    unsigned int advance = 0;  // in 1/64 pixel
};

// FreeType text in design units, one textured quad per glyph. Glyphs are
// cached per renderer by code point alone: changing the font or size later
// does not reload glyphs already cached.
//
// GL objects are made at the first render or glyph load, so a renderer may be
// built before the window exists. Font faces are opened once per path for the
// whole process; a path that cannot be opened is remembered and reported once.
// All renderers share one text program.
class ZVTextRenderer {
public:
    ZVTextRenderer();
    ~ZVTextRenderer();
    ZVTextRenderer(const ZVTextRenderer&) = delete;
    ZVTextRenderer& operator=(const ZVTextRenderer&) = delete;

    // file: relative to the data folder. Nothing is loaded until a glyph is needed.
    void setFont(const std::string& file, float size);
    void setColor(float r, float g, float b, float a);
    void setPosition(float x, float y);
    void setText(const std::vector<int>& text);
    float getFontSize() const { return fontSize; }
    std::pair<float, float> getPosition() const { return {x, y}; }
    // The size measured by the last render.
    std::pair<float, float> getTextSize() const { return {width, height}; }

    // Draws the text; breakLines makes a line feed start a new line. Needs the
    // window's GL context.
    void render(bool breakLines);
    ZVGlyph getGlyph(int codePoint);

private:
    void ensureGL();

    std::string fontFile;
    float fontSize = 0;
    float colour[4] = {0, 0, 0, 1};
    std::vector<int> codePoints;
    std::map<std::string, ZVGlyph> glyphs;
    unsigned int vertexArray = 0;
    unsigned int vertexBuffer = 0;
    bool glReady = false;
    size_t bufferCapacity = 0;
    std::vector<float> scratchVertices;
    std::vector<int> scratchTextures;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
