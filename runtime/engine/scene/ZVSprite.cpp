#include "runtime/engine/scene/ZVSprite.h"

#include <cstdio>

#include "platform/clock.h"
#include "runtime/engine/core/trace.h"
#include "runtime/engine/graphics/ZVTexture.h"

int ZVSprite::textureId() const {
    return texture ? texture->getId() : -1;
}

void ZVSprite::drawSprite() {
    drawQuad(textureId());
}

void ZVSprite::draw() {
    if (hidden) return;
    drawSprite();
    drawChildren();
}

void ZVSprite::press(float x, float y, int button) {
    ZVNode::press(x, y, button);
    if (button == 0) leftPress = {platform::monotonicMillis(), 1, x, y};
    if (button == 1) rightPress = {platform::monotonicMillis(), 1, x, y};
}

void ZVSprite::release(float x, float y, int button) {
    ZVNode::release(x, y, button);
    if (button == 0 && leftPress.state == 1) {
        leftPress.state = 2;
        if (traceEnabled()) std::printf("onRelease\t%s\t%d\n", name.c_str(), clickTag);
    } else if (button == 1 && rightPress.state == 1) {
        rightPress.state = 2;
    }
}

void ZVSprite::reportPress(PressRecord& record, int button, int64_t now) {
    if (record.state != 2) return;
    record.state = 0;
    // Copies: a callback may replace itself while it runs.
    if (now - record.pressTime <= kLongClickMs) {
        if (ClickCallback callback = clickCallback) callback(button, record.x, record.y, clickTag);
    } else {
        if (ClickCallback callback = longClickCallback) callback(button, record.x, record.y, longClickTag);
    }
}

void ZVSprite::update(float dt) {
    ZVNode::update(dt);
    int64_t now = platform::monotonicMillis();
    reportPress(leftPress, 0, now);
    reportPress(rightPress, 1, now);
}
