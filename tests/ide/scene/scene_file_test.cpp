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
