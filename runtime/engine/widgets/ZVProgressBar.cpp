#include "runtime/engine/widgets/ZVProgressBar.h"

#include <algorithm>
#include <cmath>

ZVProgressBar::ZVProgressBar() : background(new ZVSprite()) {
    background->setFrameOwner(this);
}

void ZVProgressBar::setPosition(ZVVec2f p) {
    background->setPositionVec(p);
    setPositionVec(p);
}

void ZVProgressBar::setSize(ZVVec2f s) {
    background->setSizeVec(s);
    setSizeVec(s);
}

void ZVProgressBar::setMax(float m) {
    if (std::isnan(m)) return;
    max = std::max(m, 1.0f);
}

void ZVProgressBar::setValue(float v) {
    if (!std::isnan(v)) value = v;
}

void ZVProgressBar::draw() {
    if (hidden) return;
    background->draw();
    // A negative value draws nothing rather than a fill to the left of the bar.
    float r = std::clamp(value / max, 0.0f, 1.0f);
    // The unit quad with every u scaled by r: the texture is shown, not stretched.
    const float vertices[24] = {0, 1, 0, 1, 1, 0, r, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, r, 1, 1, 0, r, 0};
    ZVVec2f full = background->getSize();
    ZVNode::setSize(full.x * r, full.y);
    drawVertices(vertices, 6, textureId(), colour);
    drawChildren();
}
