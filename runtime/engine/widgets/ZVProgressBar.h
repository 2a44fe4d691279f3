#pragma once
#include <memory>

#include "runtime/engine/scene/ZVSprite.h"

// A fill over a full-size background sprite. The node itself is the fill: at
// each draw its width becomes the background's width times value / max
// (limited above to 1, not below), showing the left share of its texture.
class ZVProgressBar : public ZVSprite {
public:
    ZVProgressBar();

    void setPosition(ZVVec2f p);
    void setSize(ZVVec2f s);
    void setBarColor(const ZVColor& c) { background->setColor(c); }
    void setBarTexture(ZVTexture* t) { background->setTexture(t); }
    // At least 1.
    void setMax(float m);
    // Not limited; NaN is ignored.
    void setValue(float v);
    float getMax() const { return max; }
    float getValue() const { return value; }
    ZVSprite* getBackground() const { return background.get(); }

    // No click handling.
    void update(float dt) override { ZVNode::update(dt); }
    void draw() override;

private:
    float max = 100;
    float value = 0;
    std::unique_ptr<ZVSprite> background;
};
