// Scene edits made in the file's text: every byte the edit need not change stays.
#include <gtest/gtest.h>

#include <functional>

#include "ide/scene/scene_file.h"
#include "ide/scene/xml_text_edit.h"

namespace {

QDomElement scene(QDomDocument& document) {
    return scenefile::sceneElement(document);
}

TEST(XmlTextEdit, KeepsEveryByteTheEditNeedNotChange) {
    const QByteArray crlf =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- by hand -->\r\n<UI>\r\n"
        "  <element name=\"scene\" type=\"Scene\">\r\n"
        "    <attribute value=\"1 2\" name=\"Position\"/>\r\n"
        "    <element type=\"Sprite\" name=\"a\"/>\r\n"
        "    <element type=\"Sprite\" name=\"b\">\r\n"
        "      <attribute name=\"Name\" value=\"b\"/>\r\n"
        "    </element>\r\n"
        "  </element>\r\n</UI>\r\n";
    const struct {
        const char* what;
        QByteArray before;
        std::function<void(QDomDocument&)> edit;
        QByteArray after;
    } cases[] = {
        {"a value changed where it stands", crlf,
         [](QDomDocument& d) { scenefile::setProperty(scene(d), "Position", "5 2"); },
         QByteArray(crlf).replace("value=\"1 2\"", "value=\"5 2\"")},
        {"a node removed with its lines, a node added into one that had no children", crlf,
         [](QDomDocument& d) {
             QDomElement a = scene(d).firstChildElement("element");
             scene(d).removeChild(a.nextSiblingElement());
             scenefile::appendNode(a, "Label", "l");
         },
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- by hand -->\r\n<UI>\r\n"
         "  <element name=\"scene\" type=\"Scene\">\r\n"
         "    <attribute value=\"1 2\" name=\"Position\"/>\r\n"
         "    <element type=\"Sprite\" name=\"a\">\r\n"
         "      <element type=\"Label\" name=\"l\">\r\n"
         "        <attribute name=\"Name\" value=\"l\"/>\r\n"
         "        <attribute name=\"Size\" value=\"0 0\"/>\r\n"
         "        <attribute name=\"Position\" value=\"0 0\"/>\r\n"
         "      </element>\r\n"
         "    </element>\r\n"
         "  </element>\r\n</UI>\r\n"},
        {"a new attribute after its siblings, values escaped", crlf,
         [](QDomDocument& d) { scenefile::setProperty(scene(d), "Text", "a\"b&<c>\nd"); },
         QByteArray(crlf).replace("    </element>\r\n  </element>",
                                  "    </element>\r\n"
                                  "    <attribute name=\"Text\" value=\"a&quot;b&amp;&lt;c&gt;&#10;d\"/>\r\n"
                                  "  </element>")},
        {"a file in one line stays in one line, its quotes too",
         "<UI><element type='Scene' name='scene'><attribute name='Name' value='x'/><!-- c --></element></UI>",
         [](QDomDocument& d) {
             scenefile::setProperty(scene(d), "Name", "it's");
             scenefile::setProperty(scene(d), "Size", "1 2");
         },
         "<UI><element type='Scene' name='scene'><attribute name='Name' value='it&apos;s'/>"
         "<attribute name=\"Size\" value=\"1 2\"/><!-- c --></element></UI>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDomDocument before, after;
        ASSERT_TRUE(before.setContent(c.before));
        ASSERT_TRUE(after.setContent(c.before));
        c.edit(after);
        EXPECT_EQ(xmltext::edited(c.before, before, after).toStdString(), c.after.toStdString());
        EXPECT_EQ(scenefile::edited(c.before, after).toStdString(), c.after.toStdString());
    }
}

// A scene the editor made itself is written in the form its later edits keep.
TEST(XmlTextEdit, ANewScenesOwnFormIsKept) {
    QDomDocument document = scenefile::newScene(800, 600);
    const QByteArray made = scenefile::toBytes(document);
    scenefile::appendNode(scene(document), "Sprite", "s");
    const QByteArray edited = scenefile::edited(made, document);
    EXPECT_EQ(edited, scenefile::toBytes(document));
    EXPECT_TRUE(edited.startsWith(made.left(made.lastIndexOf("    </element>"))));
}

TEST(XmlTextEdit, BytesThatDoNotReadAsTheDocumentAreNotEdited) {
    QDomDocument before, after;
    ASSERT_TRUE(before.setContent(QByteArray("<UI><a x=\"1\"/></UI>")));
    ASSERT_TRUE(after.setContent(QByteArray("<UI><a x=\"2\"/></UI>")));
    EXPECT_TRUE(xmltext::edited("<UI><a x=\"1\"/>", before, after).isEmpty());
    EXPECT_TRUE(xmltext::edited("<UI><a x=\"1\"/><b/></UI>", before, after).isEmpty());
    EXPECT_EQ(xmltext::edited("<UI><a x=\"1\"/></UI>", before, after), QByteArray("<UI><a x=\"2\"/></UI>"));
}

}  // namespace

// Bytes nested deeper than a scene may be (20,000 levels, which Qt still parses) are not edited: no walk of their
// tree runs out of stack.
TEST(XmlTextEdit, BytesNestedTooDeepAreNotEdited) {
    QByteArray bytes = "<UI>";
    for (int i = 0; i < 20000; ++i) bytes += "<element name=\"n\">";
    for (int i = 0; i < 20000; ++i) bytes += "</element>";
    bytes += "</UI>\n";
    QDomDocument before, after;
    ASSERT_TRUE(before.setContent(bytes));
    ASSERT_TRUE(after.setContent(bytes));
    after.documentElement().setAttribute("changed", "1");
    EXPECT_TRUE(xmltext::edited(bytes, before, after).isEmpty());
    EXPECT_FALSE(xmltext::sameElements(before.documentElement(), before.documentElement()));
    QDomDocument parsed;
    EXPECT_FALSE(scenefile::parse(bytes, parsed));
    EXPECT_FALSE(scenefile::xmlProblem(bytes).isEmpty());
}
