#pragma once
#include <memory>

#include "runtime/engine/scene/ZVSprite.h"

// A track (the node itself) with a thumb whose length is the track's length /
// max and whose place follows value / max. Dragging anywhere on the bar moves
// value by the pointer's travel scaled to max.
class ZVScrollBar : public ZVSprite {
public:
    ZVScrollBar();

    // 1 vertical, 0 horizontal.
    void setOrientation(int o);
    int getOrientation() const { return orientation; }
    void setPosition(ZVVec2f p);
    void setSize(ZVVec2f s);
    // At least 1.
    void setMax(float m);
    // Not limited; NaN is ignored.
    void setValue(float v);
    float getMax() const { return max; }
    float getValue() const { return value; }
    // Whether the bar is being dragged.
    bool isPress() const { return dragging; }
    void setBarColor(const ZVColor& c) { thumb->setColor(c); }
    void setBarTexture(ZVTexture* t) { thumb->setTexture(t); }
    ZVSprite* getThumb() const { return thumb.get(); }

    void update(float dt) override { ZVNode::update(dt); }
    void draw() override;
    void press(float x, float y, int button) override;
    void release(float x, float y, int button) override;
    void move(float x, float y) override;

private:
    void sizeThumb();
    void placeThumb();

    int orientation = 1;
    std::unique_ptr<ZVSprite> thumb;
    float max = 100;
    float value = 0;
    bool dragging = false;
    float lastX = 0;
    float lastY = 0;
};
