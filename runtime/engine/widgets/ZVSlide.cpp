#include "runtime/engine/widgets/ZVSlide.h"

#include <algorithm>
#include <cmath>

ZVSlide::ZVSlide() : thumb(new ZVSprite()) {
    thumb->setFrameOwner(this);
}

void ZVSlide::setPosition(ZVVec2f p) {
    setPositionVec(p);
    placeThumb();
}

void ZVSlide::setSize(ZVVec2f s) {
    setSizeVec(s);
    float m = std::min(s.x, s.y);
    thumb->setSize(m, m);
}

void ZVSlide::setMax(float m) {
    if (std::isnan(m)) return;
    max = std::max(m, 1.0f);
}

void ZVSlide::setValue(float v) {
    if (std::isnan(v)) return;
    value = std::clamp(v, 0.0f, max);
    placeThumb();
}

void ZVSlide::placeThumb() {
    float share = std::min(value / max, 1.0f);
    float along = (size.x - thumb->getSize().x) * share;
    if (!(along > 0)) along = 0;
    thumb->setPosition(position.x + along, position.y);
}

void ZVSlide::press(float x, float y, int) {
    lastX = x;
    lastY = y;
    dragging = true;
}

void ZVSlide::release(float, float, int) {
    dragging = false;
}

void ZVSlide::move(float x, float y) {
    if (!dragging) return;
    // A track of no width has no scale for the pointer's travel.
    if (size.x != 0 && std::isfinite(size.x)) {
        float next = value + (x - lastX) * max / size.x;
        if (!std::isnan(next)) value = std::clamp(next, 0.0f, max);
        placeThumb();
    }
    lastX = x;
    lastY = y;
}

void ZVSlide::update(float dt) {
    ZVNode::update(dt);
    if (valueChangeCallback && value != lastReported) {
        lastReported = value;
        ValueChangeCallback callback = valueChangeCallback;
        callback(value);
    }
}

void ZVSlide::draw() {
    if (hidden) return;
    ZVSprite::draw();
    thumb->draw();
}
