// ZVAudio in the browser: the page's Web Audio plays every file (library_audio.js). The browser decodes an effect off
// the main thread and buffer sources play it on its audio thread; music streams through the engine's own decoders
// (own_decoders.cpp) in a worker, a few seconds ahead of the audio clock (WeChat's player in the mini game). Neither a
// slow frame nor a low frame rate cuts a sound, and the frame that asks for a play only hands the file over.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>

#include "platform/paths.h"
#include "runtime/engine/audio/ZVAudio.h"
#include "runtime/engine/audio/sound_file.h"
#include "runtime/engine/core/ZVGlobals.h"

extern "C" {
// 1 when the page has an audio context (made at the first call), else 0.
int corvex_audio_open();
// 1 while the browser holds sound back: no gesture yet, or the page is hidden.
int corvex_audio_blocked();
// Starts the file at `path` of the probed format: music streams, an effect is decoded once per key and kept while it
// fits the memory limit (else it streams); 1, or 0 with a line naming the file.
int corvex_audio_play(const char* path, const char* key, int format, int music, int loop, float gain,
                      const void* owner);
void corvex_audio_stop_music(const void* owner);
void corvex_audio_music_volume(const void* owner, float gain);
void corvex_audio_forget(const void* owner);
int corvex_audio_voices();
}

namespace {

// The line saying that sound is off is printed once; every later call is silent.
bool soundOn() {
    static const bool on = [] {
        const bool made = corvex_audio_open() != 0;
        if (!made) std::cerr << "Warning: sound is off: this browser offers no Web Audio" << std::endl;
        return made;
    }();
    return on;
}

}  // namespace

ZVAudio::ZVAudio() {
    soundOn();
}

ZVAudio::~ZVAudio() {
    // Its music plays on, out of reach of a later object at the same address.
    if (soundOn()) corvex_audio_forget(this);
}

int ZVAudio::playMusic(const std::string& name) {
    return play(name, true);
}

int ZVAudio::playMusicOne(const std::string& name) {
    return play(name, false);
}

int ZVAudio::stopMusic() {
    if (soundOn()) corvex_audio_stop_music(this);
    return 1;
}

void ZVAudio::setMusicVolume(float value) {
    musicVolume = std::min(1.0f, value);
    if (soundOn()) corvex_audio_music_volume(this, musicVolume);
}

void ZVAudio::setSoundVolume(float value) {
    soundVolume = std::min(1.0f, value);
}

int ZVAudio::playSound(const std::string& name) {
    return start(name, false, false);
}

int ZVAudio::play(const std::string& name, bool loop) {
    return start(name, true, loop);
}

size_t ZVAudio::liveSourceCount() {
    return soundOn() ? static_cast<size_t>(corvex_audio_voices()) : 0;
}

int ZVAudio::start(const std::string& name, bool music, bool loop) {
    if (!soundOn()) return -1;  // sound is off, as said once
    // A sound asked for while the browser holds sound back would sound all at once, late, with everything else
    // asked meanwhile; music starts, and is heard from its start once sound may play.
    if (corvex_audio_blocked() && !music) return 1;
    const std::string path = platform::normaliseSeparators(ZVGlobals::instance()->getDataPath() + name);
    // A file unchanged since its last play is not opened again to tell its format: a burst of plays stays cheap.
    static std::map<std::string, std::pair<std::string, AudioFormat>> probed;  // path -> (glance key, format)
    auto known = probed.find(path);
    SoundFileGlance glance = glanceAtSoundFile(path, known == probed.end() ? kAudioUnknown : known->second.second);
    AudioFormat format = kAudioUnknown;
    if (glance.found && known != probed.end() && known->second.first == glance.key) {
        format = known->second.second;
    } else {
        format = probeFormat(path);
        glance = glanceAtSoundFile(path, format);
        if (glance.found) probed[path] = {glance.key, format};
    }
    if (!glance.found) return -1;  // named by probeFormat
    std::string& error = glance.error;
    if (error.empty() && format == kAudioFlac)
        error = "FLAC files are not supported (WAV, Ogg Vorbis or MP3)";
    else if (error.empty() && format == kAudioUnknown)
        error = "not a WAV, Ogg Vorbis or MP3 file";
    if (!error.empty()) {
        std::cerr << (format == kAudioOgg ? "Failed to open OGG file " : "Failed to play ") << path << ": " << error
                  << std::endl;
        return -1;
    }
    const int started = corvex_audio_play(path.c_str(), glance.key.c_str(), format, music ? 1 : 0, loop ? 1 : 0,
                                          music ? musicVolume : soundVolume, this);
    return started ? 1 : -1;
}
