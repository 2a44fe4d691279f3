// Build tool: renders the script API reference (Markdown) as the help document "help.pdf" that ships beside the IDE.
// Usage: make_help_pdf <reference.md> <help.pdf>
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Qt's ToUnicode maps give each glyph the lowest code point that the font draws with it. CJK fonts draw a Kangxi
// radical (U+2F64 ⽤) with the glyph of its ideograph (U+7528 用), a traditional form with that of the simplified one
// (戶, 户) and a tab with the blank, so the text layer held characters the document never had. This maps such a code
// to the character of the document that the fonts draw with the same glyph.
class TextCodes {
public:
    explicit TextCodes(const QTextDocument& document) {
        for (const QChar c : document.toPlainText()) used.insert(c.unicode());
        QSet<QString> seen;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QFont font = it.fragment().charFormat().font().resolve(document.defaultFont());
                for (const auto system : {QFontDatabase::Any, QFontDatabase::SimplifiedChinese}) {
                    const QRawFont raw = QRawFont::fromFont(font, system);
                    const QString key = raw.familyName() + raw.styleName();
                    if (raw.isValid() && !seen.contains(key)) {
                        seen.insert(key);
                        addFont(raw);
                    }
                }
            }
        }
    }

    ushort textCode(ushort code) const {
        if (used.contains(code)) return code;
        for (const auto& font : fonts) {
            const quint32 glyph = font.first.glyphIndexesForString(QString(QChar(code))).value(0);
            const auto found = font.second.constFind(glyph);
            if (glyph != 0 && found != font.second.cend()) return *found;
        }
        return code;
    }

private:
    void addFont(const QRawFont& font) {
        QHash<quint32, ushort> characters;  // glyph -> the lowest character of the document drawn with it
        QList<ushort> sorted = used.values();
        std::sort(sorted.begin(), sorted.end());
        for (const ushort c : sorted) {
            const quint32 glyph = font.glyphIndexesForString(QString(QChar(c))).value(0);
            if (glyph != 0 && !characters.contains(glyph)) characters.insert(glyph, c);
        }
        fonts.append({font, characters});
    }

    QSet<ushort> used;
    QList<QPair<QRawFont, QHash<quint32, ushort>>> fonts;
};

// Rewrites, in place, the target codes of every ToUnicode map in a PDF written by Qt. Each code keeps its four hex
// digits, so no offset in the file moves. The maps are plain text: "<glyph> <glyph> [<u> <u> ...]", "<glyph>
// <glyph> <u>" and "<glyph> <u>" lines. A range whose last glyph differs from its first maps to consecutive
// characters (Qt writes such runs only for ten or more), which the codes above never are; it stays as it is.
void fixTextLayer(QByteArray& pdf, const TextCodes& codes) {
    for (int map = pdf.indexOf("begincmap"); map >= 0; map = pdf.indexOf("begincmap", map + 1)) {
        const int end = pdf.indexOf("endcmap", map);
        if (end < 0) return;
        int line = pdf.indexOf("endcodespacerange", map);
        while (line >= 0 && line < end) {
            const int lineEnd = pdf.indexOf('\n', line);
            if (lineEnd < 0 || lineEnd > end) break;
            // The four-digit hex strings of the line: glyph codes first, then target codes.
            QList<int> hex;
            for (int at = pdf.indexOf('<', line); at >= 0 && at < lineEnd; at = pdf.indexOf('<', at + 1))
                if (at + 5 < lineEnd && pdf.at(at + 5) == '>') hex.append(at + 1);
            const bool range = pdf.mid(line, lineEnd - line).contains('[') || hex.size() == 3;
            const bool linear = hex.size() == 3 && pdf.mid(hex.at(0), 4) != pdf.mid(hex.at(1), 4);
            for (int i = range ? 2 : 1; i < hex.size() && !linear; ++i) {
                bool ok = false;
                const ushort code = pdf.mid(hex.at(i), 4).toUShort(&ok, 16);
                if (!ok) continue;
                const QByteArray fixed = QByteArray::number(codes.textCode(code), 16).toUpper().rightJustified(4, '0');
                pdf.replace(hex.at(i), 4, fixed);
            }
            line = lineEnd + 1;
        }
        map = end;
    }
}

// The lines of one fenced code block: one text block each, all carrying the fence property.
struct CodeBlock {
    QTextBlock first, last;
};

// The number of lines of each fenced code block of the Markdown text, in order.
QList<int> fenceLengths(const QString& markdown) {
    QList<int> lengths;
    int inside = -1;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```"))) {
            if (inside >= 0) lengths.append(inside);
            inside = inside >= 0 ? -1 : 0;
        } else if (inside >= 0) {
            ++inside;
        }
    }
    return lengths;
}

// Qt's Markdown reader makes each line of a fence a text block with the fence property, plus one empty block at its
// end; two fences with only a blank line between them are therefore one run of such blocks, split here by the
// fences' lengths.
QList<CodeBlock> codeBlocks(const QTextDocument& document, const QString& markdown) {
    QList<CodeBlock> blocks;
    const QList<int> lengths = fenceLengths(markdown);
    int fence = 0, left = 0;
    bool inside = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool code = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
        if (code && (!inside || left == 0)) {
            blocks.append({block, block});
            left = fence < lengths.size() ? lengths.at(fence++) + 1 : -1;
        }
        if (code) {
            blocks.last().last = block;
            --left;
        }
        inside = code;
    }
    return blocks;
}

// Code is set in a monospace font and keeps its lines, so that what a reader copies from the page runs: a block whose
// widest line does not fit the page is set smaller, down to a least size; a line wider still ends in "…" where it is
// cut, never wrapped into the next line.
void setCodeBlocks(const QList<CodeBlock>& blocks, QPaintDevice* device, qreal width) {
    const qreal largest = 9, least = 6;
    for (const CodeBlock& code : blocks) {
        QTextCursor cursor(code.first);
        cursor.setPosition(code.last.position() + code.last.length() - 1, QTextCursor::KeepAnchor);
        QTextBlockFormat lines;
        lines.setNonBreakableLines(true);
        cursor.mergeBlockFormat(lines);

        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPointSizeF(largest);
        font.setStyleStrategy(QFont::PreferNoShaping);
        qreal widest = 0;
        for (QTextBlock block = code.first;; block = block.next()) {
            widest = std::max(widest, QFontMetricsF(font, device).horizontalAdvance(block.text()));
            if (block == code.last) break;
        }
        if (widest > width) font.setPointSizeF(std::max(least, std::floor(largest * width / widest * 2) / 2));
        QTextCharFormat characters;
        characters.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        cursor.mergeCharFormat(characters);

        const QFontMetricsF metrics(font, device);
        for (QTextBlock block = code.first;; block = block.next()) {
            const QString text = block.text();
            if (metrics.horizontalAdvance(text) > width) {
                QTextCursor line(block);
                line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                line.insertText(metrics.elidedText(text, Qt::ElideRight, width));
            }
            if (block == code.last) break;
        }
    }
}

// Where the pages of the laid-out document begin, as document positions. A page ends above the first line (or code
// block or paragraph, when one fits on a page) that would run past its usable height, so that no line is cut and a code block
// copied from the page holds no page number. Qt's own pagination moves forced page breaks in long documents with
// tables; this keeps the breaks where they are computed. Empty when a block of text has no lines.
QList<qreal> pageStarts(const QTextDocument& document, const QList<CodeBlock>& code, qreal usable) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QList<QPair<qreal, qreal>> boxes;  // top, bottom: what must stay on one page
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        if (lines->lineCount() == 0 && !block.text().isEmpty()) return {};
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            boxes.append({rect.top() + line.y(), rect.top() + line.y() + line.height()});
        }
        // A paragraph stays on one page when it fits: a page that began inside one would also get, from Qt's layout,
        // the paragraph's line above the page's top, which the clip hides but the text layer keeps.
        if (lines->lineCount() > 1 && rect.height() <= usable) boxes.append({rect.top(), rect.bottom()});
    }
    for (const CodeBlock& block : code) {
        const qreal top = layout->blockBoundingRect(block.first).top();
        const qreal bottom = layout->blockBoundingRect(block.last).bottom();
        if (bottom - top <= usable) boxes.append({top, bottom});
    }
    const qreal end = layout->documentSize().height();
    QList<qreal> starts{0};
    while (starts.last() + usable < end) {
        const qreal from = starts.last();
        // The highest top of a box that crosses the page's end, then of any box crossing that cut, until none does.
        qreal cut = from + usable;
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& box : boxes) {
                if (box.first < cut && box.second > cut && box.first > from) {
                    cut = box.first;
                    moved = true;
                }
            }
        }
        starts.append(cut > from ? cut : from + usable);
    }
    return starts;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without XDG_RUNTIME_DIR Qt makes "runtime-<user>" in the temporary folder and leaves it there: give it one of
    // its own for this run, removed at the end.
    std::optional<QTemporaryDir> runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeFolder.emplace();
        if (runtimeFolder->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
    }
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_help_pdf <reference.md> <help.pdf>\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_help_pdf: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(input.readAll());
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // One family for Chinese and Latin text where it is installed, so both runs have the same size.
    QFont font = document.defaultFont();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    document.setDefaultFont(font);
    // Without shaping every glyph is the one the font's character map gives, which the PDF's text layer can name:
    // shaping drew digits beside Chinese text and "ff", "fl", "fi" in code with glyphs it could not.
    QTextCursor everything(&document);
    everything.select(QTextCursor::Document);
    QTextCharFormat unshaped;
    unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
    everything.mergeCharFormat(unshaped);

    // Written whole or not at all, so a failed build never leaves half a document beside the IDE.
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "make_help_pdf: cannot write %s\n", argv[2]);
        return 1;
    }
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("Plarnix 帮助文档"));
        writer.setCreator(QStringLiteral("Trenvio"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        // Laid out once as one long page and cut into pages here rather than by QTextDocument::print, so that
        // code blocks can be kept on one page; the bottom of each page holds its number.
        document.documentLayout()->setPaintDevice(&writer);
        const qreal dpi = writer.logicalDpiY();
        const qreal footer = 10 / 25.4 * dpi;
        const QRectF body(0, 0, writer.width(), writer.height());
        document.setTextWidth(body.width());
        const QList<CodeBlock> code = codeBlocks(document, markdown);
        setCodeBlocks(code, &writer, body.width() - 2 * document.documentMargin());
        // Laid out whole again: after format changes Qt's incremental layout leaves some blocks without lines.
        document.markContentsDirty(0, document.characterCount());
        const QList<qreal> starts = pageStarts(document, code, body.height() - footer);
        if (starts.isEmpty()) {
            std::fprintf(stderr, "make_help_pdf: the text was not laid out whole\n");
            return 1;
        }

        QPainter painter(&writer);
        const QFontMetricsF metrics(document.defaultFont(), &writer);
        for (int page = 0; page < starts.size(); ++page) {
            if (page > 0) writer.newPage();
            const qreal top = starts.at(page);
            const qreal bottom = page + 1 < starts.size() ? starts.at(page + 1) : top + body.height() - footer;
            painter.save();
            painter.translate(0, -top);
            const QRectF view(0, top, body.width(), bottom - top);
            painter.setClipRect(view);
            QAbstractTextDocumentLayout::PaintContext context;
            // A line that starts exactly at the page's end belongs to the next page only: the layout would also draw
            // it here, under the clip, where it stays in the text layer.
            context.clip = view.adjusted(0, 0.5, 0, -0.5);
            context.palette.setColor(QPalette::Text, Qt::black);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
            painter.setFont(document.defaultFont());
            const QString number = QString::number(page + 1);
            painter.drawText(QPointF(body.width() - metrics.horizontalAdvance(number),
                                     body.height() - footer + metrics.ascent() + 4 / 72.0 * dpi),
                             number);
        }
    }
    QByteArray bytes = pdf.buffer();
    fixTextLayer(bytes, TextCodes(document));
    if (output.write(bytes) != bytes.size() || !output.commit()) {
        std::fprintf(stderr, "make_help_pdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
