#include "runtime/engine/audio/ZVAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/paths.h"
#include "runtime/engine/audio/audio_decode.h"
#include "runtime/engine/core/ZVGlobals.h"

namespace {

// The one device and context behind every ZVAudio; closed at process exit so
// the output (a capture file, for one) is finished properly.
struct SharedDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;

    bool warned = false;  // the one line saying that sound is off has been printed

    void open() {
        if (context || warned) return;
        if (!device) device = alcOpenDevice(nullptr);
        if (!device) return soundOff("no audio output device could be opened", alcGetError(nullptr));
        context = alcCreateContext(device, nullptr);
        if (!context) {
            const ALCenum error = alcGetError(device);
            alcCloseDevice(device);
            device = nullptr;
            return soundOff("the audio device refused a mixing context", error);
        }
        alcMakeContextCurrent(context);
    }

    // Without a device every later call would fail on its own; one line says why, and the game goes on silent.
    void soundOff(const char* why, ALCenum error) {
        warned = true;
        const ALCchar* text = error != ALC_NO_ERROR ? alcGetString(nullptr, error) : nullptr;
        std::cerr << "Warning: sound is off: " << why;
        if (text && *text) std::cerr << " (OpenAL: " << text << ")";
        std::cerr << std::endl;
    }

    ~SharedDevice() {
        if (!context) return;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
};

SharedDevice& sharedDevice() {
    static SharedDevice shared;
    return shared;
}

struct Voice {
    ALuint source;
    ALuint buffer;
};

// Sources no object controls any more (sounds, replaced music); deleted once stopped.
std::vector<Voice>& unownedVoices() {
    static std::vector<Voice> voices;
    return voices;
}

size_t liveSources = 0;

void reclaimFinished() {
    auto& voices = unownedVoices();
    auto done = std::remove_if(voices.begin(), voices.end(), [](const Voice& v) {
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) return false;
        alDeleteSources(1, &v.source);
        alDeleteBuffers(1, &v.buffer);
        --liveSources;
        return true;
    });
    voices.erase(done, voices.end());
    alGetError();
}

// Out of sources: the oldest sound that no object controls gives its source up.
bool stealOldest() {
    auto& voices = unownedVoices();
    if (voices.empty()) return false;
    Voice v = voices.front();
    voices.erase(voices.begin());
    alSourceStop(v.source);
    alDeleteSources(1, &v.source);
    alDeleteBuffers(1, &v.buffer);
    --liveSources;
    alGetError();
    return true;
}

bool reportError(ALenum error = alGetError()) {
    if (error == AL_NO_ERROR) return false;
    const ALchar* text = alGetString(error);
    std::cerr << "OpenAL Error: " << (text ? text : "unknown") << std::endl;
    return true;
}

ALenum alFormat(int channels, int bits) {
    if (bits == 8) return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

bool decodeOgg(const std::string& path, DecodedAudio& out) {
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!vorbis) {
        std::cerr << "Failed to open OGG file! Error code: " << error << std::endl;
        return false;
    }
    stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    // More than two channels are folded to stereo by the decoder.
    int channels = info.channels >= 2 ? 2 : 1;
    std::vector<short> samples;
    short chunk[4096];
    for (;;) {
        int frames = stb_vorbis_get_samples_short_interleaved(vorbis, channels, chunk, 4096);
        if (frames <= 0) break;
        samples.insert(samples.end(), chunk, chunk + frames * channels);
    }
    stb_vorbis_close(vorbis);
    out.channels = channels;
    out.bitsPerSample = 16;
    out.sampleRate = static_cast<int>(info.sample_rate);
    out.data.resize(samples.size() * sizeof(short));
    if (!samples.empty()) std::memcpy(out.data.data(), samples.data(), out.data.size());
    return true;
}

}  // namespace

ZVAudio::ZVAudio() {
    sharedDevice().open();
}

int ZVAudio::playMusic(const std::string& name) {
    return play(name, true);
}

int ZVAudio::playMusicOne(const std::string& name) {
    return play(name, false);
}

int ZVAudio::stopMusic() {
    if (musicSource) alSourceStop(musicSource);
    return 1;
}

void ZVAudio::setMusicVolume(float value) {
    musicVolume = std::min(1.0f, value);
    if (musicSource) alSourcef(musicSource, AL_GAIN, musicVolume);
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
    return liveSources;
}

int ZVAudio::start(const std::string& name, bool music, bool loop) {
    if (!sharedDevice().context) return -1;  // sound is off, as said once
    const std::string path = platform::normaliseSeparators(ZVGlobals::instance()->getDataPath() + name);
    const AudioFormat format = probeFormat(path);

    reclaimFinished();
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    if (reportError()) return -1;
    alGenSources(1, &source);
    ALenum genError = alGetError();
    if (genError != AL_NO_ERROR && stealOldest()) {
        alGenSources(1, &source);
        genError = alGetError();
    }
    if (reportError(genError)) {
        alDeleteBuffers(1, &buffer);
        alGetError();
        return -1;
    }
    ++liveSources;
    if (music) {
        // Earlier music plays on, out of this object's reach, until it ends.
        if (musicSource) unownedVoices().push_back({musicSource, musicBuffer});
        musicSource = source;
        musicBuffer = buffer;
    } else {
        unownedVoices().push_back({source, buffer});
    }

    DecodedAudio decoded;
    bool ok = false;
    std::string error;
    switch (format) {
        case kAudioWav:
            ok = decodeWav(path, decoded, error);
            if (!ok) std::cerr << "Failed to read WAV file: " << path << " (" << error << ")" << std::endl;
            break;
        case kAudioOgg:
            if (!decodeOgg(path, decoded)) return -1;
            ok = true;
            break;
        case kAudioMp3:
            ok = decodeMp3(path, decoded, error);
            if (!ok) std::cerr << "Failed to read MP3 file: " << path << " (" << error << ")" << std::endl;
            break;
        default:
            break;  // FLAC and unknown files start a silent source
    }
    if (ok && !decoded.data.empty()) {
        alBufferData(buffer, alFormat(decoded.channels, decoded.bitsPerSample), decoded.data.data(),
                     static_cast<ALsizei>(decoded.data.size()), decoded.sampleRate);
        if (reportError()) return -1;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    }
    if (music) alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, music ? musicVolume : soundVolume);
    alSourcePlay(source);
    alGetError();
    return 1;
}

AudioFormat ZVAudio::probeFormat(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::cerr << "Failed to open file: " << path << std::endl;
        return kAudioUnknown;
    }
    unsigned char head[256] = {};
    size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (n < 4) return kAudioUnknown;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return kAudioWav;
    if (std::memcmp(head, "OggS", 4) == 0) return kAudioOgg;
    if (std::memcmp(head, "fLaC", 4) == 0) return kAudioFlac;
    if (std::memcmp(head, "ID3", 3) == 0 || head[0] == 0xFF) return kAudioMp3;
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    if (ext == "wav") return kAudioWav;
    if (ext == "ogg") return kAudioOgg;
    if (ext == "mp3") return kAudioMp3;
    if (ext == "flac") return kAudioFlac;
    return kAudioUnknown;
}
