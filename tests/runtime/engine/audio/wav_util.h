#pragma once
// Writing test WAV files and reading OpenAL Soft's wave-file capture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiotest {

inline void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A RIFF chunk whose size field says `declared` (the body's size by default), padded to an even length.
inline std::string chunk(const std::string& id, const std::string& body, uint32_t declared) {
    std::string s = id;
    put32(s, declared);
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}
inline std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, static_cast<uint32_t>(body.size()));
}

// A PCM "fmt " chunk's body; `align` 0 gives the block align the format implies.
inline std::string fmtBody(int tag, int channels, int bits, int rate = 8000, int align = 0) {
    std::string s;
    put16(s, static_cast<uint16_t>(tag));
    put16(s, static_cast<uint16_t>(channels));
    put32(s, static_cast<uint32_t>(rate));
    put32(s, static_cast<uint32_t>(rate * channels * bits / 8));
    put16(s, static_cast<uint16_t>(align ? align : channels * bits / 8));
    put16(s, static_cast<uint16_t>(bits));
    return s;
}

inline std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

// A canonical PCM WAV of the sample bytes.
inline std::string wav(int channels, int bits, int rate, const std::string& data) {
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<uint16_t>(channels));
    put32(s, static_cast<uint32_t>(rate));
    put32(s, static_cast<uint32_t>(rate * channels * bits / 8));
    put16(s, static_cast<uint16_t>(channels * bits / 8));
    put16(s, static_cast<uint16_t>(bits));
    s += "data";
    put32(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

// 16-bit mono sine samples.
inline std::string sine16(double hz, double seconds, double amplitude, int rate = 44100) {
    std::string data;
    int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
        double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
        put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    }
    return data;
}

inline std::string toneWav(double hz, double seconds, double amplitude = 0.5) {
    return wav(1, 16, 44100, sine16(hz, seconds, amplitude));
}

// The first channel of the capture (32-bit float, interleaved), found chunk by chunk; the sizes
// of an unfinished file are not trusted.
inline std::vector<float> captureLeft(const std::string& file, int& channels, int& rate) {
    std::vector<float> out;
    channels = 0;
    rate = 0;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0) return out;
    size_t pos = 12;
    int bits = 0;
    while (pos + 8 <= file.size()) {
        std::string id = file.substr(pos, 4);
        uint32_t size = static_cast<unsigned char>(file[pos + 4]) | (static_cast<unsigned char>(file[pos + 5]) << 8) |
                        (static_cast<unsigned char>(file[pos + 6]) << 16) |
                        (static_cast<uint32_t>(static_cast<unsigned char>(file[pos + 7])) << 24);
        if (id == "fmt " && pos + 24 <= file.size()) {
            channels = static_cast<unsigned char>(file[pos + 10]);
            rate = static_cast<unsigned char>(file[pos + 12]) | (static_cast<unsigned char>(file[pos + 13]) << 8) |
                   (static_cast<unsigned char>(file[pos + 14]) << 16);
            bits = static_cast<unsigned char>(file[pos + 22]);
        }
        if (id == "data") {
            size_t start = pos + 8;
            size_t end = (size == 0 || start + size > file.size()) ? file.size() : start + size;
            if (bits != 32 || channels < 1) return out;
            size_t frame = 4 * static_cast<size_t>(channels);
            for (size_t at = start; at + frame <= end; at += frame) {
                float f;
                std::memcpy(&f, file.data() + at, 4);
                out.push_back(f);
            }
            return out;
        }
        pos += 8 + size + (size & 1);
    }
    return out;
}

// A stretch of sound: where it starts and ends (in samples), its peak and frequency.
struct Burst {
    size_t start = 0, end = 0;
    float peak = 0;
    double hz = 0;
};

// Stretches separated by at least gap samples of silence (below threshold).
inline std::vector<Burst> bursts(const std::vector<float>& s, int rate, float threshold = 0.01f, size_t gap = 4410) {
    std::vector<Burst> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::fabs(s[i]) < threshold) ++i;
        if (i >= s.size()) break;
        Burst b;
        b.start = i;
        size_t quiet = 0, last = i;
        for (; i < s.size() && quiet < gap; ++i) {
            if (std::fabs(s[i]) >= threshold) {
                quiet = 0;
                last = i;
            } else {
                ++quiet;
            }
            b.peak = std::max(b.peak, std::fabs(s[i]));
        }
        b.end = last + 1;
        // Pitch from zero crossings in the middle half, away from codec ramps and padding.
        size_t from = b.start + (b.end - b.start) / 4, to = b.end - (b.end - b.start) / 4;
        int crossings = 0;
        for (size_t k = from + 1; k < to; ++k) {
            if ((s[k - 1] < 0) != (s[k] < 0)) ++crossings;
        }
        double seconds = double(to - from) / rate;
        b.hz = seconds > 0 ? crossings / 2.0 / seconds : 0;
        out.push_back(b);
    }
    return out;
}

}  // namespace audiotest
