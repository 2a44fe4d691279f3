#include "runtime/engine/widgets/ZVScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/engine/core/trace.h"

ZVScrollView::ZVScrollView() : hBar(new ZVScrollBar()), vBar(new ZVScrollBar()) {
    hBar->setFrameOwner(this);
    vBar->setFrameOwner(this);
    hBar->setOrientation(0);
    vBar->setOrientation(1);
    hBar->setBarColor({1, 0, 0, 1});
    vBar->setBarColor({1, 0, 0, 1});
}

void ZVScrollView::setContentSize(float w, float h) {
    contentWidth = w;
    contentHeight = h;
    layoutBars();
}

void ZVScrollView::setSize(ZVVec2f s) {
    setSizeVec(s);
    layoutBars();
}

void ZVScrollView::setShowHBar(bool flag) {
    showHBar = flag;
    layoutBars();
}

void ZVScrollView::setShowVBar(bool flag) {
    showVBar = flag;
    layoutBars();
}

void ZVScrollView::setHBarHeight(float h) {
    if (std::isnan(h)) return;
    hBarHeight = std::max(h, 0.0f);
    layoutBars();
}

void ZVScrollView::setVBarWidth(float w) {
    if (std::isnan(w)) return;
    vBarWidth = std::max(w, 0.0f);
    layoutBars();
}

void ZVScrollView::layoutBars() {
    float px = position.x, py = position.y, w = size.x, h = size.y;
    vBarVisible = showVBar && h < contentHeight;
    if (vBarVisible) {
        vBar->setPosition({px + w - vBarWidth, py});
        vBar->setSize({vBarWidth, h});
        vBar->setMax(contentHeight / h);
    }
    hBarVisible = showHBar && contentWidth > w;
    if (hBarVisible) {
        hBar->setPosition({px, py + h - hBarHeight});
        hBar->setSize({w - vBarWidth, hBarHeight});
        hBar->setMax(contentWidth / w);
    }
}

float ZVScrollView::limited(float offset, float content, float view) {
    float lowest = std::min(0.0f, -(content - view));
    if (std::isnan(lowest)) lowest = 0;
    return std::clamp(offset, lowest, 0.0f);
}

void ZVScrollView::scrollX(float dx) {
    if (!std::isnan(dx)) {
        float next = offsetX + dx;
        if (!std::isnan(next)) offsetX = limited(next, contentWidth, size.x);
    }
    if (hBarVisible) {
        float extra = contentWidth - size.x;
        hBar->setValue(extra > 0 ? hBar->getMax() * (-offsetX / extra) : hBar->getMax());
    }
    if (traceEnabled()) std::printf("scrollx %f\n", dx);
}

void ZVScrollView::scrollY(float dy) {
    if (!std::isnan(dy)) {
        float next = offsetY + dy;
        if (!std::isnan(next)) offsetY = limited(next, contentHeight, size.y);
    }
    if (vBarVisible) {
        float extra = contentHeight - size.y;
        vBar->setValue(extra > 0 ? vBar->getMax() * (-offsetY / extra) : vBar->getMax());
    }
}

void ZVScrollView::press(float x, float y, int button) {
    if (vBarVisible && vBar->isContainPostion(x, y)) {
        vBar->press(x, y, button);
    } else if (hBarVisible && hBar->isContainPostion(x, y)) {
        hBar->press(x, y, button);
    } else {
        lastX = x;
        lastY = y;
        dragging = true;
    }
}

void ZVScrollView::release(float x, float y, int button) {
    dragging = false;
    // Every bar that is dragging lets go, wherever the pointer is.
    if ((vBarVisible && vBar->isContainPostion(x, y)) || vBar->isPress()) vBar->release(x, y, button);
    if ((hBarVisible && hBar->isContainPostion(x, y)) || hBar->isPress()) hBar->release(x, y, button);
}

void ZVScrollView::move(float x, float y) {
    if (vBarVisible && vBar->isPress()) vBar->move(x, y);
    if (hBarVisible && hBar->isPress()) hBar->move(x, y);
    if (!isContainPostion(x, y)) dragging = false;
    if (dragging) {
        scrollX(x - lastX);
        scrollY(y - lastY);
        lastX = x;
        lastY = y;
    }
}

void ZVScrollView::update(float dt) {
    ZVNode::update(dt);
    if (vBarVisible && vBar->isPress()) {
        float next = (contentHeight - size.y) * (-vBar->getValue() / vBar->getMax());
        if (!std::isnan(next)) offsetY = limited(next, contentHeight, size.y);
        if (traceEnabled()) std::printf("scrolly %f\n", offsetY);
    }
    if (hBarVisible && hBar->isPress()) {
        float next = (contentWidth - size.x) * (-hBar->getValue() / hBar->getMax());
        if (!std::isnan(next)) offsetX = limited(next, contentWidth, size.x);
    }
}

void ZVScrollView::draw() {
    if (hidden) return;
    ZVSprite::draw();
    if (vBarVisible) vBar->draw();
    if (hBarVisible) hBar->draw();
}
