/*
 * A process-wide holder of the data path, a texture cache keyed by path and the window and design
 * sizes, which it uses to turn design-space rectangles into GL scissor boxes.
 */
#include "ZVGlobals.h"

#include <epoxy/gl.h>

#include "platform/paths.h"

ZVGlobals* ZVGlobals::instance() {
    // Lives until the process ends.
    static ZVGlobals* globals = new ZVGlobals();
    return globals;
}

ZVGlobals::ZVGlobals() : dataPath(platform::dataFolder()) {}

ZVTexture* ZVGlobals::getTexture(const std::string& path) const {
    auto it = textureCache.find(path);
    // Returns nullptr when the path was never set; setTexture replaces any earlier entry for the
    // same path.
    return it == textureCache.end() ? nullptr : it->second;
}

void ZVGlobals::setTexture(const std::string& path, ZVTexture* texture) {
    textureCache[path] = texture;
}

namespace {

// Float to int, truncating toward zero; NaN gives 0 and out-of-range values saturate.
int toPixel(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

}  // namespace

void ZVGlobals::clipRectPixels(float x, float y, float width, float height, int out[4]) const {
    float sx = windowWidth / designWidth;
    float sy = windowHeight / designHeight;
    out[0] = toPixel(sx * x);
    // GL counts y from the bottom: design height 720, window height 1440, y 100 and height 50 give
    // (720-100-50)*2 = 1140.
    out[1] = toPixel((designHeight - y - height) * sy);
    out[2] = toPixel(sx * width);
    out[3] = toPixel(sy * height);
}

void ZVGlobals::setClipRect(float x, float y, float width, float height) const {
    int box[4];
    clipRectPixels(x, y, width, height, box);
    glScissor(box[0], box[1], box[2], box[3]);
}
