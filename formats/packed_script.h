#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Layout of the packed script file "jsdata": a 240-byte little-endian header, then
// the payload (the script text compressed with LZO1X, every byte XORed with the
// scramble byte). The exporter and the runtime's reader share these definitions.
struct PackedScriptHeader {
    static constexpr size_t kSize = 240;

    static constexpr size_t kMagicOffset = 0;
    static constexpr size_t kMagicSize = 4;
    static constexpr unsigned char kMagic[kMagicSize] = {0x2D, 0xEA, 0x0D, 0x0A};

    static constexpr size_t kTotalLengthOffset = 180;         // u32: header plus payload, the file's size
    static constexpr size_t kUncompressedLengthOffset = 184;  // u32: never 0
    static constexpr size_t kPayloadLengthOffset = 188;       // u32: stored payload bytes
    static constexpr size_t kPayloadOffsetOffset = 192;       // u32: where the payload starts
    static constexpr size_t kDigestOffset = 200;              // first 16 lowercase hex digits of MD5(payload as stored)
    static constexpr size_t kDigestSize = 16;

    static constexpr uint32_t kPayloadOffset = 240;  // as the exporter writes it

    static constexpr size_t kBannerOffset = 4;
    static constexpr size_t kBannerSize = 176;  // NUL-terminated text, the rest zero

    // The file's size is read as a signed 32-bit value; nothing larger is written or read.
    static constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

    // Stands in for an uncompressed length whose low byte is 0.
    static constexpr unsigned char kFallbackScrambleByte = 0x5A;

    static constexpr unsigned char scrambleByte(uint32_t uncompressedLength) {
        const auto low = static_cast<unsigned char>(uncompressedLength & 0xFF);
        return low != 0 ? low : kFallbackScrambleByte;
    }
};

// What a packed script file holds: the script text, and the line table the exporter may have stored behind it
// (formats/packed_line_table.h; empty when there is none).
struct PackedScript {
    std::string text;
    std::string lineTable;
};

// Reads the packed script file at `path` (a narrow path); both parts are empty
// when the file is missing, empty, foreign or damaged. Never prints and never throws.
PackedScript readPackedScriptFile(const std::string& path);

// The same on the file's bytes held in memory.
PackedScript unpackScriptImage(const unsigned char* data, size_t size);

// The script text alone.
std::string readPackedScript(const std::string& path);
std::string unpackScript(const unsigned char* data, size_t size);

// Two lowercase hexadecimal digits per byte, high nibble first.
std::string md5Hex(const unsigned char* bytes, size_t n);

// The 32 lowercase hexadecimal digits of the MD5 digest of the bytes; empty if
// the digest cannot be computed.
std::string md5Digits(const unsigned char* bytes, size_t n);
