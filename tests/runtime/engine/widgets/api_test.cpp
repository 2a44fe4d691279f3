// The script API of the widget classes: prototype methods in order, calls
// without new, argument checks, getter/setter round trips, and how node lists
// wrap children of every node class under every node class and the scene.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/node_api.h"

using namespace testsupport;

namespace {

// The class's prototype methods joined with commas, and their count.
std::string widgetFamily(const std::vector<const char*>& own) {
    std::vector<const char*> all = widgetMethods(own);
    std::string out;
    for (const char* m : all) out += (out.empty() ? "" : ",") + std::string(m);
    return out + " (" + std::to_string(all.size()) + ")";
}

struct ClassRow {
    const char* name;
    std::vector<const char*> own;
    size_t count;
};

const ClassRow kClasses[] = {
    {"Sprite", {"click", "longClick"}, 49},
    {"Label", {"setFont", "setText", "setTextColor", "click", "longClick"}, 52},
    {"ProgressBar", {"setBgTexture", "setBgColor", "setMax", "getMax", "setValue", "getValue"}, 53},
    {"ScrollBar", {"setBarTexture", "setBarColor", "setMax", "getMax", "setValue", "getValue", "setOrientation"}, 54},
    {"ScrollView",
     {"setContentSize", "setScrollOffsetX", "setScrollOffsetY", "setHBarHeight", "setVBarWidth", "setShowHBar",
      "setShowVBar", "getOffsetX", "getOffsetY", "getHScrollBar", "getVScrollBar"},
     58},
    {"Edit", {"setFont", "getText", "setPadding"}, 50},
    {"Slide", {"setBarTexture", "setBarColor", "setMax", "getMax", "setValue", "getValue", "valueChange"}, 54},
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == ' ') out.push_back(line.substr(1));
    return out;
}

}  // namespace

TEST(WidgetApi, MethodsInOrderAndPlainCallsGiveNull) {
    std::string script;
    for (const ClassRow& c : kClasses)
        script += std::string(
                      "(function (C) { var m = Object.getOwnPropertyNames(C.prototype).filter("
                      "function (n) { return n !== 'constructor'; });"
                      " log('") +
                  c.name + " ' + String(C()) + ' ' + m.join(',') + ' (' + m.length + ')'); })(" + c.name + ");\n";
    std::vector<std::string> got = lines(scriptLogs(script));
    ASSERT_EQ(got.size(), std::size(kClasses));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], std::string(kClasses[i].name) + " null " + widgetFamily(kClasses[i].own));
        EXPECT_NE(got[i].find("(" + std::to_string(kClasses[i].count) + ")"), std::string::npos) << got[i];
    }
}

TEST(WidgetApi, ArgumentChecksAndRoundTrips) {
    const char* const kInvalid = "TypeError:Invalid argument type";
    const char* const kCallback = "TypeError:registerCallback";
    const struct {
        const char* code;  // body of a function; its result is shown
        const char* expected;
    } cases[] = {
        // Sprite
        {"s.setTexture(5)", kInvalid},
        {"s.setTexture()", kInvalid},
        {"s.setTexture({})", kInvalid},
        {"s.setTexture(t)", "ok"},
        {"s.click(5)", kCallback},
        {"s.longClick()", kCallback},
        {"s.click(function () {}); s.longClick(function () {})", "ok"},
        {"Sprite.prototype.click.call(new Node(), function () {})", kInvalid},
        {"s.setPosition(10.7, -3.7); return s.getPosition().x + ',' + s.getPosition().y", "10,-3"},
        // Label
        {"l.setTextColor(1, 0)", kInvalid},
        {"l.setTextColor(1, 'x', 0)", "ok"},
        {"l.setText(5)", kInvalid},
        {"l.setFont('a.ttf')", kInvalid},
        {"l.setFont(5, 'a')", kInvalid},
        {"l.setFont('a.ttf', 12); l.setText('h\\u00e9llo\\n2')", "ok"},
        {"l.setPosition(5)", kInvalid},
        {"l.setPosition(10.7, -3.7); return l.getPosition().x + ',' + l.getPosition().y", "10,-3"},
        {"return typeof l.getText", "undefined"},
        {"Label.prototype.setText.call(s, 'x')", kInvalid},
        {"l.upDate(5)", kCallback},
        // ProgressBar
        {"return p.getMax() + ',' + p.getValue()", "100,0"},
        {"p.setMax(0); return p.getMax()", "1"},
        {"p.setMax(250); return p.getMax()", "250"},
        {"p.setValue(150); return p.getValue()", "150"},
        {"p.setValue(0.1); return p.getValue()", "0.10000000149011612"},
        {"p.setValue(42); p.setValue(NaN); return p.getValue()", "42"},
        {"p.setValue(-10); return p.getValue()", "-10"},
        {"p.setBgColor(1, 0)", kInvalid},
        {"p.setBgColor(1, 'x', 0)", "ok"},
        {"p.setBgTexture('x')", kInvalid},
        {"p.setBgTexture(t)", "ok"},
        {"p.setPosition(10)", kInvalid},
        {"p.setPosition(10, 20); p.setSize(200, 20); return [p.getPosition().x, p.getPosition().y, p.getSize().x]",
         "10,20,200"},
        {"ProgressBar.prototype.setValue.call(b, 1)", kInvalid},
        {"ProgressBar.prototype.setBgColor.call(b, 1, 0, 0)", kInvalid},
        // ScrollBar
        {"return b.getMax() + ',' + b.getValue()", "100,0"},
        {"b.setOrientation(0)", kInvalid},
        {"b.setOrientation()", kInvalid},
        {"b.setOrientation(new String('vertical'))", kInvalid},
        {"b.setOrientation('Horizontal'); b.setOrientation('vertical '); b.setOrientation('')", "ok"},
        {"b.setOrientation('horizontal')", "ok"},
        {"b.setBarColor(1, 0)", kInvalid},
        {"b.setBarColor(1, 'x', 0.5)", "ok"},
        {"b.setBarTexture(5)", kInvalid},
        {"b.setValue(250); return b.getValue()", "250"},
        {"b.setValue(0.1); return b.getValue()", "0.10000000149011612"},
        {"b.setMax(0); return b.getMax()", "1"},
        {"b.setPosition(5)", kInvalid},
        {"b.setPosition(5, 6, 7); return b.getPosition().x + ',' + b.getPosition().y", "5,6"},
        {"b.upDate('x')", kCallback},
        {"return b.isPress()", "false"},
        // ScrollView
        {"return v.getOffsetX() + ',' + v.getOffsetY()", "0,0"},
        {"v.setSize(100, 100); v.setContentSize(200, 100); v.setScrollOffsetX(30); v.setScrollOffsetX(30);"
         " return v.getOffsetX()",
         "60"},
        {"v.setScrollOffsetX(100); return v.getOffsetX()", "100"},
        {"v.setScrollOffsetX(-500); return v.getOffsetX()", "0"},
        {"v.setScrollOffsetX(NaN); return v.getOffsetX()", "0"},
        {"v.setScrollOffsetY(50); return v.getOffsetY()", "0"},
        {"v.setShowHBar(1)", kInvalid},
        {"v.setShowHBar()", kInvalid},
        {"v.setHBarHeight('x')", kInvalid},
        {"v.setHBarHeight(-5); return v.getHScrollBar().getSize().y", "0"},
        {"v.setShowHBar(true); v.setHBarHeight(12); return v.getHScrollBar().getSize().y", "12"},
        {"return v.getHScrollBar() === v.getHScrollBar()", "false"},
        {"return v.getVScrollBar() instanceof ScrollBar", "true"},
        {"v.getHScrollBar().setName('h'); return v.getHScrollBar().getName()", "h"},
        {"return v.getNodes().length", "0"},
        {"v.setContentSize(1)", kInvalid},
        {"v.upDate(5)", kCallback},
        // Edit
        {"return JSON.stringify(e.getText())", "\"\""},
        {"e.setPadding('7')", kInvalid},
        {"e.setPadding(7.9); e.setPadding(-2.5)", "ok"},
        {"e.setFont('a.ttf')", kInvalid},
        {"e.setFont(5, 'a')", kInvalid},
        {"e.setFont('a.ttf', 14)", "ok"},
        {"return [typeof e.setText, typeof e.click, typeof e.longClick].join()", "undefined,undefined,undefined"},
        {"e.upDate(function () {})", "ok"},
        // Slide
        {"return d.getMax() + ',' + d.getValue()", "100,0"},
        {"d.setMax(0); return d.getMax()", "1"},
        {"d.setMax(100); d.setValue(150); return d.getValue()", "100"},
        {"d.setValue(-5); return d.getValue()", "0"},
        {"d.setValue(NaN); return d.getValue()", "0"},
        {"d.setBarColor(1, 0)", kInvalid},
        {"d.setBarColor(1, 'x', 0)", "ok"},
        {"d.setBarTexture('x')", kInvalid},
        {"d.valueChange(5)", kCallback},
        {"d.valueChange(function () {}); d.upDate(function () {})", "ok"},
        {"d.setSize(5)", kInvalid},
        {"Slide.prototype.setMax.call(p, 3)", kInvalid},
    };
    std::string script = std::string(kShowFunction) +
                         "var s = new Sprite(), l = new Label(), p = new ProgressBar(), b = new ScrollBar(),"
                         " v = new ScrollView(), e = new Edit(), d = new Slide(), t = new Textrue('none.png');\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        script += "log('" + std::to_string(i) + ":' + show(function () { " + cases[i].code + "; }));\n";
    std::vector<std::string> got = lines(scriptLogs(script));
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(i) + ":" + cases[i].expected) << cases[i].code;
}

TEST(WidgetApi, NodeListsWrapEachChildInItsOwnClass) {
    const char* const kScript = R"JS(
var classes = ['Node', 'Sprite', 'Label', 'ProgressBar', 'ScrollBar', 'ScrollView', 'Edit', 'Slide'];
var parents = classes.concat(['Scene']);
parents.forEach(function (parentName) {
  var parent = new globalThis[parentName]();
  var kids = classes.map(function (name, j) { var k = new globalThis[name](); k.setName('k' + j); return k; });
  kids.forEach(function (k) { parent.addNode(k); });
  var got = parentName === 'Scene' ? parent.getChilds() : parent.getNodes();
  log(parentName + ':' + got.map(function (g, j) {
    return g.constructor.name + '/' + g.getName() + (g === kids[j] ? '/same' : '');
  }).join(','));
});
)JS";
    std::vector<std::string> got = lines(scriptLogs(kScript));
    const std::string expected =
        "Node/k0,Sprite/k1,Label/k2,ProgressBar/k3,ScrollBar/k4,ScrollView/k5,Edit/k6,Slide/k7";
    const char* const parents[] = {"Node",       "Sprite", "Label", "ProgressBar", "ScrollBar",
                                   "ScrollView", "Edit",   "Slide", "Scene"};
    ASSERT_EQ(got.size(), std::size(parents));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::string(parents[i]) + ":" + expected);
}
