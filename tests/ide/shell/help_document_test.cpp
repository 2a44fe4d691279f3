// The help document the build writes beside Trenvio: a PDF whose pages show the script API reference as text.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// The text a PDF written by Qt shows, glyph after glyph: each font's glyph codes read through its ToUnicode map,
// the content streams in object order. Positions and blanks are not kept.
class PdfText {
public:
    // Objects start with "\n<id> 0 obj\n" (the file holds binary streams, so this is a plain byte scan).
    explicit PdfText(const QByteArray& pdf) {
        for (int at = pdf.indexOf(" 0 obj\n"); at >= 0; at = pdf.indexOf(" 0 obj\n", at + 1)) {
            const int idStart = pdf.lastIndexOf('\n', at) + 1;
            bool ok = false;
            const int id = pdf.mid(idStart, at - idStart).toInt(&ok);
            const int begin = at + 7;
            const int end = pdf.indexOf("endobj", begin);
            if (ok && end > begin) objects.insert(id, pdf.mid(begin, end - begin));
        }
    }

    int pages() const {
        int count = 0;
        for (const QByteArray& object : objects) count += object.contains("/Type /Page\n");
        return count;
    }

    QString text() const {
        // "/F7 7 0 R" in a page's font resources: name -> font object -> its ToUnicode map.
        QHash<QString, QHash<int, QString>> fonts;
        static const QRegularExpression fontRef(QStringLiteral("/(F\\d+) (\\d+) 0 R"));
        static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode (\\d+) 0 R"));
        for (const QByteArray& object : objects) {
            const int dict = object.indexOf("/Font <<");
            if (dict < 0) continue;
            const QString entries = QString::fromLatin1(object.mid(dict, object.indexOf(">>", dict) - dict));
            for (auto it = fontRef.globalMatch(entries); it.hasNext();) {
                const auto ref = it.next();
                if (fonts.contains(ref.captured(1))) continue;
                const auto map = toUnicode.match(QString::fromLatin1(objects.value(ref.captured(2).toInt())));
                if (map.hasMatch()) fonts.insert(ref.captured(1), cmap(stream(map.captured(1).toInt())));
            }
        }
        QString text;
        static const QRegularExpression operation(QStringLiteral("/(F\\d+) [\\d.]+ Tf|<([0-9A-Fa-f]+)> Tj"));
        for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
            const QByteArray content = stream(object.key());
            if (!content.contains("BT")) continue;
            const QHash<int, QString>* font = nullptr;
            for (auto it = operation.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
                const auto op = it.next();
                if (!op.captured(1).isEmpty()) {
                    const auto found = fonts.constFind(op.captured(1));
                    font = found == fonts.cend() ? nullptr : &*found;
                    continue;
                }
                const QString hex = op.captured(2);
                for (int i = 0; font && i + 4 <= hex.size(); i += 4)
                    text += font->value(hex.mid(i, 4).toInt(nullptr, 16));
            }
        }
        return text;
    }

private:
    // An object's stream, inflated when it is compressed; empty when it has none.
    QByteArray stream(int id) const {
        const QByteArray& object = objects.value(id);
        const int start = object.indexOf("stream\n");
        const int end = object.lastIndexOf("endstream");
        if (start < 0 || end < start) return QByteArray();
        QByteArray data = object.mid(start + 7, end - start - 7);
        if (!object.left(start).contains("/FlateDecode")) return data;
        QByteArray sized(4, '\0');  // qUncompress wants the expected size first; it grows past a small one
        qToBigEndian<quint32>(static_cast<quint32>(data.size()), sized.data());
        return qUncompress(sized + data);
    }

    // bfrange entries "<first> <last> [<u> ...]" or "<first> <last> <u>", and bfchar entries "<code> <u>".
    static QHash<int, QString> cmap(const QByteArray& text) {
        QHash<int, QString> map;
        const auto unicode = [](const QString& hex) {
            QString s;
            for (int i = 0; i + 4 <= hex.size(); i += 4) s += QChar(hex.mid(i, 4).toUShort(nullptr, 16));
            return s;
        };
        static const QRegularExpression range(
            QStringLiteral("<([0-9A-Fa-f]+)> <([0-9A-Fa-f]+)> (?:\\[([^\\]]*)\\]|<([0-9A-Fa-f]+)>)"));
        static const QRegularExpression hexString(QStringLiteral("<([0-9A-Fa-f]+)>"));
        for (auto it = range.globalMatch(QString::fromLatin1(text)); it.hasNext();) {
            const auto m = it.next();
            const int first = m.captured(1).toInt(nullptr, 16);
            const int last = m.captured(2).toInt(nullptr, 16);
            if (!m.captured(4).isEmpty()) {
                const ushort base = m.captured(4).toUShort(nullptr, 16);
                for (int code = first; code <= last; ++code) map.insert(code, QChar(base + code - first));
                continue;
            }
            int code = first;
            for (auto item = hexString.globalMatch(m.captured(3)); item.hasNext() && code <= last; ++code)
                map.insert(code, unicode(item.next().captured(1)));
        }
        static const QRegularExpression single(QStringLiteral("(?:^|\\n)<([0-9A-Fa-f]+)> <([0-9A-Fa-f]+)>\\n"));
        for (auto it = single.globalMatch(QString::fromLatin1(text)); it.hasNext();) {
            const auto m = it.next();
            map.insert(m.captured(1).toInt(nullptr, 16), unicode(m.captured(2)));
        }
        return map;
    }

    QMap<int, QByteArray> objects;
};

TEST(HelpDocument, BuildWritesTheApiReferenceAsPdfText) {
    const std::string bin = testsupport::corvexBinary().substr(0, testsupport::corvexBinary().rfind('/'));
    QFile file(QString::fromStdString(bin + "/help.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << bin << "/help.pdf";
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-1."));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));

    const PdfText reader(pdf);
    EXPECT_GE(reader.pages(), 5);
    QString text = reader.text();
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    // The title, a method of a class table and Chinese text of its row.
    for (const char* shown : {"Plarnix游戏引擎脚本API", "setKeyCallBack(fn)", "键盘回调；key为Windows虚拟键码"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.left(400).toStdString();
}

// What a reader searches and copies is the text of the reference: its own Chinese characters (not the Kangxi
// radicals or traditional forms that CJK fonts draw with the same glyphs), its digits beside Chinese text, and code
// without ligatures.
TEST(HelpDocument, TextLayerHoldsTheReferencesCharacters) {
    const std::string bin = testsupport::corvexBinary().substr(0, testsupport::corvexBinary().rfind('/'));
    const testsupport::ProcessResult r = testsupport::runProcess({"pdftotext", bin + "/help.pdf", "-"});
    ASSERT_EQ(r.exitCode, 0) << "pdftotext (poppler-utils): " << r.err;
    const QString text = QString::fromStdString(r.out);
    QFile file(AI_KNOWLEDGE_BASE);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString reference = QString::fromUtf8(file.readAll());

    // Every character from the radicals on, each as often as the reference has it.
    const auto wide = [](const QString& s) {
        QMap<QChar, int> count;
        for (const QChar c : s)
            if (c.unicode() >= 0x2E80) ++count[c];
        return count;
    };
    const QMap<QChar, int> shown = wide(text), written = wide(reference);
    for (auto it = shown.begin(); it != shown.end(); ++it)
        EXPECT_EQ(it.value(), written.value(it.key())) << QString(it.key()).toStdString() << " shown";
    for (auto it = written.begin(); it != written.end(); ++it)
        EXPECT_EQ(shown.value(it.key()), it.value()) << QString(it.key()).toStdString() << " written";
    // Digits: the reference's, and the page numbers besides.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_GE(text.count(QLatin1Char(digit)), reference.count(QLatin1Char(digit))) << digit;
    for (const char* phrase : {"以 800 x 600 的设计尺寸", "OpenGL 3.3", "view.setScrollOffsetX(30);", "setHide(flag)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
    EXPECT_EQ(text.count(QStringLiteral("使用")), reference.count(QStringLiteral("使用")));
}

// Code keeps its lines: one a little wider than the page is set smaller and stays whole, one far too wide ends in "…"
// on its own line; neither is wrapped into the next.
TEST(HelpDocument, LongCodeLinesAreScaledOrCutNeverWrapped) {
    testsupport::TempDir dir;
    const std::string wide = "var wide = \"" + std::string(100, 'w') + "\";";
    const std::string far = "var far = \"" + std::string(300, 'f') + "\";";
    dir.write("ref.md", "# Code\n\n```js\n" + wide + "\n" + far + "\nlog(\"end\");\n```\n\nAfter.\n");
    const std::string pdf = dir.str() + "/help.pdf";
    testsupport::ProcessResult r = testsupport::runProcess({MAKE_HELP_PDF, dir.str() + "/ref.md", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = testsupport::runProcess({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);)
        if (!line.empty()) lines.push_back(line);
    const auto at = std::find(lines.begin(), lines.end(), wide);
    ASSERT_NE(at, lines.end()) << r.out;
    ASSERT_GE(std::distance(at, lines.end()), 3) << r.out;
    const std::string cut = *(at + 1);
    EXPECT_EQ(cut.rfind("var far = \"ffff", 0), 0u) << r.out;
    EXPECT_EQ(cut.substr(cut.size() - 3), "…") << r.out;
    EXPECT_EQ(*(at + 2), "log(\"end\");") << r.out;
}

// The build step leaves nothing in the temporary folder, also where no XDG_RUNTIME_DIR is set (Qt would make a
// "runtime-<user>" folder there and keep it).
TEST(HelpDocument, BuildStepLeavesNothingInTheTemporaryFolder) {
    testsupport::TempDir dir;
    const std::filesystem::path tmp = dir.path() / "tmp";
    std::filesystem::create_directories(tmp);
    testsupport::ProcessOptions options;
    options.env["TMPDIR"] = tmp.string();
    options.unsetEnv = {"XDG_RUNTIME_DIR"};
    const std::string pdf = dir.str() + "/help.pdf";
    const testsupport::ProcessResult r = testsupport::runProcess({MAKE_HELP_PDF, AI_KNOWLEDGE_BASE, pdf}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) left += entry.path().filename().string() + " ";
    EXPECT_EQ(left, "");
}

}  // namespace
