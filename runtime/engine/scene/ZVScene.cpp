#include "runtime/engine/scene/ZVScene.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"
#include "runtime/engine/graphics/ZVTexture.h"

ZVScene::ZVScene() = default;
ZVScene::~ZVScene() = default;

void ZVScene::removeNode(ZVNode* node) {
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
}

void ZVScene::update(float dt) {
    updateCallback(dt);
    // Nodes appended by a callback during the walk are updated in the same pass.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->update(dt);
}

void ZVScene::draw() {
    // The background covers the design area, which the projection maps onto the whole window.
    ZVGlobals* globals = ZVGlobals::instance();
    float w = globals->designWidth, h = globals->designHeight;
    const float quad[24] = {0, 0, 0, 0, w, h, 1, 1, 0, h, 0, 1, 0, 0, 0, 0, w, 0, 1, 0, w, h, 1, 1};
    int texture = background ? background->getId() : -1;
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    ZVQuadBatch* batch = ZVQuadBatch::instance();
    batch->setScissor(false);
    if (texture == -1 && colour.a == 1) {
        // An opaque plain colour over everything: a clear gives the same pixels
        // without shading every sample of the window.
        // The clear colour goes back to GL's default, which the game's frame clears with; it is not read back, as
        // a read waits for the GPU (in the browser, for its GPU process, however busy).
        batch->flush();
        glClearColor(colour.r, colour.g, colour.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    } else {
        batch->add(quad, 6, texture, rgba);
    }
    // Top-level nodes get no scissor box of their own.
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->draw();
    batch->flush();
}

void ZVScene::press(float x, float y) {
    pressed = true;
    pressCallback(x, y);
}

void ZVScene::release(float x, float y) {
    pressed = false;
    releaseCallback(x, y);
}

void ZVScene::move(float x, float y) {
    if (!pressed) return;
    moveCallback(x, y);
}
