#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZVShader.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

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
class ZVTextRenderer {
public:
    // Needs the window's GL context.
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

    // Draws the text; breakLines makes a line feed start a new line.
    void render(bool breakLines);
    ZVGlyph getGlyph(int codePoint);

private:
    std::string fontFile;
    float fontSize = 0;
    float colour[4] = {0, 0, 0, 1};
    std::unique_ptr<ZVShader> shader;
    std::vector<int> codePoints;
    FT_LibraryRec_* library = nullptr;  // only while a glyph loads
    FT_FaceRec_* face = nullptr;
    std::map<std::string, ZVGlyph> glyphs;
    unsigned int vertexArray = 0;
    unsigned int vertexBuffer = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
