// The editor's key handling as one table: start text, keys, resulting text with cursor or selection.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QStringListModel>
#include <functional>

#include "tests/ide/editor/editor_test_util.h"

namespace {

using namespace editortest;

// In start and expected, ^ marks the cursor and « » a selection, in the form setMarkedText and
// markedText read and write.
struct KeyCase {
    const char* name;
    const char* start;
    std::function<void(MycodeEdit&)> keys;
    const char* expected;
};

auto typed(const char* text) {
    return [text](MycodeEdit& e) { type(&e, QString::fromUtf8(text)); };
}
// The text defaults to empty, so keys such as Backspace or Home carry no typed text.
auto key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const char* text = "") {
    return [=](MycodeEdit& e) { press(&e, code, modifiers, QString::fromUtf8(text)); };
}
auto keys(std::initializer_list<std::function<void(MycodeEdit&)>> list) {
    // The list is copied into a vector because an initializer_list's backing array ends with the
    // call. The returned lambda keeps its own copy.
    std::vector<std::function<void(MycodeEdit&)>> all(list);
    return [all](MycodeEdit& e) {
        for (const auto& k : all) k(e);
    };
}
// Carries "\r" as its text, as a real Return key press does.
const auto kReturn = key(Qt::Key_Return, Qt::NoModifier, "\r");

TEST(EditorKeys, Table) {
    // Shift+Tab removes at most four spaces or one tab per line; for example, six spaces become
    // two. A selection that ends at the start of a line leaves that line out. Home switches
    // between the first non-blank character and the line start.
    const KeyCase cases[] = {
        {"brace pairs", "foo ^", typed("{"), "foo {^}"},
        {"brace then Return", "foo ^", keys({typed("{"), kReturn}), "foo {\n    ^\n}"},
        {"indented brace then Return", "    if (x) ^", keys({typed("{"), kReturn}), "    if (x) {\n        ^\n    }"},
        {"paren and bracket pair", "^", typed("(["), "([^])"},
        {"closing paren steps over", "f(^)", typed(")"), "f()^"},
        {"closing paren elsewhere inserts", "f^", typed(")"), "f)^"},
        {"quote pairs", "a = ^", typed("\""), "a = \"^\""},
        {"quote steps over the same quote", "a = '^'", typed("'"), "a = ''^"},
        {"quote before another quote pairs", "a = ^\"", typed("'"), "a = '^'\""},
        {"pair replaces the selection", "«abc»", typed("("), "(^)"},
        {"Backspace removes an empty pair", "f(^)", key(Qt::Key_Backspace), "f^"},
        {"Backspace removes empty quotes", "s = \"^\"", key(Qt::Key_Backspace), "s = ^"},
        {"Backspace with selection removes only it", "(«a»)", key(Qt::Key_Backspace), "(^)"},
        {"Return keeps the indent", "    abc^", kReturn, "    abc\n    ^"},
        {"Return after a brace indents deeper", "    if (a) {^foo", kReturn, "    if (a) {\n        ^foo"},
        {"Return on a plain line", "abc^", kReturn, "abc\n^"},
        {"Tab without selection", "a^b", key(Qt::Key_Tab, Qt::NoModifier, "\t"), "a    ^b"},
        {"Tab on whole lines", "«a\nb\n»c", key(Qt::Key_Tab, Qt::NoModifier, "\t"), "«    a\n    b\n»c"},
        {"Tab from inside a line", "x«y\nz»", key(Qt::Key_Tab, Qt::NoModifier, "\t"), "    x«y\n    z»"},
        {"Tab keeps inner empty lines indented", "«a\n\nb»", key(Qt::Key_Tab, Qt::NoModifier, "\t"),
         "«    a\n    \n    b»"},
        {"Shift+Tab removes a leading tab", "\tx«ab»", key(Qt::Key_Backtab, Qt::ShiftModifier), "x«ab»"},
        {"Shift+Tab removes four of six spaces", "      «x»y", key(Qt::Key_Backtab, Qt::ShiftModifier), "  «x»y"},
        {"Shift+Tab on several lines", "«    a\n  b\nc»", key(Qt::Key_Backtab, Qt::ShiftModifier), "«a\nb\nc»"},
        {"Shift+Tab with text left of the cursor", "  a^", key(Qt::Key_Backtab, Qt::ShiftModifier), "  a^"},
        {"Shift+Tab in the indent", "      ^x", key(Qt::Key_Backtab, Qt::ShiftModifier), "  ^x"},
        {"smart Home to the first non-blank", "    abc^", key(Qt::Key_Home), "    ^abc"},
        {"smart Home twice to the line start", "    abc^", keys({key(Qt::Key_Home), key(Qt::Key_Home)}), "^    abc"},
        {"smart Home three times", "    abc^", keys({key(Qt::Key_Home), key(Qt::Key_Home), key(Qt::Key_Home)}),
         "    ^abc"},
        {"Shift+Home selects as usual", "    abc^", key(Qt::Key_Home, Qt::ShiftModifier), "«    abc»"},
    };
    // Each case gets its own shown editor, so no state carries over from the case before.
    for (const KeyCase& c : cases) {
        MycodeEdit edit;
        edit.show();
        setMarkedText(edit, QString::fromUtf8(c.start));
        c.keys(edit);
        EXPECT_EQ(markedText(edit), c.expected) << c.name;
    }
}

TEST(EditorKeys, ReturnWithThePopupVisibleInsertsAPlainLineBreak) {
    MycodeEdit edit;
    edit.resize(400, 300);
    edit.show();
    setMarkedText(edit, QStringLiteral("    abc^"));
    // The model is parented to the completer, so it is deleted along with the completer.
    edit.completer->setModel(new QStringListModel({QStringLiteral("abcdef")}, edit.completer));
    edit.completer->complete(QRect(0, 0, 100, 20));
    ASSERT_TRUE(edit.completer->popup()->isVisible());
    // With no highlighted completion, Return chooses nothing from the popup. The break it inserts
    // does not keep the four-space indent, unlike a plain Return.
    edit.highlightedCompletion.clear();
    // The popup has the focus while it shows; a Return that reaches the editor is a plain line break.
    press(&edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(markedText(edit), "    abc\n^");
}

TEST(EditorKeys, ControlFlagFollowsPressReleaseAndFocus) {
    MycodeEdit edit;
    edit.show();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&edit, &down);
    // ctrlPressed is set by the Control press alone, before any other key arrives.
    EXPECT_TRUE(edit.ctrlPressed);
    setMarkedText(edit, QStringLiteral("a\nb^\nc"));
    press(&edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(markedText(edit), "a\nb\nc^");
    press(&edit, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(markedText(edit), "^a\nb\nc");
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&edit, &up);
    EXPECT_FALSE(edit.ctrlPressed);
}

TEST(EditorKeys, UnindentLine) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"      x", "  x"}, {"\tx", "x"}, {"  \tx", "  x"}, {"x", "x"}, {"", ""}, {"  ", ""}};
    for (const auto& c : cases) EXPECT_EQ(MycodeEdit::unindentLine(c.in).toStdString(), c.out) << c.in;
}

}  // namespace
