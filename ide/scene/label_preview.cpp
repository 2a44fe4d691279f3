#include "ide/scene/label_preview.h"

#include <QPainter>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

std::shared_ptr<GlyphFace> GlyphFace::open(const QByteArray& bytes) {
    std::shared_ptr<GlyphFace> opened(new GlyphFace());
    opened->bytes = bytes;
    if (FT_Init_FreeType(&opened->library)) return nullptr;
    if (FT_New_Memory_Face(opened->library, reinterpret_cast<const FT_Byte*>(opened->bytes.constData()),
                           FT_Long(opened->bytes.size()), 0, &opened->face))
        return nullptr;
    return opened;
}

GlyphFace::~GlyphFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
}

QString GlyphFace::family() const {
    return face && face->family_name ? QString::fromUtf8(face->family_name) : QString();
}

const GlyphFace::Glyph& GlyphFace::glyph(uint codePoint, int pixelSize) {
    const quint64 key = (quint64(uint(pixelSize)) << 32) | codePoint;
    auto found = glyphs.find(key);
    if (found != glyphs.end()) return *found;
    Glyph& made = glyphs[key];
    // The game's calls: pixel size, then the character rendered with FreeType's defaults.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    if (FT_Load_Char(face, FT_ULong(codePoint), FT_LOAD_RENDER)) return made;  // takes no room, as in the game
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    made.left = slot->bitmap_left;
    made.top = slot->bitmap_top;
    made.advance = int(FT_ULong(slot->advance.x) / 64);
    const int w = int(bitmap.width), h = int(bitmap.rows);
    if (w <= 0 || h <= 0) return made;
    made.coverage = QImage(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        uchar* out = made.coverage.scanLine(y);
        for (int x = 0; x < w; ++x) {
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_MONO:
                    out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                    break;
                case FT_PIXEL_MODE_BGRA:
                    out[x] = row[x * 4 + 3];
                    break;
                default:
                    out[x] = row[x];
                    break;
            }
        }
    }
    return made;
}

void LabelPreview::setTextLayout(std::shared_ptr<GlyphFace> face, double top, double pixels) {
    if (face == textFace && top == firstTop && pixels == size) return;
    textFace = std::move(face);
    firstTop = top;
    size = pixels;
    update();
}

namespace {

// The glyph's coverage as GL shows a quad whose top edge lies at a fractional row: each pixel samples the bitmap at
// its centre, between two rows (edges repeated). Returns the rows from the first covered pixel row on, and that row.
QImage shiftedCoverage(const QImage& coverage, double top, int& firstRow) {
    const int h = coverage.height(), w = coverage.width();
    firstRow = int(std::ceil(top - 0.5));
    const int lastRow = int(std::ceil(top + h - 0.5));  // exclusive
    QImage out(w, std::max(0, lastRow - firstRow), QImage::Format_Alpha8);
    for (int r = firstRow; r < lastRow; ++r) {
        const double at = r - top;  // the texel coordinate of the pixel's centre, less half a texel
        const int below = int(std::floor(at));
        const double part = at - below;
        const uchar* a = coverage.constScanLine(std::clamp(below, 0, h - 1));
        const uchar* b = coverage.constScanLine(std::clamp(below + 1, 0, h - 1));
        uchar* line = out.scanLine(r - firstRow);
        for (int x = 0; x < w; ++x) line[x] = uchar(std::lround(a[x] * (1 - part) + b[x] * part));
    }
    return out;
}

}  // namespace

void LabelPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    if (text().isEmpty() || !textFace) return;
    const int pixelSize = std::clamp(int(size), 0, 65535);
    if (pixelSize <= 0) return;
    const QColor colour = palette().color(foregroundRole());
    // One code point each, as the game takes the text; a line feed breaks the line only in a text that has one.
    const QVector<uint> codePoints = text().toUcs4();
    const bool multiLine = codePoints.contains(10);
    double baseline = firstTop + size * 0.8;
    int pen = 0;
    for (uint c : codePoints) {
        if (multiLine && c == 10) {
            baseline += size * 0.8 + 10;
            pen = 0;
            continue;
        }
        const GlyphFace::Glyph& g = textFace->glyph(c, pixelSize);
        if (!g.coverage.isNull()) {
            int row = 0;
            const QImage shifted = shiftedCoverage(g.coverage, float(baseline - g.top), row);
            // The text colour with the glyph's coverage as alpha, blended over the box.
            QImage tinted(shifted.size(), QImage::Format_ARGB32);
            for (int y = 0; y < shifted.height(); ++y) {
                const uchar* in = shifted.constScanLine(y);
                auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
                for (int x = 0; x < shifted.width(); ++x)
                    out[x] = qRgba(colour.red(), colour.green(), colour.blue(), in[x] * colour.alpha() / 255);
            }
            painter.drawImage(QPoint(pen + g.left, row), tinted);
        }
        pen += g.advance;
    }
}
