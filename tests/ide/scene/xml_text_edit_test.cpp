// Scene edits made in the file's text: every byte the edit need not change stays.
#include <gtest/gtest.h>

#include <functional>

#include "ide/scene/scene_file.h"
#include "ide/scene/xml_text_edit.h"

namespace {

// Every edit below reaches the scene through this one lookup, so each case edits the same element
// the scenefile functions use.
QDomElement scene(QDomDocument& document) {
    return scenefile::sceneElement(document);
}

// Each case parses its starting bytes twice and edits one copy. Then both xmltext::edited, given
// both trees, and scenefile::edited, given only the edited tree, must return exactly the expected
// bytes.
TEST(XmlTextEdit, KeepsEveryByteTheEditNeedNotChange) {
    // A byte-order mark, a comment, CR LF line ends, two-blank indents and attributes written
    // value before name: any byte that is reformatted instead of kept shows up as a mismatch.
    const QByteArray crlf =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- by hand -->\r\n<UI>\r\n"
        "  <element name=\"scene\" type=\"Scene\">\r\n"
        "    <attribute value=\"1 2\" name=\"Position\"/>\r\n"
        "    <element type=\"Sprite\" name=\"a\"/>\r\n"
        "    <element type=\"Sprite\" name=\"b\">\r\n"
        "      <attribute name=\"Name\" value=\"b\"/>\r\n"
        "    </element>\r\n"
        "  </element>\r\n</UI>\r\n";
    // Each case holds a label for the trace, the bytes read, the change made on the parsed tree,
    // and the exact bytes expected after it.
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
             // a is the scene's first child node. The node removed is its next sibling, b, and b's
             // three lines, Name attribute included, are gone from the expected text.
             QDomElement a = scene(d).firstChildElement("element");
             scene(d).removeChild(a.nextSiblingElement());
             // a was written self-closed, so adding a child must open it into a start and end tag.
             // The new Label goes one indent deeper, with its Name, Size and Position attributes.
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
             // The value holds an apostrophe, so inside a single-quoted attribute it is written as
             // &apos; and does not close the quote.
             scenefile::setProperty(scene(d), "Name", "it's");
             // Size is not yet on the scene. It is added after the last attribute and before the
             // comment, in double quotes, with no line break, since the file has none.
             scenefile::setProperty(scene(d), "Size", "1 2");
         },
         "<UI><element type='Scene' name='scene'><attribute name='Name' value='it&apos;s'/>"
         "<attribute name=\"Size\" value=\"1 2\"/><!-- c --></element></UI>"},
    };
    for (const auto& c : cases) {
        // Each case's label is attached to any failure inside the loop.
        SCOPED_TRACE(c.what);
        QDomDocument before, after;
        // Both trees come from the same bytes: before stays as read and after takes the edit. If
        // either fails to parse, the case stops.
        ASSERT_TRUE(before.setContent(c.before));
        ASSERT_TRUE(after.setContent(c.before));
        c.edit(after);
        EXPECT_EQ(xmltext::edited(c.before, before, after).toStdString(), c.after.toStdString());
        // scenefile::edited gets only the original bytes and the edited tree, yet must give the
        // same bytes as the two-tree form.
        EXPECT_EQ(scenefile::edited(c.before, after).toStdString(), c.after.toStdString());
    }
}

// A scene the editor made itself is written in the form its later edits keep.
TEST(XmlTextEdit, ANewScenesOwnFormIsKept) {
    // A new 800 by 600 scene, whose bytes as toBytes writes them stand in for the file the editor
    // saved.
    QDomDocument document = scenefile::newScene(800, 600);
    const QByteArray made = scenefile::toBytes(document);
    scenefile::appendNode(scene(document), "Sprite", "s");
    // Editing those bytes after a Sprite is appended must give exactly what toBytes writes for the
    // whole document, so both forms agree.
    const QByteArray edited = scenefile::edited(made, document);
    EXPECT_EQ(edited, scenefile::toBytes(document));
    // Everything up to the last line that closes a node stays unchanged, so the Sprite is added
    // without rewriting what came before it.
    EXPECT_TRUE(edited.startsWith(made.left(made.lastIndexOf("    </element>"))));
}

// One node's values edited in place, through a layout kept from edit to edit, give the bytes the whole-text edit
// gives; any other change is left to it, with the bytes and the layout untouched.
TEST(XmlTextEdit, ValuesEditedInPlaceAsTheWholeTextEditWouldEditThem) {
    // LF line ends and four-blank indents, with a non-ASCII value, an escaped ampersand, a
    // character reference and an empty value, so edits made in place can be checked against bytes
    // they must leave alone.
    const QByteArray lines =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n"
        "    <element type=\"Scene\" name=\"scene\">\n"
        "        <attribute name=\"Size\" value=\"800 600\"/>\n"
        "        <element type=\"Label\" name=\"a\">\n"
        "            <attribute name=\"Position\" value=\"1 2\"/>\n"
        "            <attribute name=\"Text\" value=\"中文 &amp; &#x41;\"/>\n"
        "            <attribute name=\"Color\" value=\"\"/>\n"
        "        </element>\n"
        "        <element type=\"Label\" name=\"b\">\n"
        "            <attribute name=\"Position\" value=\"3 4\"/>\n"
        "        </element>\n"
        "    </element>\n</UI>\n";
    // The CR LF variant keeps node a on one line, with single-quoted attributes written value
    // first.
    const QByteArray crlf =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- by hand -->\r\n<UI>\r\n"
        "  <element name=\"scene\" type=\"Scene\">\r\n"
        "    <element type=\"Label\" name=\"a\"><attribute value='1 2' name='Position'/>"
        "<attribute value='x' name='Text'/></element>\r\n"
        "    <element type=\"Label\" name=\"b\">\r\n"
        "      <attribute name=\"Position\" value=\"3 4\"/>\r\n"
        "    </element>\r\n"
        "  </element>\r\n</UI>\r\n";
    // Finds a direct child node of the scene by its name attribute; gives a null element when none
    // matches.
    const auto node = [](QDomDocument& d, const char* name) {
        for (QDomElement e = scene(d).firstChildElement("element"); !e.isNull(); e = e.nextSiblingElement("element"))
            if (e.attribute("name") == name) return e;
        return QDomElement();
    };
    using Edit = std::function<QDomElement(QDomDocument&)>;  // changes the document, gives the changed element
    // Sets one property on the named node, or on the scene itself when name is null. It returns
    // the changed element, so editValues knows which element to rewrite.
    const auto set = [node](const char* name, const char* property, const char* value) -> Edit {
        return [=](QDomDocument& d) {
            QDomElement element = name ? node(d, name) : scene(d);
            scenefile::setProperty(element, property, value);
            return element;
        };
    };
    // Each case applies its edits one after another, checking each against the whole-text edit,
    // then tries an optional edit that editValues must refuse.
    const struct {
        const char* what;
        QByteArray bytes;
        std::vector<Edit> edits;  // in turn, each in place
        Edit refused;             // then one that is not made in place (none: all are)
    } cases[] = {
        {"values longer, shorter and from empty, one after another",
         lines,
         {set("a", "Position", "1000 2"), set("a", "Color", "#ff0000"), set("a", "Position", "7 2"),
          set("b", "Position", "3 40"), set("a", "Color", "")},
         set("a", "FontSize", "20")},
        {"a value with characters to escape, an entity kept where it is not edited",
         lines,
         {set("b", "Position", "\"<&>'\n\t"), set("a", "Position", "9 9")},
         nullptr},
        {"a node's own attribute and its property, as a rename",
         lines,
         {[node](QDomDocument& d) {
             QDomElement b = node(d, "b");
             // Changing the node's own name attribute together with a property is still only a
             // change of values, so it is made in place.
             b.setAttribute("name", "renamed");
             scenefile::setProperty(b, "Position", "0 0");
             return b;
         }},
         [node](QDomDocument& d) {
             QDomElement a = node(d, "a");
             // Dropping an attribute changes more than a value, so editValues refuses it.
             a.removeAttribute("type");
             return a;
         }},
        {"the scene's own property among its nodes",
         lines,
         {set(nullptr, "Size", "1024 768")},
         [node](QDomDocument& d) {
             // Removing a node changes the tree's shape, so the scene cannot be edited in place.
             scene(d).removeChild(node(d, "b"));
             return scene(d);
         }},
        {"CR LF, a byte-order mark, single quotes, a node in one line",
         crlf,
         {set("a", "Position", "5 6"), set("a", "Text", "it's \"q\""), set("b", "Position", "8 8")},
         [node](QDomDocument& d) {
             QDomElement a = node(d, "a");
             // Adding a child to a is a structural change and is refused.
             scenefile::appendNode(a, "Sprite", "s");
             return a;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // bytes is changed by each editValues call and carries over to the next edit.
        QByteArray bytes = c.bytes;
        QDomDocument document;
        ASSERT_TRUE(document.setContent(bytes));
        xmltext::Layout layout;
        // The layout is read once and reused through every edit, so each editValues call must keep
        // it in step with the bytes it rewrites.
        ASSERT_TRUE(layout.read(bytes));
        for (size_t i = 0; i < c.edits.size(); ++i) {
            SCOPED_TRACE(i);
            const QDomElement changed = c.edits[i](document);
            // The reference bytes are computed from the current bytes before editValues changes
            // them.
            const QByteArray whole = scenefile::edited(bytes, document);
            ASSERT_TRUE(xmltext::editValues(bytes, layout, changed));
            EXPECT_EQ(bytes.toStdString(), whole.toStdString());
        }
        // A null refused edit means every edit in the case is made in place, so nothing more is
        // checked.
        if (!c.refused) continue;
        const QByteArray before = bytes;
        EXPECT_FALSE(xmltext::editValues(bytes, layout, c.refused(document)));
        EXPECT_EQ(bytes, before);
        // The layout still holds: an edit in place after the refused one is still made where it belongs.
        document.setContent(before);
        const QDomElement changed = set("a", "Position", "12 34")(document);
        ASSERT_TRUE(xmltext::editValues(bytes, layout, changed));
        // The in-place edit through the kept layout must match the whole-text edit of the same
        // starting bytes.
        EXPECT_EQ(bytes.toStdString(), scenefile::edited(before, document).toStdString());
    }

    // A document type declaration's entities and defaults are the parser's: such a file is only edited whole.
    EXPECT_FALSE(xmltext::Layout().read("<!DOCTYPE UI [<!ENTITY e \"v\">]><UI><element name=\"scene\"/></UI>"));
}

// Text that does not parse to the before tree yields an empty array. Only text that reads exactly
// as before gets its value changed.
TEST(XmlTextEdit, BytesThatDoNotReadAsTheDocumentAreNotEdited) {
    QDomDocument before, after;
    ASSERT_TRUE(before.setContent(QByteArray("<UI><a x=\"1\"/></UI>")));
    ASSERT_TRUE(after.setContent(QByteArray("<UI><a x=\"2\"/></UI>")));
    // The UI element is never closed, so the text is not well formed.
    EXPECT_TRUE(xmltext::edited("<UI><a x=\"1\"/>", before, after).isEmpty());
    // Well formed, but with an extra b node that before does not have.
    EXPECT_TRUE(xmltext::edited("<UI><a x=\"1\"/><b/></UI>", before, after).isEmpty());
    // Matches before, so only the value of x changes.
    EXPECT_EQ(xmltext::edited("<UI><a x=\"1\"/></UI>", before, after), QByteArray("<UI><a x=\"2\"/></UI>"));
}

}  // namespace

// Bytes nested deeper than a scene may be (20,000 levels, which Qt still parses) are not edited: no walk of their
// tree runs out of stack.
TEST(XmlTextEdit, BytesNestedTooDeepAreNotEdited) {
    // Builds 20,000 nested element levels inside UI on one line, ending with a newline.
    QByteArray bytes = "<UI>";
    for (int i = 0; i < 20000; ++i) bytes += "<element name=\"n\">";
    for (int i = 0; i < 20000; ++i) bytes += "</element>";
    bytes += "</UI>\n";
    QDomDocument before, after;
    ASSERT_TRUE(before.setContent(bytes));
    ASSERT_TRUE(after.setContent(bytes));
    // The root really changes, so an edit would be needed, yet it is still refused because of the
    // depth.
    after.documentElement().setAttribute("changed", "1");
    EXPECT_TRUE(xmltext::edited(bytes, before, after).isEmpty());
    // Even an element compared with itself is reported as different once the depth is over the
    // bound.
    EXPECT_FALSE(xmltext::sameElements(before.documentElement(), before.documentElement()));
    QDomDocument parsed;
    // parse refuses the bytes, and xmlProblem returns a non-empty description of why.
    EXPECT_FALSE(scenefile::parse(bytes, parsed));
    EXPECT_FALSE(scenefile::xmlProblem(bytes).isEmpty());
}
