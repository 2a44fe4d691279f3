#pragma once
#include <string>
#include <vector>

#include "platform/picture_file.h"

// RGBA bytes of an image, row by row; empty when there is no image.
struct ZVPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// An image file as an RGBA texture, shared by path through the texture cache
// of ZVGlobals. Textures live until the process ends.
//
// A texture made before any GL context exists (a script may build one before
// game.init) keeps its pixels and makes its GL texture at the first getId()
// with a context current.
class ZVTexture {
public:
    // path: UTF-8; either separator. Prints "Failed to load texture: " and the
    // path when the file can't be read, with the reason when the file is there
    // but no picture; the texture then has id -1. So has a picture wider or
    // higher than GL's largest texture, with a line that says so.
    explicit ZVTexture(const std::string& path);
    ZVTexture(const ZVTexture&) = delete;
    ZVTexture& operator=(const ZVTexture&) = delete;

    // The GL texture name, -1 when there is no image (or no GL context yet).
    int getId();
    // Level 0 as RGBA bytes; empty when there is no image or no GL context.
    ZVPixels readPixels();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getChannels() const { return channels; }

private:
    void upload();

    int channels = 0;
    int width = 0;
    int height = 0;
    int id = -1;
    ZVTexture* source = this;         // the cached texture whose GL texture this one shares
    picturefile::PixelBlock pending;  // RGBA pixels waiting for a GL context
    std::string file;                 // as opened, for the report of a picture GL cannot hold
};
