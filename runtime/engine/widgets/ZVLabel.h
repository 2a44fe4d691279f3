#pragma once
#include <memory>
#include <string>

#include "runtime/engine/graphics/ZVTextRenderer.h"
#include "runtime/engine/scene/ZVSprite.h"

// A sprite that draws a line or block of left-aligned text, clipped to its own
// rectangle. A text with a line feed is laid out as several lines.
class ZVLabel : public ZVSprite {
public:
    ZVLabel();

    // UTF-8 text.
    void setText(const std::string& text);
    std::string getText() const { return text; }
    // The file is relative to the data folder.
    void setFont(const std::string& file, float size);
    void setTextColor(const ZVColor& c);
    void setPosition(float x, float y) { setPositionVec({x, y}); }
    bool isMultiLine() const { return multiLine; }
    ZVTextRenderer* getTextRenderer() const { return textRenderer.get(); }

    void draw() override;

private:
    std::string text;
    std::unique_ptr<ZVTextRenderer> textRenderer;
    bool multiLine = false;
};
