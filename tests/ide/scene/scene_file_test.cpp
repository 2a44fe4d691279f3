// The scene file model: what the editor writes reads back the same, and new scenes and nodes have the format's shape.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "formats/project/project_root.h"
#include "ide/scene/scene_file.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/temp_dir.h"

namespace {
// The serialiser's order of XML attributes is not fixed: each line's attributes are sorted before comparing.
QString sortedAttributes(const QByteArray& bytes) {
    static const QRegularExpression attribute(QStringLiteral(" (\\w+)=\"([^\"]*)\""));
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    for (QString& line : lines) {
        if (line.startsWith("<?")) continue;
        QStringList found;
        auto it = attribute.globalMatch(line);
        while (it.hasNext()) found << it.next().captured(0);
        if (found.isEmpty()) continue;
        const int start = line.indexOf(found.first());
        const int end = line.indexOf(found.last()) + found.last().size();
        found.sort();
        line = line.left(start) + found.join("") + line.mid(end);
    }
    return lines.join('\n');
}

QString path(const testsupport::TempDir& dir, const char* name) {
    return QString::fromStdString(dir.str()) + "/" + name;
}
}  // namespace

TEST(SceneFile, NewSceneAndNodesAreWrittenInTheEditorsShape) {
    QDomDocument document = scenefile::newScene(800, 600);
    QDomElement scene = scenefile::sceneElement(document);
    QDomElement bar = scenefile::appendNode(scene, "ProgressBar", "progressBar_");
    scenefile::appendNode(bar, "Sprite", "sprite_");
    EXPECT_EQ(sortedAttributes(scenefile::toBytes(document)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<UI>\n"
              "    <element name=\"scene\" type=\"Scene\">\n"
              "        <attribute name=\"Name\" value=\"scene\"/>\n"
              "        <attribute name=\"Size\" value=\"800 600\"/>\n"
              "        <element name=\"progressBar_\" type=\"ProgressBar\">\n"
              "            <attribute name=\"Name\" value=\"progressBar_\"/>\n"
              "            <attribute name=\"StyleAuto\" value=\"0\"/>\n"
              "            <attribute name=\"Size\" value=\"0 0\"/>\n"
              "            <attribute name=\"Position\" value=\"0 0\"/>\n"
              "            <element name=\"sprite_\" type=\"Sprite\">\n"
              "                <attribute name=\"Name\" value=\"sprite_\"/>\n"
              "                <attribute name=\"Size\" value=\"0 0\"/>\n"
              "                <attribute name=\"Position\" value=\"0 0\"/>\n"
              "            </element>\n"
              "        </element>\n"
              "    </element>\n"
              "</UI>\n");
}

TEST(SceneFile, SavedFileReadsBackWithTheSameElementsPropertiesAndOrder) {
    testsupport::TempDir dir;
    QDomDocument document = scenefile::newScene(320, 240);
    QDomElement scene = scenefile::sceneElement(document);
    QDomElement label = scenefile::appendNode(scene, "Label", "label_");
    scenefile::setProperty(label, "Text", "a \"quoted\" <text> & 中文\nline");
    scenefile::setProperty(label, "Color", "");
    scenefile::appendNode(scene, "Node", "node_");
    const ProjectRoot root(QString::fromStdString(dir.str()));
    ASSERT_TRUE(scenefile::create(path(dir, "a.scene"), root, document));

    QDomDocument loaded;
    ASSERT_TRUE(scenefile::load(path(dir, "a.scene"), root, loaded));
    EXPECT_EQ(sortedAttributes(scenefile::toBytes(loaded)), sortedAttributes(scenefile::toBytes(document)));
    const QDomElement readLabel = scenefile::sceneElement(loaded).firstChildElement("element");
    EXPECT_EQ(scenefile::property(readLabel, "Text"), "a \"quoted\" <text> & 中文\nline");
    EXPECT_EQ(scenefile::property(readLabel, "Color"), "");  // an empty value stays in the file
    EXPECT_EQ(scenefile::elementNames(loaded), QStringList({"scene", "label_", "node_"}));
}

// A save edits values in place only in the text the document was last known as, while the file still holds it; else
// it edits the file as it is. A save that failed leaves nothing known, so the next save writes its change too.
TEST(SceneFile, ASaveEditsInPlaceOnlyTheTextTheFileAndTheDocumentStillHold) {
    testsupport::TempDir dir;
    const QString file = path(dir, "a.scene");
    const QByteArray known =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n    <element type=\"Scene\" name=\"scene\">\n"
        "        <element type=\"Label\" name=\"a\">\n            <attribute name=\"Position\" value=\"1 1\"/>\n"
        "        </element>\n"
        "        <element type=\"Label\" name=\"b\">\n            <attribute name=\"Position\" value=\"2 2\"/>\n"
        "        </element>\n    </element>\n</UI>\n";
    const QByteArray sameSize = QByteArray(known).replace("\"2 2\"", "\"9 9\"");  // a teammate's edit
    const auto label = [](const QDomDocument& d, const char* name) {
        for (QDomElement e = scenefile::sceneElement(d).firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (e.attribute("name") == name) return e;
        return QDomElement();
    };
    const struct {
        const char* what;
        QByteArray disk;    // what the file holds when the edit is saved (and the save reads)
        bool failedFirst;   // a save of another edit failed before
        bool staleElement;  // the changed element is one of an earlier document
        QByteArray expected;
    } cases[] = {
        {"in place", known, false, false, QByteArray(known).replace("\"1 1\"", "\"5 1\"")},
        {"the file changed, keeping its size", sameSize, false, false,
         QByteArray(sameSize).replace("\"1 1\"", "\"5 1\"")},
        {"after a failed save", known, true, false,
         QByteArray(known).replace("\"1 1\"", "\"5 1\"").replace("\"2 2\"", "\"7 7\"")},
        {"an element of an earlier document", known, false, true, known},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scenefile::KnownText text;
        text.set(known);
        QDomDocument document;
        ASSERT_TRUE(scenefile::parse(c.disk, document));
        const ProjectRoot none;
        if (c.failedFirst) {
            // Refused: the path is outside the open project.
            QDir().mkpath(path(dir, "elsewhere"));
            const ProjectRoot elsewhere(path(dir, "elsewhere"));
            ASSERT_TRUE(elsewhere.isOpen());
            scenefile::setProperty(label(document, "b"), "Position", "7 7");
            EXPECT_EQ(
                scenefile::saveInForm(file, elsewhere, document, known, nullptr, nullptr, &text, label(document, "b")),
                textfile::Written::Failed);
            EXPECT_TRUE(text.bytes.isEmpty());
        }
        dir.write("a.scene", c.disk.toStdString());
        QDomDocument earlier;
        earlier.setContent(known);
        const QDomElement changed = c.staleElement ? label(earlier, "a") : label(document, "a");
        scenefile::setProperty(changed, "Position", "5 1");
        QByteArray written;
        scenefile::saveInForm(file, none, document, c.disk, &written, nullptr, &text, changed);
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll().toStdString(), c.expected.toStdString());
        EXPECT_EQ(text.bytes.toStdString(), c.expected.toStdString());
    }

    // A text that is not UTF-8 is never written, whatever was known of it.
    const QByteArray gbk = QByteArray(known).replace("UTF-8", "GBK").replace("\"a\"", "\"\xD6\xD0\"");
    dir.write("a.scene", gbk.toStdString());
    scenefile::KnownText text;
    text.set(gbk);
    QDomDocument document;
    ASSERT_TRUE(document.setContent(gbk));
    const QDomElement b = label(document, "b");
    scenefile::setProperty(b, "Position", "3 3");
    EXPECT_EQ(scenefile::saveInForm(file, ProjectRoot(), document, gbk, nullptr, nullptr, &text, b),
              textfile::Written::Failed);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), gbk);
}

TEST(SceneFile, UnreadableFilesGiveTheirDiagnostics) {
    testsupport::TempDir dir;
    dir.write("bad.scene", "<UI><element></UI>");
    QDomDocument document;
    QString error;
    const ProjectRoot root(QString::fromStdString(dir.str()));
    EXPECT_FALSE(scenefile::load(path(dir, "missing.scene"), root, document, &error));
    EXPECT_TRUE(error.startsWith("Cannot open file for reading: ")) << error.toStdString();
    EXPECT_FALSE(scenefile::load(path(dir, "bad.scene"), root, document, &error));
    EXPECT_EQ(error, "Cannot read the XML file.");
}

TEST(SceneFile, PathsNamesAndKinds) {
    QDomDocument document = scenefile::newScene(10, 10);
    QDomElement node = scenefile::appendNode(scenefile::sceneElement(document), "Node", "node_1");
    QDomElement sprite = scenefile::appendNode(node, "Sprite", "sprite_");
    EXPECT_EQ(scenefile::elementPath(sprite), "scene/node_1/sprite_");
    EXPECT_EQ(scenefile::elementPath(scenefile::sceneElement(document)), "scene");

    EXPECT_EQ(scenefile::generatedName("sprite_", {"scene"}), "sprite_");
    EXPECT_EQ(scenefile::generatedName("sprite_", {"sprite_", "sprite_1"}), "sprite_2");
    EXPECT_EQ(scenefile::nodeClass("Slide"), "Slide");
    EXPECT_EQ(scenefile::nodeClass("ListView"), "Node");
    EXPECT_EQ(scenefile::nodeClass("Whatever"), "Node");
    EXPECT_EQ(scenefile::namePrefix("ProgressBar"), "progressBar_");
}
