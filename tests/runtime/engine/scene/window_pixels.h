#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scenetest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A snapshot of a window's pixels as the X server shows them.
class WindowPixels {
public:
    // Reads the window's contents; empty (width 0) when it cannot.
    static WindowPixels grab(const std::string& display, unsigned long window);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0; }
    // Window pixel (x, y) from the top-left; black outside the snapshot.
    Rgb at(int x, int y) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;  // 0xRRGGBB, row by row from the top
};

// Whether every channel is within tolerance of the expected value.
bool near(const Rgb& actual, const Rgb& expected, int tolerance = 3);
std::string describe(const Rgb& c);

}  // namespace scenetest
