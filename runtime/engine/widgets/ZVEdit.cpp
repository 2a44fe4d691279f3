#include "runtime/engine/widgets/ZVEdit.h"

#include <cstdio>

#include "platform/narrow_text.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/core/numeric.h"
#include "runtime/engine/core/trace.h"
#include "runtime/engine/window/ZVWindow.h"
#include "runtime/engine/window/ime.h"

ZVEdit::ZVEdit() : textRenderer(new ZVTextRenderer()), caret(new ZVNode()) {
    caret->setColor({0, 0, 0, 1});
    textRenderer->setOwner([this] { return "Edit \"" + name + "\""; });
}

void ZVEdit::setFont(const std::string& file, float fontSize) {
    textRenderer->setFont(file, fontSize);
    caret->setSize(1, fontSize);
}

std::string ZVEdit::getText() const {
    return platform::wideToUtf8(std::wstring(codePoints.begin(), codePoints.end()));
}

bool ZVEdit::hasFocus() const {
    return ZVGlobals::instance()->getFocusedEdit() == this;
}

void ZVEdit::inputChar(unsigned int codePoint) {
    if (traceEnabled()) {
        std::string utf8 = platform::wideToUtf8(std::wstring(1, static_cast<wchar_t>(codePoint)));
        std::printf("codepoint=%s\n", utf8.c_str());
    }
    codePoints.push_back(static_cast<int>(codePoint));
    textRenderer->setText(codePoints);
}

void ZVEdit::inputKey(int key, int, int action, int) {
    if (key != 259 || (action != 1 && action != 2)) return;
    if (traceEnabled()) std::puts("Backspace pressed");
    if (codePoints.empty()) return;
    codePoints.pop_back();
    textRenderer->setText(codePoints);
}

void ZVEdit::press(float, float, int) {
    ZVGlobals* globals = ZVGlobals::instance();
    if (globals->window) globals->setFocusedEdit(this);
}

void ZVEdit::update(float dt) {
    ZVNode::update(dt);
    ZVGlobals* globals = ZVGlobals::instance();
    if (globals->window)
        ime::placeComposition(globals->window->getGlfwWindow(), saturatingInt(position.x), saturatingInt(position.y));
    if (!hasFocus()) {
        blinkTime = 0;
        return;
    }
    blinkTime += dt;
    // Right after the text as last drawn.
    std::pair<float, float> at = textRenderer->getPosition();
    caret->setPosition(at.first + textRenderer->getTextSize().first, at.second);
    if (blinkTime > kBlinkSeconds) {
        blinkTime = 0;
        caret->setHide(!caret->isHide());
    }
}

void ZVEdit::draw() {
    if (hidden) return;
    ZVSprite::draw();
    ZVVec2f origin = parentOrigin();
    float left = origin.x + position.x, top = origin.y + position.y;
    // The text and caret are clipped to the edit's own rectangle, within its parents' boxes.
    ZVClipScope clip(left, top, size.x, size.y);
    textRenderer->setPosition(left + static_cast<float>(padding), top + (size.y - textRenderer->getFontSize()) * 0.5f);
    textRenderer->render(false);
    if (hasFocus()) caret->draw();
}
