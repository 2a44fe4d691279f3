#pragma once
#include <memory>

#include "runtime/engine/widgets/ZVScrollBar.h"

// A clipped area whose children (its content) are shifted by the scroll
// offsets, with a horizontal and a vertical bar laid along its edges while the
// content exceeds the view. The offsets stay between -(content - view) and 0.
class ZVScrollView : public ZVSprite {
public:
    ZVScrollView();

    ZVScrollView* asScrollView() override { return this; }
    ZVVec2f childOffset() const override { return {offsetX, offsetY}; }

    void setContentSize(float w, float h);
    void setSize(ZVVec2f s);
    void setShowHBar(bool flag);
    void setShowVBar(bool flag);
    // Negative values are stored as 0.
    void setHBarHeight(float h);
    void setVBarWidth(float w);
    // Scroll by a distance (content moves by dx / dy).
    void scrollX(float dx);
    void scrollY(float dy);
    // Scroll further into the content by d.
    void setScrollOffsetX(float d) { scrollX(-d); }
    void setScrollOffsetY(float d) { scrollY(-d); }
    // The offsets as positive distances.
    float getOffsetX() const { return -offsetX + 0.0f; }
    float getOffsetY() const { return -offsetY + 0.0f; }
    ZVScrollBar* getHScrollBar() const { return hBar.get(); }
    ZVScrollBar* getVScrollBar() const { return vBar.get(); }
    bool isHBarVisible() const { return hBarVisible; }
    bool isVBarVisible() const { return vBarVisible; }

    void update(float dt) override;
    void draw() override;
    void press(float x, float y, int button) override;
    void release(float x, float y, int button) override;
    void move(float x, float y) override;

private:
    void layoutBars();
    static float limited(float offset, float content, float view);

    float contentWidth = 0;
    float contentHeight = 0;
    float offsetX = 0;
    float offsetY = 0;
    bool dragging = false;
    float lastX = 0;
    float lastY = 0;
    std::unique_ptr<ZVScrollBar> hBar;
    std::unique_ptr<ZVScrollBar> vBar;
    bool showHBar = true;
    bool showVBar = true;
    bool hBarVisible = false;
    bool vBarVisible = false;
    float vBarWidth = 20;
    float hBarHeight = 20;
};
