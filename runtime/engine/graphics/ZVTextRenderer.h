#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/engine/graphics/ZVShader.h"

// One cached glyph; id -1 when it has no texture. A loaded glyph's bitmap is
// a region of an atlas page: id names the page texture and u0..v1 the region.
struct ZVGlyph {
    int id = -1;
    int width = 0;  // bitmap columns
    int rows = 0;   // bitmap rows
    int bearingX = 0;
    int bearingY = 0;
    unsigned int advance = 0;  // in 1/64 pixel
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// FreeType text in design units, one textured quad per glyph. Glyphs are
// cached per renderer by code point alone: changing the font or size later
// does not reload glyphs already cached; a glyph that failed to load is tried
// again at its next use.
//
// Glyph bitmaps live in atlas pages shared by every renderer (one bitmap per
// font, size and code point), so a text is drawn through the quad batch with
// one draw call per page it uses. GL objects are made at the first render or
// glyph load, so a renderer may be built before the window exists. Font faces
// are opened once per path for the whole process; a path that cannot be
// opened is remembered and reported once. A text without a font file or a
// size is drawn as nothing, and reported once per renderer; so is a glyph
// larger than GL's largest texture, which is never rendered.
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
    // What the font reports name as the text's owner, e.g. Label "title".
    void setOwner(std::function<std::string()> describe) { owner = std::move(describe); }
    float getFontSize() const { return fontSize; }
    std::pair<float, float> getPosition() const { return {x, y}; }
    // The size measured by the last render.
    std::pair<float, float> getTextSize() const { return {width, height}; }

    // Draws the text; breakLines makes a line feed start a new line. Needs the
    // window's GL context.
    void render(bool breakLines);
    ZVGlyph getGlyph(int codePoint);

    // Forgets the atlas pages (the context that held them is gone); glyphs
    // cached before are loaded again at their next use.
    static void contextLost();
    // Side of the square atlas pages made from now on, in texels.
    static void setAtlasPageSize(int texels);

private:
    // Prints the font report once for this renderer.
    void reportOnce(const std::string& problem);
    // Says once for this renderer that a glyph is beyond GL's largest texture (it is not drawn).
    void reportTooLarge(int size, unsigned int width, unsigned int rows, int largest);

    std::string fontFile;
    float fontSize = 0;
    std::function<std::string()> owner;
    bool reported = false;
    bool toldTooLarge = false;
    float colour[4] = {0, 0, 0, 1};
    std::vector<int> codePoints;
    std::unordered_map<unsigned int, ZVGlyph> glyphs;
    unsigned int atlasGeneration = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
