/*
 * A one-line text field holding its text as code points: typing appends one, backspace drops the
 * last, and each change hands the renderer a copy. A press makes it the focused edit, and only
 * then does update blink the caret and place it after the text measured by the previous draw. draw
 * paints the sprite, clips to the field and draws the text padded and vertically centred.
 */
#include "ZVEdit.h"

#include <cstdio>

#include "ZVGlobals.h"
#include "ZVQuadBatch.h"
#include "ZVWindow.h"
#include "ime.h"

namespace {

// One code point as UTF-8; values beyond U+10FFFF and surrogates become U+FFFD.
void appendUtf8(std::string& out, unsigned int c) {
    // Example: U+00E9 takes the two-byte branch, giving 0xC3 then 0xA9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

ZVEdit::ZVEdit() : textRenderer(new ZVTextRenderer()), caret(new ZVNode()) {
    caret->setColor({0, 0, 0, 1});
}

void ZVEdit::setFont(const std::string& file, float fontSize) {
    textRenderer->setFont(file, fontSize);
    caret->setSize(1, fontSize);
}

std::string ZVEdit::getText() const {
    std::string out;
    // Code points are stored as int, so a negative value casts to above 0x10FFFF and comes out as
    // U+FFFD.
    for (int c : codePoints) appendUtf8(out, static_cast<unsigned int>(c));
    return out;
}

bool ZVEdit::hasFocus() const {
    return ZVGlobals::instance()->getFocusedEdit() == this;
}

void ZVEdit::inputChar(unsigned int codePoint) {
    std::string utf8;
    appendUtf8(utf8, codePoint);
    std::printf("codepoint=%s\n", utf8.c_str());
    codePoints.push_back(static_cast<int>(codePoint));
    textRenderer->setText(codePoints);
}

void ZVEdit::inputKey(int key, int, int action, int) {
    // Acts only on key 259 with action 1 or 2, GLFW's press and repeat; a release does nothing.
    if (key != 259 || (action != 1 && action != 2)) return;
    std::puts("Backspace pressed");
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
    // The IME composition window follows the node's own position every frame, whether or not the
    // field has focus.
    if (globals->window)
        ime::placeComposition(globals->window->getGlfwWindow(), static_cast<int>(position.x),
                              static_cast<int>(position.y));
    if (!hasFocus()) {
        blinkTime = 0;
        return;
    }
    blinkTime += dt;
    // Right after the text as last drawn.
    std::pair<float, float> at = textRenderer->getPosition();
    caret->setPosition(at.first + textRenderer->getTextSize().first, at.second);
    // The caret flips between shown and hidden once per kBlinkSeconds of focus.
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
    ZVGlobals::instance()->setClipRect(left, top, size.x, size.y);
    // Example: a field 40 high with font size 20 puts the top of the text 10 below the top of the
    // field.
    textRenderer->setPosition(left + static_cast<float>(padding), top + (size.y - textRenderer->getFontSize()) * 0.5f);
    textRenderer->render(false);
    if (hasFocus()) caret->draw();
    ZVQuadBatch::instance()->setScissor(false);
}
