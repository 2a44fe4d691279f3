// Widget state without a window: thumb sizes and places, drag arithmetic,
// scroll limits, degenerate sizes and values, clicks, and edit-box text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/engine/widgets/ZVLabel.h"
#include "runtime/engine/widgets/ZVProgressBar.h"
#include "runtime/engine/widgets/ZVScrollView.h"
#include "runtime/engine/widgets/ZVSlide.h"

namespace {

class WidgetEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ZVGlobals* g = ZVGlobals::instance();
        g->designWidth = g->windowWidth = 800;
        g->designHeight = g->windowHeight = 600;
    }
};

bool finite(ZVVec2f v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

TEST_F(WidgetEngine, ScrollBarThumbFollowsMaxAndValue) {
    ZVScrollBar bar;
    bar.setPosition({10, 20});
    bar.setSize({20, 200});
    bar.setMax(4);
    EXPECT_FLOAT_EQ(bar.getThumb()->getSize().y, 50);
    EXPECT_FLOAT_EQ(bar.getThumb()->getSize().x, 20);
    bar.setValue(2);
    EXPECT_FLOAT_EQ(bar.getThumb()->getPosition().y, 20 + 75);
    // Beyond max the thumb stops at the end; below 0 it stays at the start.
    bar.setValue(9);
    EXPECT_FLOAT_EQ(bar.getThumb()->getPosition().y, 20 + 150);
    bar.setValue(-3);
    EXPECT_FLOAT_EQ(bar.getThumb()->getPosition().y, 20);
    bar.setMax(0.5f);
    EXPECT_FLOAT_EQ(bar.getMax(), 1);

    // Drags scale the pointer's travel by max / length, without limit.
    bar.setMax(4);
    bar.setValue(0);
    bar.press(15, 30, 0);
    bar.move(15, 80);
    EXPECT_FLOAT_EQ(bar.getValue(), 1);
    bar.move(15, 580);
    EXPECT_FLOAT_EQ(bar.getValue(), 11);
    EXPECT_FLOAT_EQ(bar.getThumb()->getPosition().y, 20 + 150);
    bar.release(0, 0, 0);
    bar.move(15, 0);
    EXPECT_FLOAT_EQ(bar.getValue(), 11);
    EXPECT_FALSE(bar.ZVNode::isPress());  // the node's pressed flag is not the drag
}

TEST_F(WidgetEngine, ZeroLengthBarsAndSlidersAndNaNLeaveStateFinite) {
    ZVScrollBar bar;  // no size: no scale for the pointer
    bar.press(0, 0, 0);
    bar.move(10, 10);
    bar.setValue(NAN);
    bar.setMax(NAN);
    EXPECT_EQ(bar.getValue(), 0);
    EXPECT_EQ(bar.getMax(), 100);
    EXPECT_TRUE(finite(bar.getThumb()->getPosition()));
    EXPECT_TRUE(finite(bar.getThumb()->getSize()));

    ZVSlide slide;
    slide.press(0, 0, 0);
    slide.move(50, 0);
    slide.setValue(NAN);
    EXPECT_EQ(slide.getValue(), 0);
    EXPECT_TRUE(finite(slide.getThumb()->getPosition()));

    ZVScrollView view;
    view.setSize({100, 100});
    view.setContentSize(100, 500);
    view.scrollY(NAN);
    view.setScrollOffsetY(NAN);
    EXPECT_EQ(view.getOffsetY(), 0);
    view.setVBarWidth(NAN);
    view.setHBarHeight(-4);
    EXPECT_TRUE(finite(view.getVScrollBar()->getSize()));

    ZVProgressBar progress;
    progress.setValue(30);
    progress.setValue(NAN);
    EXPECT_EQ(progress.getValue(), 30);
}

TEST_F(WidgetEngine, SlideDragMovesByTravelAndReportsOncePerChange) {
    ZVSlide slide;
    slide.setPosition({100, 50});
    slide.setSize({200, 20});
    slide.setMax(10);
    int calls = 0;
    float reported = -1;
    slide.valueChange([&](float v) {
        ++calls;
        reported = v;
    });
    slide.update(0.016f);
    EXPECT_EQ(calls, 0);
    slide.press(110, 60, 0);
    slide.move(146, 60);
    EXPECT_FLOAT_EQ(slide.getValue(), 1.8f);
    EXPECT_FLOAT_EQ(slide.getThumb()->getPosition().x, 100 + 32.4f);
    slide.update(0.016f);
    slide.update(0.016f);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(reported, 1.8f);
    slide.move(1000, 60);
    EXPECT_FLOAT_EQ(slide.getValue(), 10);
    slide.move(-1000, 60);
    EXPECT_FLOAT_EQ(slide.getValue(), 0);
    slide.release(0, 0, 0);
    slide.update(0.016f);
    EXPECT_EQ(calls, 2);
    EXPECT_FLOAT_EQ(reported, 0);
    slide.setValue(-5);
    EXPECT_EQ(slide.getValue(), 0);
    slide.setValue(500);
    EXPECT_EQ(slide.getValue(), 10);
}

TEST_F(WidgetEngine, ScrollViewKeepsOffsetsInsideItsContent) {
    ZVScrollView view;
    view.setSize({300, 200});
    view.setContentSize(300, 800);
    EXPECT_TRUE(view.isVBarVisible());
    EXPECT_FALSE(view.isHBarVisible());
    EXPECT_FLOAT_EQ(view.getVScrollBar()->getMax(), 4);
    view.setScrollOffsetY(100);
    view.setScrollOffsetY(100);
    EXPECT_FLOAT_EQ(view.getOffsetY(), 200);
    EXPECT_FLOAT_EQ(view.childOffset().y, -200);
    view.scrollY(-5000);
    EXPECT_FLOAT_EQ(view.getOffsetY(), 600);
    EXPECT_FLOAT_EQ(view.getVScrollBar()->getValue(), 4);
    view.scrollY(5000);
    EXPECT_FLOAT_EQ(view.getOffsetY(), 0);

    // Content that fits shows no bars and never scrolls.
    ZVScrollView fits;
    fits.setSize({300, 200});
    fits.setContentSize(100, 100);
    EXPECT_FALSE(fits.isVBarVisible());
    EXPECT_FALSE(fits.isHBarVisible());
    fits.setScrollOffsetX(50);
    EXPECT_EQ(fits.getOffsetX(), 0);

    // A child is placed and hit through the offsets.
    ZVNode child;
    child.setPosition(10, 300);
    child.setSize(50, 50);
    view.addNode(&child);
    view.setScrollOffsetY(250);
    EXPECT_TRUE(view.isContainPostion(35, 75));
    EXPECT_TRUE(child.isContainPostion(35, 75));
}

// A member sprite takes its place from its owner, so neither it nor anything under it may hold the owner or the
// owner's parents: the origins and the drawing would loop for ever.
TEST_F(WidgetEngine, MembersCannotHoldTheirOwners) {
    ZVNode panel;
    ZVScrollView view;
    ASSERT_TRUE(panel.addNode(&view));
    view.setSize({100, 100});
    view.setContentSize(100, 400);
    ZVScrollBar* bar = view.getVScrollBar();
    ZVNode child;
    ASSERT_TRUE(bar->addNode(&child));
    EXPECT_FALSE(bar->addNode(&view));
    EXPECT_FALSE(bar->getThumb()->addNode(&panel));
    EXPECT_FALSE(child.addNode(&view));
    panel.setPosition(10, 20);
    EXPECT_FLOAT_EQ(bar->getThumb()->parentOrigin().y, 20);
    EXPECT_FLOAT_EQ(child.parentOrigin().x, 10 + 80);
}

TEST_F(WidgetEngine, ReleaseLetsGoOfEveryDraggingBar) {
    ZVScrollView view;
    view.setSize({200, 200});
    view.setContentSize(400, 400);
    ASSERT_TRUE(view.isHBarVisible() && view.isVBarVisible());
    // Drag the horizontal thumb, then release over the vertical bar.
    view.press(10, 190, 0);
    ASSERT_TRUE(view.getHScrollBar()->isPress());
    view.move(60, 190);
    view.release(190, 50, 0);
    EXPECT_FALSE(view.getHScrollBar()->isPress());
    EXPECT_FALSE(view.getVScrollBar()->isPress());
    float offset = view.getOffsetX();
    view.move(150, 190);
    view.update(0.016f);
    EXPECT_EQ(view.getOffsetX(), offset);
}

TEST_F(WidgetEngine, ProgressFillIsTheValuesShareOfTheBackground) {
    ZVProgressBar bar;
    bar.setPosition({0, 0});
    bar.setSize({200, 20});
    const struct { float value, width; } cases[] = {{25, 50}, {100, 200}, {150, 200}, {-10, 0}};
    for (const auto& c : cases) {
        bar.setValue(c.value);
        bar.draw();
        EXPECT_FLOAT_EQ(bar.getSize().x, c.width) << c.value;
        EXPECT_FLOAT_EQ(bar.getBackground()->getSize().x, 200);
    }
}

TEST_F(WidgetEngine, ShortPressIsAClickWithThePressPosition) {
    ZVSprite sprite;
    std::string got;
    sprite.click([&](int b, float x, float y, int tag) {
        got += std::to_string(b) + "," + std::to_string(static_cast<int>(x)) + "," +
               std::to_string(static_cast<int>(y)) + "," + std::to_string(tag) + ";";
    });
    sprite.longClick([&](int, float, float, int) { got += "long;"; });
    sprite.press(5, 6, 0);
    sprite.release(300, 300, 0);  // anywhere
    sprite.update(0.016f);
    sprite.update(0.016f);
    sprite.press(7, 8, 1);
    sprite.release(0, 0, 1);
    sprite.update(0.016f);
    sprite.press(1, 1, 2);  // the middle button makes no click
    sprite.release(1, 1, 2);
    sprite.update(0.016f);
    EXPECT_EQ(got, "0,5,6,-1;1,7,8,-1;");
}

TEST_F(WidgetEngine, EditTextKeepsEveryTypedCodePoint) {
    ZVEdit edit;
    EXPECT_EQ(edit.getText(), "");
    for (unsigned int c : {0x61u, 0x4E2Du, 0x1F600u}) edit.inputChar(c);
    EXPECT_EQ(edit.getText(), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    edit.inputKey(259, 0, 2, 0);  // a repeat deletes too
    EXPECT_EQ(edit.getText(), "a\xE4\xB8\xAD");
    edit.inputKey(259, 0, 0, 0);  // a release does not
    edit.inputKey(65, 0, 1, 0);
    EXPECT_EQ(edit.getText(), "a\xE4\xB8\xAD");
    for (int i = 0; i < 3; ++i) edit.inputKey(259, 0, 1, 0);
    EXPECT_EQ(edit.getText(), "");
    // Without a window a press takes no focus.
    edit.press(0, 0, 0);
    EXPECT_FALSE(edit.hasFocus());
}

TEST_F(WidgetEngine, LabelTextBecomesCodePoints) {
    ZVLabel label;
    label.setText("a\xE4\xB8\xAD");
    EXPECT_FALSE(label.isMultiLine());
    label.setText("one\ntwo");
    EXPECT_TRUE(label.isMultiLine());
    EXPECT_EQ(label.getText(), "one\ntwo");
}
