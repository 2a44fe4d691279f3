#include "runtime/engine/core/ZVGlobals.h"

#include <algorithm>

#include "platform/paths.h"
#include "runtime/engine/core/numeric.h"

ZVGlobals* ZVGlobals::instance() {
    // Lives until the process ends.
    static ZVGlobals* globals = new ZVGlobals();
    return globals;
}

ZVGlobals::ZVGlobals() : dataPath(platform::dataFolder()) {}

ZVTexture* ZVGlobals::getTexture(const std::string& path) const {
    auto it = textureCache.find(path);
    return it == textureCache.end() ? nullptr : it->second;
}

void ZVGlobals::setTexture(const std::string& path, ZVTexture* texture) {
    textureCache[path] = texture;
}

void ZVGlobals::clipRectPixels(float x, float y, float width, float height, int out[4]) const {
    float sx = windowWidth / designWidth;
    float sy = windowHeight / designHeight;
    out[0] = saturatingInt(sx * x);
    out[1] = saturatingInt((designHeight - y - height) * sy);
    out[2] = saturatingInt(sx * width);
    out[3] = saturatingInt(sy * height);
}

void ZVGlobals::designProjection(float out[16]) const {
    const float matrix[16] = {2.0f / designWidth, 0, 0, 0, 0, -2.0f / designHeight, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    std::copy(matrix, matrix + 16, out);
}
