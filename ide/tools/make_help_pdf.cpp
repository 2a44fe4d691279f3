// Build tool: renders the script API reference (Markdown) as the help document "help.pdf" that ships beside the IDE.
// Usage: make_help_pdf <reference.md> <help.pdf>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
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
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(input.readAll()), QTextDocument::MarkdownDialectGitHub);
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
        document.print(&writer);
    }
    QByteArray bytes = pdf.buffer();
    fixTextLayer(bytes, TextCodes(document));
    if (output.write(bytes) != bytes.size() || !output.commit()) {
        std::fprintf(stderr, "make_help_pdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
