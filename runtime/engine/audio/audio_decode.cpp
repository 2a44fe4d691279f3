#include "runtime/engine/audio/audio_decode.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Decoded audio larger than this is refused rather than exhausting memory.
constexpr size_t kMaxDecodedBytes = size_t(1) << 30;

}  // namespace

bool decodeWav(const std::string& path, DecodedAudio& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open";
        return false;
    }
    file.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    unsigned char header[12];
    file.seekg(0);
    if (size < 12 || !file.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    uint64_t dataOffset = 0, dataLength = 0;
    bool haveData = false;
    uint64_t pos = 12;
    while (pos + 8 <= size && !(haveFormat && haveData)) {
        unsigned char chunk[8];
        file.seekg(static_cast<std::streamoff>(pos));
        if (!file.read(reinterpret_cast<char*>(chunk), 8)) break;
        const uint64_t declared = le32(chunk + 4);
        const uint64_t available = std::min<uint64_t>(declared, size - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (available < 16) {
                error = "format chunk too short";
                return false;
            }
            unsigned char fmt[40] = {};
            const size_t n = static_cast<size_t>(std::min<uint64_t>(available, sizeof fmt));
            if (!file.read(reinterpret_cast<char*>(fmt), static_cast<std::streamsize>(n))) break;
            uint16_t tag = le16(fmt);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
            if (tag == 0xFFFE && n >= 26) tag = le16(fmt + 24);
            if (tag != 1) {
                error = "not PCM";
                return false;
            }
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            bits = le16(fmt + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            dataOffset = pos + 8;
            dataLength = available;
            haveData = true;
        }
        pos += 8 + declared + (declared & 1);
    }
    if (!haveFormat || !haveData) {
        error = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || rate > 1000000) {
        error = "unsupported format (channels " + std::to_string(channels) + ", bits " + std::to_string(bits) + ")";
        return false;
    }
    const uint64_t frame = static_cast<uint64_t>(channels) * (bits / 8);
    dataLength -= dataLength % frame;
    if (dataLength > kMaxDecodedBytes) {
        error = "data too large";
        return false;
    }
    out.data.resize(static_cast<size_t>(dataLength));
    file.clear();
    file.seekg(static_cast<std::streamoff>(dataOffset));
    if (dataLength && !file.read(out.data.data(), static_cast<std::streamsize>(dataLength))) {
        error = "short read";
        return false;
    }
    out.channels = channels;
    out.bitsPerSample = bits;
    out.sampleRate = static_cast<int>(rate);
    return true;
}

bool decodeMp3(const std::string& path, DecodedAudio& out, std::string& error) {
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) {
        error = "decoder unavailable";
        return false;
    }
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &err), [](mpg123_handle* h) {
        mpg123_close(h);
        mpg123_delete(h);
    });
    if (!handle) {
        error = "decoder unavailable";
        return false;
    }
    mpg123_handle* mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(mh, path.c_str()) != MPG123_OK || mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK ||
        rate <= 0 || (channels != 1 && channels != 2)) {
        error = "not a decodable MP3 file";
        return false;
    }
    // Fix the output to 16-bit signed at the stream's own rate and channel count.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    std::vector<char> data;
    unsigned char chunk[16384];
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, chunk, sizeof chunk, &done);
        if (done) {
            if (data.size() + done > kMaxDecodedBytes) {
                error = "data too large";
                return false;
            }
            data.insert(data.end(), chunk, chunk + done);
        }
        if (rc == MPG123_DONE) break;
        if (rc == MPG123_NEW_FORMAT) {
            if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2) {
                error = "format change";
                return false;
            }
            continue;
        }
        if (rc != MPG123_OK) {
            if (data.empty()) {
                error = "decode error";
                return false;
            }
            break;  // keep what decoded before a damaged tail
        }
    }
    data.resize(data.size() - data.size() % (2 * static_cast<size_t>(channels)));
    out.data = std::move(data);
    out.channels = channels;
    out.bitsPerSample = 16;
    out.sampleRate = static_cast<int>(rate);
    return true;
}
