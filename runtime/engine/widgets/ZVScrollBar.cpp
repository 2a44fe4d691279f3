#include "runtime/engine/widgets/ZVScrollBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/engine/core/trace.h"

ZVScrollBar::ZVScrollBar() : thumb(new ZVSprite()) {
    thumb->setFrameOwner(this);
}

void ZVScrollBar::setOrientation(int o) {
    orientation = o;
    placeThumb();
    sizeThumb();
}

void ZVScrollBar::setPosition(ZVVec2f p) {
    setPositionVec(p);
    placeThumb();
}

void ZVScrollBar::setSize(ZVVec2f s) {
    setSizeVec(s);
    sizeThumb();
}

void ZVScrollBar::setMax(float m) {
    if (std::isnan(m)) return;
    max = std::max(m, 1.0f);
    sizeThumb();
}

void ZVScrollBar::setValue(float v) {
    if (std::isnan(v)) return;
    value = v;
    placeThumb();
}

void ZVScrollBar::sizeThumb() {
    if (orientation == 1)
        thumb->setSize(size.x, size.y / max);
    else
        thumb->setSize(size.x / max, size.y);
}

void ZVScrollBar::placeThumb() {
    ZVVec2f t = thumb->getSize();
    float share = std::min(value / max, 1.0f);
    float track = orientation == 1 ? size.y - t.y : size.x - t.x;
    float along = track * share;
    if (!(along > 0)) along = 0;  // negative (or NaN from an infinite value)
    if (orientation == 1)
        thumb->setPosition(position.x, position.y + along);
    else
        thumb->setPosition(position.x + along, position.y);
}

void ZVScrollBar::draw() {
    if (hidden) return;
    ZVSprite::draw();
    thumb->draw();
}

void ZVScrollBar::press(float x, float y, int) {
    lastX = x;
    lastY = y;
    dragging = true;
}

void ZVScrollBar::release(float, float, int) {
    dragging = false;
}

void ZVScrollBar::move(float x, float y) {
    if (traceEnabled()) std::printf("move x=%f,y=%f\n", x, y);
    if (!dragging) return;
    if (traceEnabled()) std::printf("move isPress\n");
    float length = orientation == 1 ? size.y : size.x;
    // A bar of no length has no scale for the pointer's travel.
    if (length != 0 && std::isfinite(length)) {
        float dx = (x - lastX) * max / size.x;
        float dy = (y - lastY) * max / size.y;
        if (traceEnabled()) std::printf("ox=%f,oy=%f\n", dx, dy);
        float step = orientation == 1 ? dy : dx;
        if (std::isfinite(step)) value += step;
        placeThumb();
    }
    lastX = x;
    lastY = y;
}
