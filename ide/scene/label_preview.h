#pragma once
// The preview of a label: its box as the style sheet paints it, and its text drawn glyph by glyph as the game draws
// it: FreeType's bitmaps of the label's own font file, no other font standing in for a glyph it lacks, placed at the
// game's pen positions and baselines.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QLabel>

#include <memory>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// A font file opened by FreeType as the game opens it: its first face, from a copy in memory (the file may change on
// disk while it is shown).
class GlyphFace {
public:
    // Null when FreeType cannot open the bytes as a font.
    static std::shared_ptr<GlyphFace> open(const QByteArray& bytes);
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    // One glyph as FreeType renders it at a pixel size: its coverage, the bitmap's offsets from the pen and the
    // baseline, and the whole pixels the pen moves on. A code point the font lacks gives the font's missing glyph.
    struct Glyph {
        QImage coverage;  // Format_Alpha8; null for a glyph without pixels (a space)
        int left = 0;
        int top = 0;
        int advance = 0;
    };
    const Glyph& glyph(uint codePoint, int pixelSize);
    QString family() const;

private:
    GlyphFace() = default;
    QByteArray bytes;
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    QHash<quint64, Glyph> glyphs;
};

class LabelPreview : public QLabel {
    Q_OBJECT
public:
    explicit LabelPreview(QWidget* parent = nullptr) : QLabel(parent) {}

    // The font the text is drawn with (null: no text is drawn, as the game draws none without a font it can open),
    // the first line's top below the label's top, and the font size: the lines' spacing, and in whole pixels the
    // glyphs' size.
    void setTextLayout(std::shared_ptr<GlyphFace> face, double firstTop, double size);
    const std::shared_ptr<GlyphFace>& face() const { return textFace; }
    double fontSize() const { return size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<GlyphFace> textFace;
    double firstTop = 0;
    double size = 0;
};
