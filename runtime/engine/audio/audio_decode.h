#pragma once
// Decoding sound files into 16-bit (or 8-bit) PCM for OpenAL: whole, or piece by piece as a track plays.
#include <cstddef>
#include <memory>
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

// A sound file decoded piece by piece into interleaved PCM. Not thread-safe; one user at a time.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // Decodes up to `frames` frames into out (room for frames * frameBytes()); 0 at the end of the data.
    virtual size_t read(char* out, size_t frames) = 0;
    // Back to the first frame, for a looping track; false when the decoder cannot.
    virtual bool rewind() = 0;
    size_t frameBytes() const { return static_cast<size_t>(channels) * (bitsPerSample / 8); }

    int channels = 0;        // 1 or 2
    int bitsPerSample = 16;  // 8 or 16
    int sampleRate = 0;
    // What is wrong with a file that still plays in part (it ends early, a stretch is damaged); found at the open or
    // while reading, said once by the player.
    std::string problem;
};

// How long the file plays, in seconds, from its headers alone (nothing decoded: cheap enough for the game's thread);
// negative when they do not tell. An MP3 without a frame count is taken at its first frame's bit rate.
double estimateSoundSeconds(const std::string& path, int format);

// The decoder for a file of the probed format (0 WAV, 1 Ogg Vorbis, 2 MP3); null with the reason in `error`, worded to
// follow the file's path ("the file is empty", ...).
std::unique_ptr<AudioStream> openAudioStream(const std::string& path, int format, std::string& error);
