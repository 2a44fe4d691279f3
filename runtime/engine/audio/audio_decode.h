#pragma once
// Whole-file decoding into 16-bit (or 8-bit) PCM ready for one OpenAL buffer.
#include <string>
#include <vector>

struct DecodedAudio {
    std::vector<char> data;
    int channels = 0;       // 1 or 2
    int bitsPerSample = 0;  // 8 or 16
    int sampleRate = 0;
};

// RIFF/WAVE read chunk by chunk within the file's size: PCM 8 or 16 bit, mono or stereo.
// False, with a reason, for anything else.
bool decodeWav(const std::string& path, DecodedAudio& out, std::string& error);
// MP3 through libmpg123, as interleaved 16-bit samples.
bool decodeMp3(const std::string& path, DecodedAudio& out, std::string& error);
