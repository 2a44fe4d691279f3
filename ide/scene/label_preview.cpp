#include "ide/scene/label_preview.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "ide/scene/resource_check.h"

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

namespace {

// The most pixels a glyph is rendered with on the window's thread (a few milliseconds of FreeType's work).
constexpr qint64 kInlineGlyphPixels = 512 * 512;

quint64 glyphKey(uint codePoint, int pixelSize) {
    return (quint64(uint(pixelSize)) << 32) | codePoint;
}

// The rendered bitmap of the slot as the preview's coverage.
void takeCoverage(const FT_GlyphSlot slot, GlyphFace::Glyph& made) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = int(bitmap.width), h = int(bitmap.rows);
    if (w <= 0 || h <= 0) return;
    made.coverage = QImage(w, h, QImage::Format_Alpha8);
    if (made.coverage.isNull()) return;  // no memory for it: drawn as nothing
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
}

// The game's calls: pixel size, then the character loaded, its bitmap's size checked against the largest texture
// before a pixel is made, then rendered with FreeType's defaults. False when there is no glyph to draw. With
// renderNow false, a large bitmap is left unrendered and *large set.
bool loadGlyph(FT_Face face, uint codePoint, int pixelSize, GlyphFace::Glyph& made, bool renderNow, bool* large) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    if (FT_Load_Char(face, FT_ULong(codePoint), FT_LOAD_DEFAULT)) return false;  // takes no room, as in the game
    const FT_GlyphSlot slot = face->glyph;
    const qint64 w = slot->bitmap.width, h = slot->bitmap.rows;
    if (w + 2 > resourcecheck::kMaxTextureSide || h + 2 > resourcecheck::kMaxTextureSide) return false;
    made.left = slot->bitmap_left;
    made.top = slot->bitmap_top;
    made.advance = int(FT_ULong(slot->advance.x) / 64);
    if (!renderNow && w * h > kInlineGlyphPixels) {
        *large = true;
        return true;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) {
        made = GlyphFace::Glyph();
        return false;
    }
    takeCoverage(slot, made);
    return true;
}

}  // namespace

const GlyphFace::Glyph& GlyphFace::glyph(uint codePoint, int pixelSize, const std::function<void()>& ready) {
    const quint64 key = glyphKey(codePoint, pixelSize);
    auto found = glyphs.find(key);
    if (found != glyphs.end()) {
        if (found->pending && ready) waiting[key].append(ready);
        return *found;
    }
    Glyph& made = glyphs[key];
    bool large = false;
    if (!loadGlyph(face, codePoint, pixelSize, made, false, &large) || !large) return made;
    made.pending = true;
    if (ready) waiting[key].append(ready);
    renderLater(codePoint, pixelSize);
    return made;
}

void GlyphFace::renderLater(uint codePoint, int pixelSize) {
    // A face of its own from the same bytes: a FreeType face is used by one thread at a time.
    const std::weak_ptr<GlyphFace> self = weak_from_this();
    const QByteArray data = bytes;
    QThreadPool::globalInstance()->start([self, data, codePoint, pixelSize] {
        Glyph made;
        FT_Library library = nullptr;
        FT_Face own = nullptr;
        if (!FT_Init_FreeType(&library)) {
            if (!FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.constData()), FT_Long(data.size()),
                                    0, &own)) {
                bool large = false;
                loadGlyph(own, codePoint, pixelSize, made, true, &large);
                FT_Done_Face(own);
            }
            FT_Done_FreeType(library);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, codePoint, pixelSize, made] {
                if (const std::shared_ptr<GlyphFace> face = self.lock())
                    face->rendered(glyphKey(codePoint, pixelSize), made);
            },
            Qt::QueuedConnection);
    });
}

void GlyphFace::rendered(quint64 key, const Glyph& made) {
    // Large glyphs of sizes no label shows any more go: a designer trying sizes keeps only those shown in memory.
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        if (!sizesShown.contains(int(it.key() >> 32)) &&
            qint64(it->coverage.width()) * it->coverage.height() > kInlineGlyphPixels)
            it = glyphs.erase(it);
        else
            ++it;
    }
    glyphs.insert(key, made);
    const QList<std::function<void()>> callers = waiting.take(key);
    for (const auto& ready : callers) ready();
}

void GlyphFace::showSize(int pixelSize, int labels) {
    const int now = sizesShown.value(pixelSize) + labels;
    if (now > 0) {
        sizesShown.insert(pixelSize, now);
        return;
    }
    sizesShown.remove(pixelSize);
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        if (int(it.key() >> 32) == pixelSize &&
            qint64(it->coverage.width()) * it->coverage.height() > kInlineGlyphPixels)
            it = glyphs.erase(it);
        else
            ++it;
    }
}

namespace {

int glyphPixels(double size) {
    return !(size > 0) ? 0 : size >= 65535 ? 65535 : int(size);
}

}  // namespace

LabelPreview::~LabelPreview() {
    if (textFace) textFace->showSize(glyphPixels(size), -1);
}

void LabelPreview::setTextLayout(std::shared_ptr<GlyphFace> face, double top, double pixels) {
    if (face == textFace && top == firstTop && pixels == size) return;
    if (textFace) textFace->showSize(glyphPixels(size), -1);
    textFace = std::move(face);
    firstTop = top;
    size = pixels;
    if (textFace) textFace->showSize(glyphPixels(size), 1);
    update();
}

namespace {

// The part of a glyph that lies in area, in the text colour with the glyph's coverage as alpha, as GL shows a quad
// whose top edge lies at a fractional row: each pixel samples the bitmap at its centre, between two rows (edges
// repeated). area is in the glyph's columns and the label's rows; only its pixels are made.
QImage tintedPart(const QImage& coverage, double top, const QRect& area, int left, const QColor& colour) {
    const int h = coverage.height();
    QImage out(area.size(), QImage::Format_ARGB32);
    if (out.isNull()) return out;
    for (int r = area.top(); r <= area.bottom(); ++r) {
        const double at = r - top;  // the texel coordinate of the pixel's centre, less half a texel
        const int below = int(std::floor(at));
        const double part = at - below;
        const uchar* a = coverage.constScanLine(std::clamp(below, 0, h - 1));
        const uchar* b = coverage.constScanLine(std::clamp(below + 1, 0, h - 1));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(r - area.top()));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int c = x - left;
            const int value = int(std::lround(a[c] * (1 - part) + b[c] * part));
            line[x - area.left()] = qRgba(colour.red(), colour.green(), colour.blue(), value * colour.alpha() / 255);
        }
    }
    return out;
}

}  // namespace

void LabelPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawFrame(&painter);
    if (text().isEmpty() || !textFace) return;
    const int pixelSize = glyphPixels(size);
    if (pixelSize <= 0) return;
    const QColor colour = palette().color(foregroundRole());
    // Only the pixels being painted are made: a glyph may be far larger than the label.
    const QRect painted = event->rect() & rect();
    const QPointer<LabelPreview> self(this);
    const auto ready = [self] {
        if (self) self->update();
    };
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
        const GlyphFace::Glyph& g = textFace->glyph(c, pixelSize, ready);
        if (!g.coverage.isNull()) {
            const double top = float(baseline - g.top);
            const int firstRow = int(std::ceil(top - 0.5));
            const int lastRow = int(std::ceil(top + g.coverage.height() - 0.5));  // exclusive
            const int left = pen + g.left;
            const QRect part = QRect(left, firstRow, g.coverage.width(), lastRow - firstRow) & painted;
            if (!part.isEmpty()) painter.drawImage(part.topLeft(), tintedPart(g.coverage, top, part, left, colour));
        }
        pen += g.advance;
    }
}
