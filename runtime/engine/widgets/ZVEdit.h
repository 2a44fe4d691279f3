#pragma once
#include <memory>
#include <string>
#include <vector>

#include "runtime/engine/graphics/ZVTextRenderer.h"
#include "runtime/engine/scene/ZVSprite.h"

// A one-line text entry: shows the characters typed while it has the keyboard
// focus (taken by pressing it) with a blinking caret; Backspace deletes the
// last character. The text is clipped to the edit's own rectangle.
class ZVEdit : public ZVSprite {
public:
    static constexpr float kBlinkSeconds = 0.6f;

    ZVEdit();

    // The file is relative to the data folder; the caret becomes 1 wide and size high.
    void setFont(const std::string& file, float size);
    void setPadding(int p) { padding = p; }
    int getPadding() const { return padding; }
    // The typed code points as UTF-8.
    std::string getText() const;
    const std::vector<int>& getCodePoints() const { return codePoints; }
    void inputChar(unsigned int codePoint);
    // Backspace (259) presses (1) and repeats (2) delete the last character.
    void inputKey(int key, int scancode, int action, int mods);
    bool hasFocus() const;
    ZVNode* getCaret() const { return caret.get(); }
    ZVTextRenderer* getTextRenderer() const { return textRenderer.get(); }

    void update(float dt) override;
    void draw() override;
    void press(float x, float y, int button) override;

private:
    std::vector<int> codePoints;
    std::unique_ptr<ZVTextRenderer> textRenderer;
    std::unique_ptr<ZVNode> caret;
    float blinkTime = 0;
    int padding = 0;
};
