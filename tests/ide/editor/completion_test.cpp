// Completion from a catalogue file: class names, a class's methods after ".", and accepting with Return.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QStringListModel>

#include "ide/editor/VantixMgr.h"
#include "tests/ide/editor/editor_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace editortest;

// Each test gets a fresh folder whose "completer" file is the catalogue, plus a shown editor.
// VantixMgr is a shared instance, so it is reset on both sides so that one test's catalogue does
// not carry into the next.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("completer",
                  R"({"classarr":["Sprite","SpriteSheet","Scene"],
                      "fangfa":{"Sprite":["setPosition","getPosition","setScale"],"SpriteSheet":["frame"],
                                "Scene":["addNode","setPos"]}})");
        // Resetting before pointing at the folder makes the manager read this test's catalogue
        // rather than one it loaded earlier. The test with the non-object catalogue depends on
        // this too.
        VantixMgr::instance()->reset();
        VantixMgr::instance()->setCatalogueFolder(QString::fromStdString(dir.str()));
        edit = std::make_unique<MycodeEdit>();
        edit->resize(600, 400);
        // The editor is shown because entries() only reports rows while the completer's popup is
        // visible.
        edit->show();
    }
    void TearDown() override {
        edit.reset();
        VantixMgr::instance()->reset();
        VantixMgr::instance()->setCatalogueFolder(QString());
    }
    QStringList entries() const {
        // A hidden popup counts as nothing offered, even if the model still holds rows from an
        // earlier prefix.
        if (!edit->completer->popup()->isVisible()) return {};
        return static_cast<QStringListModel*>(edit->completer->model())->stringList();
    }
    testsupport::TempDir dir;
    std::unique_ptr<MycodeEdit> edit;
};

TEST_F(Completion, TypedPrefixOffersClassNames) {
    type(edit.get(), "Spr");
    // Matching is by prefix, so "Spr" keeps Sprite and SpriteSheet and drops Scene.
    EXPECT_EQ(entries(), QStringList({"Sprite", "SpriteSheet"}));
    type(edit.get(), "ite");
    // The full name is recognised: the popup closes and the class becomes the context.
    EXPECT_EQ(entries(), QStringList());
    EXPECT_EQ(edit->classContext, "Sprite");
}

// Text that replace-all puts before the cursor was not typed there: nothing is offered.
TEST_F(Completion, ReplaceAllOffersNothing) {
    // "^" marks the cursor, so replacing the first Q leaves "Spr" just before it. Had that text
    // been typed, it would be a class prefix.
    setMarkedText(*edit, "Q^;\nQ;");
    EXPECT_EQ(edit->replaceAll("Q", "Spr"), 2);
    EXPECT_EQ(markedText(*edit), "Spr^;\nSpr;");
    EXPECT_EQ(entries(), QStringList());
}

TEST_F(Completion, DotAfterAClassOffersItsMethodsAndReturnAccepts) {
    type(edit.get(), "Sprite.");
    // The rows keep the catalogue's order for Sprite; they are not sorted.
    EXPECT_EQ(entries(), QStringList({"setPosition", "getPosition", "setScale"}));
    type(edit.get(), "se");
    EXPECT_EQ(entries(), QStringList({"setPosition", "setScale"}));
    // The first remaining row is highlighted. Return accepts it and, because a class is the
    // context, adds "()".
    EXPECT_EQ(edit->highlightedCompletion, "setPosition");
    press(edit.get(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(markedText(*edit), "Sprite.setPosition()^");
}

TEST_F(Completion, WithoutAClassAnyMethodContainingTheTextIsOfferedAndInsertedBare) {
    type(edit.get(), "x.Pos");
    // With no class as context, matching is by containment across every class's methods, so "Pos"
    // finds Scene's setPos and Sprite's setPosition and getPosition. An accepted entry gets no
    // parentheses.
    EXPECT_EQ(entries(), QStringList({"setPos", "setPosition", "getPosition"}));
    edit->handleCompleterActivated(QStringLiteral("getPosition"));
    EXPECT_EQ(markedText(*edit), "x.getPosition^");
}

TEST_F(Completion, ClassContextOffersNothingAfterAnotherName) {
    type(edit.get(), "foo");
    press(edit.get(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    type(edit.get(), "Scene");
    EXPECT_EQ(edit->classContext, "Scene");
    QTextCursor cursor = edit->textCursor();
    // Position 3 lies just after "foo" on the first line. A dot there follows "foo", not "Scene",
    // so nothing is offered, and the context stays "Scene".
    cursor.setPosition(3);
    edit->setTextCursor(cursor);
    type(edit.get(), ".");
    EXPECT_EQ(entries(), QStringList());
    EXPECT_EQ(edit->classContext, "Scene");
    // Search marks hold the popup back in a class context.
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    edit->searchMarksShown = true;
    type(edit.get(), ".");
    EXPECT_EQ(entries(), QStringList());
    edit->searchMarksShown = false;
    type(edit.get(), "a");
    // Once the marks are cleared, "a" after "Scene." filters Scene's methods down to addNode.
    EXPECT_EQ(entries(), QStringList({"addNode"}));
}

// Keys go to the popup, as they do when it is shown: it forwards Return to the editor.
TEST_F(Completion, ReturnInsertsTheRowHighlightedWithTheArrowKeys) {
    // downs counts the Down presses from the first row. For "x.Pos", two presses move through
    // setPos and setPosition to getPosition.
    const struct {
        const char* typed;
        int downs;
        const char* expected;
    } cases[] = {
        {"Sprite.se", 1, "Sprite.setScale()^"},
        {"x.Pos", 2, "x.getPosition^"},
        {"Spr", 1, "SpriteSheet^"},
    };
    for (const auto& c : cases) {
        // A new editor per case starts from empty text, and the previous one is destroyed when the
        // pointer is replaced.
        edit = std::make_unique<MycodeEdit>();
        edit->show();
        type(edit.get(), QString::fromUtf8(c.typed));
        QAbstractItemView* popup = edit->completer->popup();
        ASSERT_TRUE(popup->isVisible()) << c.typed;
        for (int i = 0; i < c.downs; ++i) press(popup, Qt::Key_Down);
        press(popup, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        EXPECT_EQ(markedText(*edit), c.expected) << c.typed;
    }
}

// Undo on an empty last line leaves the cursor after a line feed, as Return does; only Return accepts an entry.
TEST_F(Completion, UndoWhileThePopupIsOpenGivesBackTheTextAndInsertsNothing) {
    setMarkedText(*edit, "var a = 1;\n^");
    type(edit.get(), "S");
    QAbstractItemView* popup = edit->completer->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(edit->highlightedCompletion, "Sprite");
    // The text "\x1a" is the control character for Ctrl+Z. The key goes to the popup, which passes
    // it on as undo rather than accepting a row.
    press(popup, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    EXPECT_EQ(markedText(*edit), "var a = 1;\n^");
    EXPECT_FALSE(popup->isVisible());
    // With no undo left, the text is back to the state setMarkedText created.
    EXPECT_FALSE(edit->document()->isUndoAvailable());
}

TEST_F(Completion, CatalogueThatIsNoObjectLeavesCompletionEmpty) {
    // "[1,2]" is valid JSON but not an object. After the reset, an editor built afterwards reads
    // this file and finds no classes.
    dir.write("completer", "[1,2]");
    VantixMgr::instance()->reset();
    MycodeEdit other;
    other.show();
    type(&other, "Spr");
    EXPECT_TRUE(other.classList.empty());
    EXPECT_FALSE(other.completer->popup()->isVisible());
}

}  // namespace
