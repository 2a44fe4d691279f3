#pragma once
#include <functional>
#include <memory>

#include "runtime/engine/scene/ZVSprite.h"

using ValueChangeCallback = std::function<void(float value)>;

// A horizontal slider: a track (the node itself) with a square thumb of the
// smaller side. Dragging moves the value by the pointer's travel scaled to
// max; the value-change callback runs at the next update after a change.
class ZVSlide : public ZVSprite {
public:
    ZVSlide();

    void setPosition(ZVVec2f p);
    void setSize(ZVVec2f s);
    // At least 1; the value is not touched.
    void setMax(float m);
    // Limited to 0..max; NaN is ignored.
    void setValue(float v);
    float getMax() const { return max; }
    float getValue() const { return value; }
    void setBarColor(const ZVColor& c) { thumb->setColor(c); }
    void setBarTexture(ZVTexture* t) { thumb->setTexture(t); }
    void valueChange(ValueChangeCallback callback) { valueChangeCallback = std::move(callback); }
    ZVSprite* getThumb() const { return thumb.get(); }
    bool isDragging() const { return dragging; }

    void update(float dt) override;
    void draw() override;
    void press(float x, float y, int button) override;
    void release(float x, float y, int button) override;
    void move(float x, float y) override;

private:
    void placeThumb();

    std::unique_ptr<ZVSprite> thumb;
    float max = 100;
    float value = 0;
    float lastReported = 0;
    bool dragging = false;
    float lastX = 0;
    float lastY = 0;
    ValueChangeCallback valueChangeCallback;
};
