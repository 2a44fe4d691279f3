#include "runtime/engine/scene/ZVNode.h"

#include <algorithm>
#include <cmath>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"
#include "runtime/engine/graphics/shader_sources.h"

ZVNode::ZVNode() {
    initGL();
}

ZVNode::~ZVNode() = default;

// The quad is drawn through the shared batch; there is nothing per node to build.
void ZVNode::initGL() {}

void ZVNode::update(float dt) {
    updateCallback(dt);
    // By index, re-reading the length: callbacks may add or remove children.
    for (size_t i = 0; i < children.size(); ++i) children[i]->update(dt);
}

void ZVNode::draw() {
    if (hidden) return;
    drawQuad();
    drawChildren();
}

ZVVec2f ZVNode::parentOrigin() {
    if (!parent) return frameOwner ? frameOwner->parentOrigin() : ZVVec2f{};
    ZVVec2f offset = parent->childOffset();
    ZVVec2f above = parent->parentOrigin();
    return {parent->position.x + offset.x + above.x, parent->position.y + offset.y + above.y};
}

void ZVNode::press(float, float, int) {
    pressed = true;
}

void ZVNode::release(float, float, int) {
    pressed = false;
}

void ZVNode::move(float, float) {}

bool ZVNode::reaches(const ZVNode* target, std::vector<const ZVNode*>& seen) const {
    if (this == target) return true;
    if (std::find(seen.begin(), seen.end(), this) != seen.end()) return false;
    seen.push_back(this);
    for (const ZVNode* child : children)
        if (child->reaches(target, seen)) return true;
    return false;
}

bool ZVNode::liesUnder(const ZVNode* target) const {
    for (const ZVNode* n = this; n; n = n->parent) {
        if (n == target) return true;
        // A member sprite's owner draws it, and a member without a parent takes its place from its owner.
        if (n->frameOwner && n->frameOwner->liesUnder(target)) return true;
    }
    return false;
}

ZVNode* ZVNode::frameParent() const {
    const ZVNode* n = this;
    while (!n->parent && n->frameOwner) n = n->frameOwner;
    return n->parent;
}

bool ZVNode::addNode(ZVNode* child) {
    if (!child) return false;
    // The parent chain must stay acyclic (origins and clip rectangles climb it, through member sprites' owners too)
    // and so must the child lists (update and draw descend them).
    if (liesUnder(child)) return false;
    std::vector<const ZVNode*> seen;
    if (child->reaches(this, seen)) return false;
    child->parent = this;
    children.push_back(child);
    return true;
}

void ZVNode::removeNode(ZVNode* child) {
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

void ZVNode::setSize(float w, float h) {
    size = {w, h};
}

void ZVNode::setRotate(float degrees) {
    rotation = degrees;
}

void ZVNode::modelTransform(float out[6]) {
    ZVVec2f origin = parentOrigin();
    float w = size.x, h = size.y;
    float angle = rotation * 0.017453292f;
    // cos(0) and sin(0) are exactly 1 and 0: unrotated nodes skip the calls.
    float c = 1, s = 0;
    if (angle != 0) {
        c = std::cos(angle);
        s = std::sin(angle);
    }
    // translate(origin + position + half) * rotate * translate(-half) * scale(w, h)
    float cx = origin.x + position.x + w / 2, cy = origin.y + position.y + h / 2;
    out[0] = c * w;
    out[1] = s * w;
    out[2] = -s * h;
    out[3] = c * h;
    out[4] = cx - c * w / 2 + s * h / 2;
    out[5] = cy - s * w / 2 - c * h / 2;
}

void ZVNode::drawVertices(const float* unitXyuv, int count, int texture, const ZVColor& c) {
    float m[6];
    modelTransform(m);
    float stackBuffer[6 * 4];
    std::vector<float> heapBuffer;
    float* out = stackBuffer;
    if (count > 6) {
        heapBuffer.resize(static_cast<size_t>(count) * 4);
        out = heapBuffer.data();
    }
    for (int i = 0; i < count; ++i) {
        float x = unitXyuv[i * 4], y = unitXyuv[i * 4 + 1];
        out[i * 4] = m[0] * x + m[2] * y + m[4];
        out[i * 4 + 1] = m[1] * x + m[3] * y + m[5];
        out[i * 4 + 2] = unitXyuv[i * 4 + 2];
        out[i * 4 + 3] = unitXyuv[i * 4 + 3];
    }
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    ZVQuadBatch::instance()->add(out, count, texture, rgba);
}

void ZVNode::drawQuad(int texture) {
    drawVertices(unitQuadVertices, 6, texture, colour);
}

void ZVNode::drawChildren() {
    if (children.empty()) return;
    ZVVec2f origin = parentOrigin();
    ZVClipScope clip(origin.x + position.x, origin.y + position.y, size.x, size.y);
    for (size_t i = 0; i < children.size(); ++i) children[i]->draw();
}

namespace {

// Clips the span at `start` of length `length` to the outer span on one axis; false when nothing is left.
bool clipSpan(float& start, float& length, float outerStart, float outerLength) {
    if (start + length > outerStart + outerLength) {
        length = outerStart + outerLength - start;
    } else if (start < outerStart) {
        length = start + length - outerStart;
        start = outerStart;
    } else if (start > outerStart + outerLength) {
        return false;
    }
    return true;
}

}  // namespace

ZVRect ZVNode::clipRect() {
    ZVRect outer;
    if (ZVNode* above = frameParent()) {
        outer = above->clipRect();
    } else {
        ZVGlobals* globals = ZVGlobals::instance();
        outer = {0, 0, globals->designWidth, globals->designHeight};
    }
    ZVVec2f origin = parentOrigin();
    ZVRect r{origin.x + position.x, origin.y + position.y, size.x, size.y};
    if (!clipSpan(r.x, r.w, outer.x, outer.w) || !clipSpan(r.y, r.h, outer.y, outer.h)) return {};
    return r;
}

bool ZVNode::isContainPostion(float x, float y) {
    ZVRect r = clipRect();
    return r.x <= x && x <= r.x + r.w && r.y <= y && y <= r.y + r.h;
}

ZVClipScope::ZVClipScope(float x, float y, float width, float height) {
    ZVQuadBatch* batch = ZVQuadBatch::instance();
    outerEnabled = batch->scissor(outer);
    int box[4];
    ZVGlobals::instance()->clipRectPixels(x, y, width, height, box);
    if (outerEnabled) {
        // Window pixels, y up: intersect with the outer box.
        int left = std::max(box[0], outer[0]), bottom = std::max(box[1], outer[1]);
        int right = std::min(box[0] + box[2], outer[0] + outer[2]);
        int top = std::min(box[1] + box[3], outer[1] + outer[3]);
        box[0] = left, box[1] = bottom, box[2] = right - left, box[3] = top - bottom;
    }
    batch->setScissor(true, box[0], box[1], box[2], box[3]);
}

ZVClipScope::~ZVClipScope() {
    ZVQuadBatch::instance()->setScissor(outerEnabled, outer[0], outer[1], outer[2], outer[3]);
}
