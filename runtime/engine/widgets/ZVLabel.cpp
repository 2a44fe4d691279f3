#include "runtime/engine/widgets/ZVLabel.h"

#include "platform/narrow_text.h"
#include "platform/text_encoding.h"

ZVLabel::ZVLabel() : textRenderer(new ZVTextRenderer()) {
    textRenderer->setOwner([this] { return "Label \"" + name + "\""; });
}

void ZVLabel::setText(const std::string& utf8) {
    multiLine = utf8.find('\n') != std::string::npos;
    text = utf8;
    // Through the narrow code page to wide characters, one code point each.
    std::wstring wide = platform::narrowToWide(utf8ToAnsi(utf8));
    std::vector<int> codePoints;
    codePoints.reserve(wide.size());
    for (wchar_t c : wide) codePoints.push_back(static_cast<int>(c));
    textRenderer->setText(codePoints);
}

void ZVLabel::setFont(const std::string& file, float size) {
    textRenderer->setFont(file, size);
}

void ZVLabel::setTextColor(const ZVColor& c) {
    textRenderer->setColor(c.r, c.g, c.b, c.a);
}

void ZVLabel::draw() {
    if (hidden) return;
    drawSprite();
    ZVVec2f origin = parentOrigin();
    float left = origin.x + position.x, top = origin.y + position.y;
    {
        // The text is clipped to the label's own rectangle, within its parents' boxes.
        ZVClipScope clip(left, top, size.x, size.y);
        float textTop = multiLine ? top + 5 : top + (size.y - textRenderer->getFontSize()) * 0.5f;
        textRenderer->setPosition(left, textTop);
        textRenderer->render(multiLine);
    }
}
