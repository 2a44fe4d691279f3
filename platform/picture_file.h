#pragma once
// Picture files as both programs read them: the game's textures and the editor's check and preview go through this
// one reader, so a file is taken or refused alike. stb_image decodes, behind checks for the inputs it gets wrong
// (a Huffman table of more than 256 codes in a JPEG; PNM and PSD, read here), and its reads see the true end of the
// file.
#include <cstdlib>
#include <memory>
#include <string>

namespace picturefile {

struct FreePixels {
    void operator()(unsigned char* pixels) const { std::free(pixels); }
};
// A block of malloc'd pixels.
using PixelBlock = std::unique_ptr<unsigned char, FreePixels>;

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;  // as stored in the file
    PixelBlock rgba;   // width * height * 4 bytes, top row first; null when only the header was read
};

// Why the open file fd holds no picture (a short reason in English), or empty. Only the header is read; a picture
// without pixels (a side of 0) is refused. The file is read by offset from its start; the descriptor is not moved.
std::string readHeader(int fd, Picture& picture);

// As readHeader, then the whole picture is decoded into picture.rgba.
std::string decode(int fd, Picture& picture);

// Opens path (a regular file only) and decodes it. notThere tells a file that could not be opened.
std::string decodeFile(const std::string& path, Picture& picture, bool* notThere = nullptr);

}  // namespace picturefile
