#include "tests/runtime/engine/scene/window_pixels.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace scenetest {

namespace {

int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    unsigned long value = (pixel >> shift) & mask;
    return static_cast<int>(value * 255 / mask);
}

}  // namespace

WindowPixels WindowPixels::grab(const std::string& display, unsigned long window) {
    WindowPixels out;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return out;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable) {
        XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            out.width_ = attributes.width;
            out.height_ = attributes.height;
            out.pixels_.resize(static_cast<size_t>(out.width_) * static_cast<size_t>(out.height_));
            for (int y = 0; y < out.height_; ++y) {
                for (int x = 0; x < out.width_; ++x) {
                    unsigned long p = XGetPixel(image, x, y);
                    uint32_t r = static_cast<uint32_t>(channel(p, image->red_mask));
                    uint32_t g = static_cast<uint32_t>(channel(p, image->green_mask));
                    uint32_t b = static_cast<uint32_t>(channel(p, image->blue_mask));
                    out.pixels_[static_cast<size_t>(y) * static_cast<size_t>(out.width_) + static_cast<size_t>(x)] =
                        (r << 16) | (g << 8) | b;
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return out;
}

Rgb WindowPixels::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    uint32_t p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    return {static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

bool near(const Rgb& actual, const Rgb& expected, int tolerance) {
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

std::string describe(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace scenetest
