// The engine's own decoders for the browser (library_audio_decode.js and library_audio_music.js call these): long
// effects the page keeps, files the browser's decoder refuses, and music, read as the desktop reads them or refused
// with the desktop's reason. Built into the engine and into the music worker (worker/).
#include <emscripten/emscripten.h>

#include <map>
#include <memory>
#include <string>

#include "runtime/engine/audio/audio_decode.h"

namespace {

// Open decoders by handle.
std::map<int, std::unique_ptr<AudioStream>> ownStreams;
int nextOwnStream = 1;
std::string ownError;

}  // namespace

extern "C" {
// A handle with the stream's channels, rate and bits per sample in info[0..2], or 0 with the reason in
// corvex_audio_own_error().
EMSCRIPTEN_KEEPALIVE int corvex_audio_own_open(const char* path, int format, int* info) {
    ownError.clear();
    std::unique_ptr<AudioStream> stream = openAudioStream(path, format, ownError);
    if (!stream) return 0;
    info[0] = stream->channels;
    info[1] = stream->sampleRate;
    info[2] = stream->bitsPerSample;
    ownStreams[nextOwnStream] = std::move(stream);
    return nextOwnStream++;
}

EMSCRIPTEN_KEEPALIVE const char* corvex_audio_own_error() {
    return ownError.c_str();
}

// Up to `frames` frames into out; 0 at the end of the data.
EMSCRIPTEN_KEEPALIVE int corvex_audio_own_read(int handle, char* out, int frames) {
    auto found = ownStreams.find(handle);
    if (found == ownStreams.end() || frames <= 0) return 0;
    return static_cast<int>(found->second->read(out, static_cast<size_t>(frames)));
}

// What is wrong with a file that still plays in part; empty when nothing is.
EMSCRIPTEN_KEEPALIVE const char* corvex_audio_own_problem(int handle) {
    auto found = ownStreams.find(handle);
    return found == ownStreams.end() ? "" : found->second->problem.c_str();
}

EMSCRIPTEN_KEEPALIVE void corvex_audio_own_close(int handle) {
    ownStreams.erase(handle);
}
}
