#pragma once
// The preview of a label: its box as the style sheet paints it, and its text drawn glyph by glyph as the game draws
// it: FreeType's bitmaps of the label's own font file, no other font standing in for a glyph it lacks, placed at the
// game's pen positions and baselines.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QLabel>

#include <functional>
#include <memory>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// A font file opened by FreeType as the game opens it: its first face, from a copy in memory (the file may change on
// disk while it is shown).
class GlyphFace : public std::enable_shared_from_this<GlyphFace> {
public:
    // Null when FreeType cannot open the bytes as a font.
    static std::shared_ptr<GlyphFace> open(const QByteArray& bytes);
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    // One glyph as FreeType renders it at a pixel size: its coverage, the bitmap's offsets from the pen and the
    // baseline, and the whole pixels the pen moves on. A code point the font lacks gives the font's missing glyph.
    // A glyph whose bitmap, with the one-texel border the game gives it, is larger than the game's largest texture
    // is not made at all (no pixels, no advance), as the game makes none.
    struct Glyph {
        QImage coverage;  // Format_Alpha8; null for a glyph without pixels (a space)
        int left = 0;
        int top = 0;
        int advance = 0;
        bool pending = false;  // being rendered off the window's thread
    };
    // A glyph of more than a frame's work is rendered off the window's thread: until then it is pending (no
    // coverage), and ready is called on the window's thread once it is there.
    const Glyph& glyph(uint codePoint, int pixelSize, const std::function<void()>& ready = {});
    QString family() const;
    // How many labels now show glyphs of a size (labels is +1 or -1): large glyphs of sizes none shows are let go.
    void showSize(int pixelSize, int labels);

private:
    GlyphFace() = default;
    void renderLater(uint codePoint, int pixelSize);
    void rendered(quint64 key, const Glyph& made);

    QByteArray bytes;
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    QHash<quint64, Glyph> glyphs;
    QHash<quint64, QList<std::function<void()>>> waiting;  // callers of glyphs being rendered
    QHash<int, int> sizesShown;                            // pixel size: labels showing it
};

class LabelPreview : public QLabel {
    Q_OBJECT
public:
    explicit LabelPreview(QWidget* parent = nullptr) : QLabel(parent) {}
    ~LabelPreview() override;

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
