#include "runtime/engine/graphics/ZVTextRenderer.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/core/numeric.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"

namespace {

int pixelSize(float size) {
    return std::clamp(saturatingInt(size), 0, 65535);
}

// The report names the text's owner and what it lacks.
void printFontReport(const std::function<std::string()>& owner, const std::string& problem) {
    const std::string line = "ERROR::FREETYPE: Failed to load font: " + (owner ? owner() : "Text") + " " + problem;
    std::puts(line.c_str());
}

// One FreeType library and one face per font path for the whole process;
// null marks a path that could not be opened, so it is not tried again.
class FaceCache {
public:
    // owner: who asked first, for the report.
    FT_Face face(const std::string& path, const std::function<std::string()>& owner, const std::string& file) {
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
            printFontReport(owner, "cannot open its font file \"" + file + "\" in the data folder");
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

// Glyph bitmaps of every renderer, packed in rows (shelves) into square
// single-channel pages. Each bitmap is surrounded by a one-texel copy of its
// own edge, so linear filtering inside the glyph's quad reads exactly what a
// texture of its own clamped to the edge would. The pages are swizzled to
// (1, 1, 1, coverage), which the batch's colour x texture turns into the text
// colour with the glyph's coverage as alpha.
class GlyphAtlas {
public:
    // A stored glyph: its metrics and where its bitmap lies.
    using Region = ZVGlyph;

    unsigned int generation() const { return generationCount; }
    void setPageSize(int texels) { pageSize = std::max(texels, 4); }

    // Finds or stores the bitmap of (font, size, code point). False when no
    // texture can hold it.
    bool find(const std::string& font, int size, unsigned int codePoint, Region& out) const {
        auto found = regions.find(Key{font, size, codePoint});
        if (found == regions.end()) return false;
        out = found->second;
        return true;
    }

    // Whether a bitmap of w x h texels, with its border, fits in a texture at all (a page of its own at most).
    static bool fits(unsigned int w, unsigned int h, int* largest) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        *largest = side;
        return side <= 0 || (static_cast<long long>(w) + 2 <= side && static_cast<long long>(h) + 2 <= side);
    }

    bool store(const std::string& font, int size, unsigned int codePoint, const FT_GlyphSlot slot, Region& out) {
        const FT_Bitmap& bitmap = slot->bitmap;
        int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
        int padW = w + 2, padH = h + 2;
        Page* page = place(padW, padH);
        if (!page) return false;
        int x = page->shelfX, y = page->shelfY;
        page->shelfX += padW;
        page->shelfHeight = std::max(page->shelfHeight, padH);

        std::vector<unsigned char>& padded = scratch;
        padded.assign(static_cast<size_t>(padW) * static_cast<size_t>(padH), 0);
        std::vector<unsigned char>& line = rowScratch;
        line.resize(static_cast<size_t>(w));
        for (int row = 0; row < padH && w > 0 && h > 0; ++row) {
            int from = std::clamp(row - 1, 0, h - 1);
            coverageRow(bitmap, from, line.data());
            unsigned char* target = padded.data() + static_cast<size_t>(row) * static_cast<size_t>(padW);
            std::memcpy(target + 1, line.data(), static_cast<size_t>(w));
            target[0] = line[0];
            target[padW - 1] = line[static_cast<size_t>(w) - 1];
        }
        glBindTexture(GL_TEXTURE_2D, page->texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef CORVEX_GLES
        // No swizzle in WebGL: pages are luminance-alpha texels of (255, coverage).
        std::vector<unsigned char>& pairs = pairScratch;
        pairs.resize(padded.size() * 2);
        for (size_t i = 0; i < padded.size(); ++i) {
            pairs[2 * i] = 255;
            pairs[2 * i + 1] = padded[i];
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, padW, padH, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pairs.data());
#else
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, padW, padH, GL_RED, GL_UNSIGNED_BYTE, padded.data());
#endif
        glBindTexture(GL_TEXTURE_2D, 0);

        float side = static_cast<float>(page->size);
        out.id = static_cast<int>(page->texture);
        out.width = w;
        out.rows = h;
        out.bearingX = slot->bitmap_left;
        out.bearingY = slot->bitmap_top;
        out.advance = static_cast<unsigned int>(slot->advance.x);
        out.u0 = static_cast<float>(x + 1) / side;
        out.v0 = static_cast<float>(y + 1) / side;
        out.u1 = static_cast<float>(x + 1 + w) / side;
        out.v1 = static_cast<float>(y + 1 + h) / side;
        regions[Key{font, size, codePoint}] = out;
        return true;
    }

    void contextLost() {
        // The textures died with their context; nothing to delete.
        pages.clear();
        regions.clear();
        ++generationCount;
    }

private:
    struct Key {
        std::string font;
        int size;
        unsigned int codePoint;
        bool operator<(const Key& o) const {
            if (codePoint != o.codePoint) return codePoint < o.codePoint;
            if (size != o.size) return size < o.size;
            return font < o.font;
        }
    };
    struct Page {
        unsigned int texture = 0;
        int size = 0;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
    };

    // One row of coverage bytes, whatever form FreeType rendered it in.
    static void coverageRow(const FT_Bitmap& bitmap, int row, unsigned char* out) {
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        unsigned int w = bitmap.width;
        switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                for (unsigned int i = 0; i < w; ++i) out[i] = (source[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
                break;
            case FT_PIXEL_MODE_GRAY2:
                for (unsigned int i = 0; i < w; ++i)
                    out[i] = static_cast<unsigned char>(((source[i / 4] >> (6 - 2 * (i % 4))) & 3) * 85);
                break;
            case FT_PIXEL_MODE_GRAY4:
                for (unsigned int i = 0; i < w; ++i)
                    out[i] = static_cast<unsigned char>(((source[i / 2] >> (4 - 4 * (i % 2))) & 15) * 17);
                break;
            case FT_PIXEL_MODE_BGRA:
                for (unsigned int i = 0; i < w; ++i) out[i] = source[i * 4 + 3];
                break;
            default:
                std::memcpy(out, source, w);
                break;
        }
    }

    // The page and shelf that take a w x h block, starting a new shelf or page
    // when the current one is full. A block larger than a page gets a page of
    // its own, up to the largest texture GL allows.
    Page* place(int w, int h) {
        if (!pages.empty()) {
            Page& last = pages.back();
            if (last.shelfX + w <= last.size && last.shelfY + std::max(h, last.shelfHeight) <= last.size) return &last;
            int nextShelf = last.shelfY + last.shelfHeight;
            if (w <= last.size && nextShelf + h <= last.size) {
                last.shelfX = 0;
                last.shelfY = nextShelf;
                last.shelfHeight = 0;
                return &last;
            }
        }
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        int side = std::max({pageSize, w, h});
        if (side > largest) return nullptr;
        Page page;
        page.size = side;
        glGenTextures(1, &page.texture);
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef CORVEX_GLES
        std::vector<unsigned char> empty(static_cast<size_t>(side) * static_cast<size_t>(side) * 2, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, side, side, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                     empty.data());
#else
        std::vector<unsigned char> empty(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, empty.data());
#endif
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#ifndef CORVEX_GLES
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
        glBindTexture(GL_TEXTURE_2D, 0);
        pages.push_back(page);
        return &pages.back();
    }

    int pageSize = 1024;
    unsigned int generationCount = 0;
    std::vector<Page> pages;
    std::map<Key, Region> regions;
    std::vector<unsigned char> scratch;
    std::vector<unsigned char> rowScratch;
#ifdef CORVEX_GLES
    std::vector<unsigned char> pairScratch;
#endif
};

GlyphAtlas& glyphAtlas() {
    static GlyphAtlas* atlas = new GlyphAtlas();
    return *atlas;
}

FaceCache& faceCache() {
    // Lives until the process ends, like the renderers' glyphs.
    static FaceCache* cache = new FaceCache();
    return *cache;
}

}  // namespace

ZVTextRenderer::ZVTextRenderer() = default;

ZVTextRenderer::~ZVTextRenderer() = default;

void ZVTextRenderer::contextLost() {
    glyphAtlas().contextLost();
}

void ZVTextRenderer::setAtlasPageSize(int texels) {
    glyphAtlas().setPageSize(texels);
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
    GlyphAtlas& atlas = glyphAtlas();
    if (atlasGeneration != atlas.generation()) {
        // The pages are gone: keep the entries, load their bitmaps again.
        for (auto& entry : glyphs) entry.second.id = -1;
        atlasGeneration = atlas.generation();
    }
    unsigned int key = static_cast<unsigned int>(codePoint);
    ZVGlyph& cached = glyphs[key];
    if (cached.id != -1) return cached;

    ZVGlyph result;
    // Without both there is nothing to draw with: say which is missing.
    int size = pixelSize(fontSize);
    if (fontFile.empty() || size <= 0) {
        reportOnce(fontFile.empty() ? "has no font; setFont(file, size) needs a font file and a size"
                                    : "has font \"" + fontFile + "\" but no size; setFont(file, size) needs a size");
        return result;
    }
    // "\" in a font path reads as "/", as in a picture's path.
    std::string path = ZVGlobals::instance()->getDataPath() + platform::normaliseSeparators(utf8ToAnsi(fontFile));
    FT_Face face = faceCache().face(path, owner, fontFile);
    if (!face) return result;
    // Another renderer may have loaded this glyph of this font and size already.
    if (!atlas.find(path, size, key, result)) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        // Loaded first without its pixels: a bitmap no texture can hold is never made (at thousands of pixels a
        // side that takes seconds and gigabytes), and the editor's preview refuses the same glyphs.
        if (FT_Load_Char(face, static_cast<FT_ULong>(key), FT_LOAD_DEFAULT)) return ZVGlyph();
        int largest = 0;
        if (!GlyphAtlas::fits(face->glyph->bitmap.width, face->glyph->bitmap.rows, &largest)) {
            reportTooLarge(size, face->glyph->bitmap.width, face->glyph->bitmap.rows, largest);
            return ZVGlyph();
        }
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return ZVGlyph();
        if (!atlas.store(path, size, key, face->glyph, result)) return ZVGlyph();
    }
    cached = result;
    return result;
}

void ZVTextRenderer::reportTooLarge(int size, unsigned int width, unsigned int rows, int largest) {
    if (toldTooLarge) return;
    toldTooLarge = true;
    const std::string line = "Glyph too large: " + (owner ? owner() : std::string("Text")) + " at font size " +
                             std::to_string(size) + " has a glyph of " + std::to_string(width) + "x" +
                             std::to_string(rows) + " pixels; the GPU draws pictures up to " + std::to_string(largest) +
                             "x" + std::to_string(largest);
    std::puts(line.c_str());
}

void ZVTextRenderer::reportOnce(const std::string& problem) {
    if (reported) return;
    reported = true;
    printFontReport(owner, problem);
}

void ZVTextRenderer::render(bool breakLines) {
    width = 0;
    height = 0;
    double baseline = y + fontSize * 0.8;
    float pen = x;
    float lineWidth = 0;
    ZVQuadBatch* batch = ZVQuadBatch::instance();
    for (int c : codePoints) {
        if (breakLines && c == 10) {
            baseline += fontSize * 0.8 + 10;
            if (lineWidth > width) width = lineWidth;
            pen = x;
            continue;
        }
        ZVGlyph g = getGlyph(c);
        if (g.id != -1 && g.width > 0 && g.rows > 0) {
            float left = pen + static_cast<float>(g.bearingX);
            float bottom = static_cast<float>(baseline + (g.rows - g.bearingY));
            float top = bottom - static_cast<float>(g.rows);
            float right = left + static_cast<float>(g.width);
            const float quad[24] = {left, top, g.u0, g.v0, left,  bottom, g.u0, g.v1, right, bottom, g.u1, g.v1,
                                    left, top, g.u0, g.v0, right, bottom, g.u1, g.v1, right, top,    g.u1, g.v0};
            batch->add(quad, 6, g.id, colour);
        }
        pen += static_cast<float>(g.advance / 64);
        lineWidth = pen - x;
    }
    if (lineWidth > width) width = lineWidth;
    height = static_cast<float>(baseline - y);
    // The glyphs are drawn with the batch's next flush, under the scissor box
    // that was set when they were added.
}
