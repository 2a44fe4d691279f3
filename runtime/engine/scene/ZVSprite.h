#pragma once
#include <cstdint>
#include <functional>

#include "runtime/engine/scene/ZVNode.h"

class ZVTexture;

// (button: 0 left, 1 right; press x, y; tag)
using ClickCallback = std::function<void(int button, float x, float y, int tag)>;

// A node that shows a texture and turns left and right presses into click and
// long-click callbacks: a press held at most 600 ms is a click, a longer one a
// long click, reported at the first update after the release.
class ZVSprite : public ZVNode {
public:
    static constexpr int64_t kLongClickMs = 600;

    ZVSprite() = default;

    void setTexture(ZVTexture* t) { texture = t; }
    ZVTexture* getTexture() const { return texture; }
    void click(ClickCallback callback) { clickCallback = std::move(callback); }
    void longClick(ClickCallback callback) { longClickCallback = std::move(callback); }

    void update(float dt) override;
    void draw() override;
    void press(float x, float y, int button) override;
    void release(float x, float y, int button) override;

protected:
    struct PressRecord {
        int64_t pressTime = 0;
        int state = 0;  // 0 idle, 1 down, 2 released and waiting for the next update
        float x = 0;
        float y = 0;
    };

    // The texture's GL name when it has an image, else -1.
    int textureId() const;
    // The quad (with the texture when there is one) without children.
    void drawSprite();
    void reportPress(PressRecord& record, int button, int64_t now);

    ZVTexture* texture = nullptr;
    ClickCallback clickCallback;
    ClickCallback longClickCallback;
    PressRecord leftPress;
    PressRecord rightPress;
    int clickTag = -1;
    int longClickTag = -1;
};
