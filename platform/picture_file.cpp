#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// PNM and PSD are read here: stb_image's PNM reader overflows on 16-bit samples and on long numbers, its PSD reader
// converts floats out of a byte's range.
#define STBI_NO_PNM
// Every block stb_image takes starts as zeros: a progressive JPEG whose scans leave coefficients unset (one cut short)
// would otherwise be decoded from whatever the memory held, differently each time.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_STATIC
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace picturefile {

namespace {

// The largest side stb_image takes; PNM is held to the same.
constexpr long kMaxSide = 1 << 24;

// The file read by offset through a buffer of its own. The end is where a read finds no more bytes, so a decoder that
// skipped past it sees it.
class FileBytes {
public:
    explicit FileBytes(int fd) : fd(fd), buffer(new unsigned char[kBufferBytes]) {}

    int read(unsigned char* out, int n) {
        int done = 0;
        while (done < n && available()) {
            const long long inBuffer = bufferStart + held - pos;
            const int part = static_cast<int>(std::min<long long>(n - done, inBuffer));
            std::memcpy(out + done, buffer.get() + (pos - bufferStart), static_cast<size_t>(part));
            pos += part;
            done += part;
        }
        return done;
    }
    int get8() {
        if (!available()) return -1;
        return buffer[static_cast<size_t>(pos++ - bufferStart)];
    }
    int get16() {
        const int high = get8(), low = get8();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    // Moves to the next byte of this value; false at the end.
    bool findByte(unsigned char value) {
        while (available()) {
            const unsigned char* from = buffer.get() + (pos - bufferStart);
            const size_t left = static_cast<size_t>(bufferStart + held - pos);
            if (const void* found = std::memchr(from, value, left)) {
                pos += static_cast<const unsigned char*>(found) - from;
                return true;
            }
            pos += static_cast<long long>(left);
        }
        return false;
    }
    long long get32() {
        const int high = get16(), low = get16();
        return high < 0 || low < 0 ? -1 : static_cast<long long>(high) << 16 | low;
    }
    void skip(long long n) { pos = std::max<long long>(0, pos + n); }
    long long position() const { return pos; }
    bool atEnd() { return !available(); }
    void seek(long long at) { pos = at; }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;

    // True when the byte at pos is in the buffer, reading it in if needed.
    bool available() {
        if (pos >= bufferStart && pos < bufferStart + held) return true;
        if (end >= 0 && pos >= end) return false;
        ssize_t got;
        do got = ::pread(fd, buffer.get(), kBufferBytes, static_cast<off_t>(pos));
        while (got < 0 && errno == EINTR);
        bufferStart = pos;
        held = got > 0 ? got : 0;
        if (got <= 0) end = pos;  // a read error counts as the end
        return got > 0;
    }

    int fd;
    std::unique_ptr<unsigned char[]> buffer;
    long long pos = 0;
    long long bufferStart = 0;
    long long held = 0;  // bytes in the buffer
    long long end = -1;  // where a read found nothing, once known
};

// stb_image takes some small reads whole without looking at the count (an HDR pixel cut short): what is not there
// reads as 0, as its single bytes past the end do, never as what its buffer held. Larger reads (a PNG's image data,
// which may claim gigabytes) are checked by the decoder and left as they are.
constexpr int kFilledRead = 4096;

int readCallback(void* user, char* data, int size) {
    const int got = static_cast<FileBytes*>(user)->read(reinterpret_cast<unsigned char*>(data), size);
    if (got < size && size <= kFilledRead) std::memset(data + got, 0, static_cast<size_t>(size - got));
    return got;
}
void skipCallback(void* user, int n) {
    static_cast<FileBytes*>(user)->skip(n);
}
int eofCallback(void* user) {
    return static_cast<FileBytes*>(user)->atEnd() ? 1 : 0;
}
const stbi_io_callbacks kCallbacks = {readCallback, skipCallback, eofCallback};

// --- PNM (P5 grey, P6 colour; 8 or 16 bits a sample) ---

struct PnmHeader {
    long width = 0, height = 0, maxValue = 0;
    int channels = 0;
};

// A decimal number after white space and comments; -1 when there is none or it is beyond limit.
long pnmNumber(FileBytes& in, long limit) {
    int c = in.get8();
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = in.get8();
        if (c != '#') break;
        while (c >= 0 && c != '\n' && c != '\r') c = in.get8();
    }
    if (c < '0' || c > '9') return -1;
    long value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > limit) return -1;
        c = in.get8();
    }
    // The one white space byte that ends the number has been read (the last number's ends the header).
    if (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return -1;
    return value;
}

std::string readPnmHeader(FileBytes& in, PnmHeader& header) {
    in.seek(1);
    header.channels = in.get8() == '6' ? 3 : 1;
    header.width = pnmNumber(in, kMaxSide);
    header.height = header.width < 0 ? -1 : pnmNumber(in, kMaxSide);
    header.maxValue = header.height < 0 ? -1 : pnmNumber(in, 65535);
    if (header.width < 0 || header.height < 0 || header.maxValue < 0) return "bad PNM header";
    if (header.maxValue == 0) return "PNM maximum value 0";
    return std::string();
}

std::string decodePnm(FileBytes& in, const PnmHeader& header, Picture& picture) {
    const size_t pixels = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    if (pixels > (size_t{1} << 31) / 4) return "too large";
    const int sampleBytes = header.maxValue > 255 ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(header.width) * header.channels * sampleBytes;
    PixelBlock out(static_cast<unsigned char*>(std::malloc(pixels * 4)));
    if (!out) return "outofmem";
    std::vector<unsigned char> row(rowBytes);
    const long maxValue = header.maxValue;
    unsigned char* to = out.get();
    for (long y = 0; y < header.height; ++y) {
        if (in.read(row.data(), static_cast<int>(rowBytes)) != static_cast<int>(rowBytes))
            return "PNM file ends before its pixels";
        const unsigned char* from = row.data();
        for (long x = 0; x < header.width; ++x) {
            unsigned char sample[3] = {0, 0, 0};
            for (int c = 0; c < header.channels; ++c) {
                long value = sampleBytes == 2 ? (from[0] << 8 | from[1]) : from[0];
                from += sampleBytes;
                value = std::min(value, maxValue);
                sample[c] = static_cast<unsigned char>((value * 255 + maxValue / 2) / maxValue);
            }
            to[0] = sample[0];
            to[1] = header.channels == 3 ? sample[1] : sample[0];
            to[2] = header.channels == 3 ? sample[2] : sample[0];
            to[3] = 255;
            to += 4;
        }
    }
    picture.rgba = std::move(out);
    return std::string();
}

// --- PSD (the merged RGB image, 8 or 16 bits a channel) ---

// As stb_image reads it, the bytes past the end are 0: a file cut short is taken with its missing pixels black.
int psdByte(FileBytes& in) {
    return std::max(0, in.get8());
}

// A channel's run-length coded bytes (PackBits) into every fourth byte from p; false when a run overflows it.
bool psdRuns(FileBytes& in, unsigned char* p, size_t pixels) {
    for (size_t count = 0; count < pixels;) {
        int length = psdByte(in);
        if (length == 128) continue;  // no operation
        const bool literal = length < 128;
        length = literal ? length + 1 : 257 - length;
        if (static_cast<size_t>(length) > pixels - count) return false;
        count += static_cast<size_t>(length);
        const int repeated = literal ? 0 : psdByte(in);
        for (; length > 0; --length, p += 4) *p = static_cast<unsigned char>(literal ? psdByte(in) : repeated);
    }
    return true;
}

// Read as stb_image reads it, but for the white matte it takes away from pixels that are partly transparent: there
// stb_image converts colours that lie below the matte to bytes out of their range. They are taken as 0.
std::string decodePsd(FileBytes& in, Picture& picture) {
    in.seek(4);
    if (in.get16() != 1) return "wrong version";
    in.skip(6);
    const int channels = in.get16();
    const long long height = in.get32(), width = in.get32();
    const int depth = in.get16(), mode = in.get16();
    if (channels < 0 || channels > 16) return "wrong channel count";
    if (depth != 8 && depth != 16) return "unsupported bit depth";
    if (mode != 3) return "wrong color format";
    if (width != picture.width || height != picture.height) return "the picture's size changed while it was read";
    if (width > kMaxSide || height > kMaxSide) return "too large";
    // The colour mode data, the image resources and the layers: each a length and its bytes.
    for (int section = 0; section < 3; ++section) in.skip(std::max(0LL, in.get32()));
    const int compression = std::max(0, in.get16());
    if (compression > 1) return "bad compression";
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > static_cast<size_t>(INT32_MAX) / 4) return "too large";
    PixelBlock out(static_cast<unsigned char*>(std::malloc(pixels * 4)));
    if (!out) return "outofmem";
    if (compression) in.skip(height * channels * 2);  // each row's byte count
    for (int channel = 0; channel < 4; ++channel) {
        unsigned char* p = out.get() + channel;
        if (channel >= channels) {
            for (size_t i = 0; i < pixels; ++i, p += 4) *p = channel == 3 ? 255 : 0;
        } else if (compression) {
            if (!psdRuns(in, p, pixels)) return "corrupt";
        } else {
            for (size_t i = 0; i < pixels; ++i, p += 4) {
                const int value = psdByte(in);
                if (depth == 16) psdByte(in);  // the high byte is kept
                *p = static_cast<unsigned char>(value);
            }
        }
    }
    if (channels >= 4) {
        unsigned char* pixel = out.get();
        for (size_t i = 0; i < pixels; ++i, pixel += 4) {
            if (pixel[3] == 0 || pixel[3] == 255) continue;
            const float ra = 1.0f / (pixel[3] / 255.0f);
            const float matte = 255.0f * (1 - ra);
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<unsigned char>(std::clamp(pixel[c] * ra + matte, 0.0f, 255.0f));
        }
    }
    picture.rgba = std::move(out);
    return std::string();
}

// --- JPEG: the markers as stb_image's decoder meets them ---

// Why stb_image cannot be given this JPEG safely, or empty. Walks every marker the decoder may act on (between
// segments, and those that end entropy-coded data) and checks each Huffman table as stb_image reads it: a table of
// more than 256 codes overruns its arrays. Where stb_image itself would stop with an error, so does the walk.
std::string jpegTablesProblem(FileBytes& in) {
    in.seek(0);
    bool defined[2][4] = {};     // [DC, AC][table]: tables the decoder has built
    int frame = -1;              // the first frame header's marker
    while (in.findByte(0xFF)) {  // past entropy-coded data, or bytes the decoder skips
        in.skip(1);
        int marker = in.get8();
        while (marker == 0xFF) marker = in.get8();
        if (marker < 0) break;
        // Byte stuffing, restart markers and the stand-alone markers carry no segment.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9) break;  // the end of the image: the decoder reads no further
        const int length = in.get16();
        if (length < 2) break;
        if (marker >= 0xC0 && marker <= 0xC2 && frame < 0) frame = marker;
        if (marker == 0xDA) {
            // A scan decodes with the tables it names, built or not (then from whatever memory held): each must be
            // there. A progressive scan uses its DC tables for its first DC pass and its AC tables otherwise.
            const int components = in.get8();
            if (components < 1 || components > 4 || length != 6 + 2 * components) break;
            int selectors[4] = {};
            for (int i = 0; i < components; ++i) {
                in.get8();
                selectors[i] = in.get8();
            }
            const int start = in.get8();
            in.get8();
            const int approximation = in.get8();
            const bool progressive = frame == 0xC2;
            for (int i = 0; i < components; ++i) {
                const int dc = selectors[i] >> 4, ac = selectors[i] & 15;
                if (dc > 3 || ac > 3) break;  // the decoder refuses the scan
                const bool usesDc = !progressive || (start == 0 && (approximation >> 4) == 0);
                const bool usesAc = !progressive || start != 0;
                if ((usesDc && !defined[0][dc]) || (usesAc && !defined[1][ac]))
                    return "a scan uses a Huffman table that is not defined";
            }
            continue;
        }
        if (marker != 0xC4) {
            in.skip(length - 2);
            continue;
        }
        long left = length - 2;
        while (left > 0) {
            const int table = in.get8();
            if (table < 0 || (table >> 4) > 1 || (table & 15) > 3) return std::string();
            int codes = 0;
            for (int i = 0; i < 16; ++i) codes += std::max(0, in.get8());
            if (codes > 256) return "Huffman table of " + std::to_string(codes) + " codes (at most 256)";
            defined[table >> 4][table & 15] = true;
            in.skip(codes);
            left -= 17 + codes;
        }
        if (left != 0) break;  // the decoder refuses this table
    }
    return std::string();
}

// --- BMP ---

// Why stb_image cannot be given this BMP safely, or empty: its reader keeps a paletted picture's colours on the stack
// and looks each pixel's index up unchecked, so an index past the colours the file gives reads whatever the stack held
// (different for each caller). Reads the header and the indices as that reader does; past the end they read as 0.
std::string bmpPaletteProblem(FileBytes& in) {
    const auto byte = [&in] { return std::max(0, in.get8()); };
    const auto le16 = [&] {
        const int low = byte();
        return low | byte() << 8;
    };
    const auto le32 = [&] {
        const uint32_t low = static_cast<uint32_t>(le16());
        return static_cast<int32_t>(low | static_cast<uint32_t>(le16()) << 16);
    };
    in.seek(10);
    const long long offset = le32(), headerSize = le32();
    long long width, height;
    if (headerSize == 12) {
        width = le16();
        height = le16();
    } else {
        width = static_cast<uint32_t>(le32());
        height = std::llabs(le32());
    }
    le16();  // planes
    const int bits = le16();
    if (bits != 1 && bits != 4 && bits != 8) return {};
    // The number of colours as stb_image counts them, from where the pixels start.
    const long long colours = headerSize == 12 ? (offset - 14 - 24) / 3 : (offset - 14 - headerSize) >> 2;
    if (colours == 0 || colours > 256 || colours >= (1 << bits)) return {};  // refused, or every index is there
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) return {};
    const auto beyond = [colours](int index) {
        return "BMP pixel of colour " + std::to_string(index) + " beyond its palette of " +
               std::to_string(std::max(0LL, colours)) + " colours";
    };
    if (colours < 0) return beyond(0);
    const long long rowBytes = bits == 1 ? (width + 7) >> 3 : bits == 4 ? (width + 1) >> 1 : width;
    in.seek(offset);
    // At the end every index left reads as 0, which is there.
    for (long long y = 0; y < height && !in.atEnd(); ++y) {
        for (long long x = 0; x < width; x += 8 / bits) {
            const int value = byte();
            for (long long at = x; at < width && at < x + 8 / bits; ++at) {
                const int shift = 8 - bits - static_cast<int>(at - x) * bits;
                const int index = value >> shift & ((1 << bits) - 1);
                if (index >= colours) return beyond(index);
            }
        }
        in.skip((-rowBytes) & 3);
    }
    return {};
}

// --- PNG ---

// A palette shorter than 256 colours, as stb_image is shown it: its reader keeps the palette on the stack and looks
// each pixel's index up unchecked, so an index past the colours the file gives would read whatever the stack held.
// The decoder is shown the palette filled up with black to 256 colours (the chunk's length says so; it checks no CRC).
struct PngPalette {
    long long lengthAt = -1;  // where the first palette chunk's length is; -1: nothing to fill
    long long end = 0;        // where its colours end
    long long extra = 0;      // bytes of black added there
};

class PaddedPalette {
public:
    PaddedPalette(FileBytes& in, const PngPalette& palette) : in(in), palette(palette) {}

    int read(unsigned char* out, int n) {
        int done = 0;
        while (done < n) {
            int part;
            if (pos < palette.end) {
                in.seek(pos);
                part = in.read(out + done, static_cast<int>(std::min<long long>(n - done, palette.end - pos)));
                // The chunk's length, as the filled palette has it.
                for (int i = 0; i < part; ++i) {
                    const long long at = pos + i - palette.lengthAt;
                    if (at >= 0 && at < 4) out[done + i] = at == 2 ? 0x03 : 0;  // 768
                }
            } else if (pos < palette.end + palette.extra) {
                part = static_cast<int>(std::min<long long>(n - done, palette.end + palette.extra - pos));
                std::memset(out + done, 0, static_cast<size_t>(part));
            } else {
                in.seek(pos - palette.extra);
                part = in.read(out + done, n - done);
            }
            if (part <= 0) break;
            pos += part;
            done += part;
        }
        return done;
    }
    void skip(long long n) { pos = std::max<long long>(0, pos + n); }
    bool atEnd() {
        if (pos < palette.end + palette.extra) return false;
        in.seek(pos - palette.extra);
        return in.atEnd();
    }

private:
    FileBytes& in;
    const PngPalette& palette;
    long long pos = 0;
};

int paddedRead(void* user, char* data, int size) {
    const int got = static_cast<PaddedPalette*>(user)->read(reinterpret_cast<unsigned char*>(data), size);
    if (got < size && size <= kFilledRead) std::memset(data + got, 0, static_cast<size_t>(size - got));
    return got;
}
void paddedSkip(void* user, int n) {
    static_cast<PaddedPalette*>(user)->skip(n);
}
int paddedEof(void* user) {
    return static_cast<PaddedPalette*>(user)->atEnd() ? 1 : 0;
}
const stbi_io_callbacks kPaddedCallbacks = {paddedRead, paddedSkip, paddedEof};

// Why stb_image should not be given this PNG, or empty: it makes room for each image data chunk as its length says
// before reading it, so a few bytes claiming a chunk of a gigabyte take a gigabyte. Each such chunk must lie within
// the file.
std::string pngChunksProblem(FileBytes& in, PngPalette* palette) {
    constexpr long long kImageData = 0x49444154, kImageEnd = 0x49454E44;    // "IDAT", "IEND"
    constexpr long long kPalette = 0x504C5445, kTransparency = 0x74524E53;  // "PLTE", "tRNS"
    bool imageData = false;
    in.seek(25);
    const bool paletted = in.get8() == 3;
    long long colours = 0;  // of the last palette chunk
    in.seek(8);
    for (;;) {
        const long long length = in.get32(), type = in.get32();
        if (length < 0 || type < 0 || type == kImageEnd) return {};  // the decoder reads no further
        // Over 2^31 - 1 the decoder's skip goes wrong and it reads on from somewhere else than the next chunk.
        if (length > 0x7FFFFFFF) return "PNG chunk length over 2 GB";
        const long long data = in.position();
        if (paletted && type == kPalette && length <= 768 && length % 3 == 0) {
            colours = length / 3;
            in.seek(data + length - 1);
            if (palette->lengthAt < 0 && length > 0 && length < 768 && !in.atEnd())
                *palette = PngPalette{data - 8, data + length, 768 - length};
        }
        // With the palette filled up the decoder would take more transparency values than it has colours.
        if (paletted && type == kTransparency && colours > 0 && length > colours) return "bad tRNS len";
        if (type == kImageData) {
            // An empty first chunk has the decoder copy nothing into no buffer at all.
            if (length == 0 && !imageData) return "empty PNG image data chunk";
            imageData = true;
            in.seek(data + length - 1);
            if (length > 0 && in.atEnd()) return "PNG image data runs past the end of the file";
        }
        in.seek(data + length + 4);  // and the chunk's CRC
    }
}

// --- Radiance HDR ---

// Why stb_image's HDR reader cannot be given this file, or empty: it loops for ever on a run of length 0 in
// run-length coded scanlines (as where a file is cut short and every byte reads as 0). Reads the header and the
// scanlines as that reader does, up to where it would stop with an error or read plain pixels.
std::string hdrRunsProblem(FileBytes& in) {
    in.seek(0);
    const auto byte = [&in] { return std::max(0, in.get8()); };  // the decoder's byte after the end is 0
    const auto token = [&] {
        std::string text;
        int c = byte();
        while (!in.atEnd() && c != '\n') {
            text += static_cast<char>(c);
            if (text.size() == 1023) {
                while (!in.atEnd() && byte() != '\n') {
                }
                break;
            }
            c = byte();
        }
        return text;
    };
    // Compared as the decoder compares them: as C strings.
    std::string line = token();
    if (std::strcmp(line.c_str(), "#?RADIANCE") != 0 && std::strcmp(line.c_str(), "#?RGBE") != 0) return {};
    bool runLength = false;
    for (line = token(); line.c_str()[0] != 0; line = token())
        if (std::strcmp(line.c_str(), "FORMAT=32-bit_rle_rgbe") == 0) runLength = true;
    if (!runLength) return {};
    line = token();
    char* at = const_cast<char*>(line.c_str());
    if (std::strncmp(at, "-Y ", 3) != 0) return {};
    const long height = std::strtol(at + 3, &at, 10);
    while (*at == ' ') ++at;
    if (std::strncmp(at, "+X ", 3) != 0) return {};
    const long width = std::strtol(at + 3, nullptr, 10);
    if (height > kMaxSide || width < 8 || width >= 32768) return {};  // refused, or plain pixels
    for (long y = 0; y < height; ++y) {
        const int first = byte(), second = byte(), high = byte();
        if (first != 2 || second != 2 || (high & 0x80)) return {};  // plain pixels from here on
        if ((high << 8 | byte()) != width) return {};
        for (int channel = 0; channel < 4; ++channel)
            for (long x = 0; x < width;) {
                int count = byte();
                if (count > 128) {
                    byte();
                    count -= 128;
                } else if (count == 0) {
                    return "bad RLE data in HDR (a run of length 0)";
                } else {
                    in.skip(count);
                }
                if (count > width - x) return {};
                x += count;
            }
    }
    return {};
}

// stb_image's reason, as printable text (some name the bytes of a chunk's type), never empty.
std::string failureReason(const char* otherwise) {
    const char* reason = stbi_failure_reason();
    std::string text = reason ? reason : otherwise;
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    // A chunk type that starts with a zero byte leaves stb_image's reason empty.
    return text.empty() ? otherwise : text;
}

// The header as stb_image's loader takes the file: the first format whose signature matches reads it, so that a
// refusal gives that format's reason, as a decode would.
bool stbHeader(FileBytes& in, Picture& picture) {
    using Test = int (*)(stbi__context*);
    using Info = int (*)(stbi__context*, int*, int*, int*);
    const struct {
        Test test;
        Info info;
    } formats[] = {
        {stbi__png_test, stbi__png_info}, {stbi__bmp_test, stbi__bmp_info}, {stbi__gif_test, stbi__gif_info},
        {stbi__psd_test, stbi__psd_info}, {stbi__pic_test, stbi__pic_info}, {stbi__jpeg_test, stbi__jpeg_info},
        {stbi__hdr_test, stbi__hdr_info}, {stbi__tga_test, stbi__tga_info},
    };
    stbi__context context;
    for (const auto& format : formats) {
        in.seek(0);
        stbi__start_callbacks(&context, const_cast<stbi_io_callbacks*>(&kCallbacks), &in);
        if (!format.test(&context)) continue;
        in.seek(0);
        stbi__start_callbacks(&context, const_cast<stbi_io_callbacks*>(&kCallbacks), &in);
        return format.info(&context, &picture.width, &picture.height, &picture.channels) != 0;
    }
    return stbi__err("unknown image type", "Image not of any known type, or corrupt") != 0;
}

std::string header(FileBytes& in, Picture& picture, PnmHeader* pnm, PngPalette* palette) {
    picture = Picture();
    const int first = in.get8(), second = in.get8();
    if (first < 0) return "the file is empty";
    std::string problem;
    if (first == 'P' && (second == '5' || second == '6')) {
        problem = readPnmHeader(in, *pnm);
        picture.width = static_cast<int>(pnm->width);
        picture.height = static_cast<int>(pnm->height);
        picture.channels = pnm->channels;
    } else {
        pnm->channels = 0;
        if (first == 0xFF) problem = jpegTablesProblem(in);
        if (first == 0x89 && second == 'P') problem = pngChunksProblem(in, palette);
        if (first == 'B' && second == 'M') problem = bmpPaletteProblem(in);
        if (problem.empty() && !stbHeader(in, picture)) problem = failureReason("unknown image type");
    }
    if (problem.empty() && (picture.width <= 0 || picture.height <= 0))
        problem =
            "the picture has no pixels (" + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ")";
    return problem;
}

}  // namespace

std::string readHeader(int fd, Picture& picture) {
    FileBytes in(fd);
    PnmHeader pnm;
    PngPalette palette;
    return header(in, picture, &pnm, &palette);
}

std::string decode(int fd, Picture& picture) {
    FileBytes in(fd);
    PnmHeader pnm;
    PngPalette palette;
    std::string problem = header(in, picture, &pnm, &palette);
    if (!problem.empty()) return problem;
    if (pnm.channels) return decodePnm(in, pnm, picture);
    in.seek(0);
    if (in.get32() == 0x38425053) return decodePsd(in, picture);  // "8BPS"
    problem = hdrRunsProblem(in);
    if (!problem.empty()) return problem;
    in.seek(0);
    int width = 0, height = 0, channels = 0;
    if (palette.lengthAt >= 0) {
        PaddedPalette padded(in, palette);
        picture.rgba.reset(stbi_load_from_callbacks(&kPaddedCallbacks, &padded, &width, &height, &channels, 4));
    } else {
        picture.rgba.reset(stbi_load_from_callbacks(&kCallbacks, &in, &width, &height, &channels, 4));
    }
    if (!picture.rgba) return failureReason("cannot decode");
    if (width != picture.width || height != picture.height) {
        // The header and the pixels must agree: the size is what the callers allocate and draw by.
        picture.rgba.reset();
        return "the picture's size changed while it was read";
    }
    return std::string();
}

std::string decodeFile(const std::string& path, Picture& picture, bool* notThere) {
    picture = Picture();
    if (notThere) *notThere = false;
    // Without blocking: a FIFO at the path must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (notThere) *notThere = true;
        return std::strerror(errno);
    }
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "not a regular file";
    else
        problem = decode(fd, picture);
    ::close(fd);
    return problem;
}

}  // namespace picturefile
