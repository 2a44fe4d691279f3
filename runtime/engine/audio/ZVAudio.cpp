#include "runtime/engine/audio/ZVAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "runtime/engine/audio/audio_decode.h"
#include "runtime/engine/core/ZVGlobals.h"

#ifdef __EMSCRIPTEN__
extern "C" {
// The page's sound: listens for the gestures that unblock it and for the page being hidden (library_corvex.js).
void corvex_audio_watch();
// 1 while the browser holds the sound back (no gesture yet, or the page is hidden).
int corvex_audio_blocked();
}
#endif

namespace {

// A piece of about 0.1 s at 44.1 kHz. The browser refills once per frame, on the game's own time, so it keeps more
// queued and decodes as little as it can at a play.
constexpr size_t kPieceFrames = 4096;
#ifdef __EMSCRIPTEN__
constexpr int kPieces = 8;
constexpr int kPiecesAtStart = 0;  // the frame loop decodes the first piece, after the frame that asked
#else
constexpr int kPieces = 4;
constexpr int kPiecesAtStart = 2;
#endif
// Sound effects up to this size are kept decoded after their first play; longer ones decode at every play.
constexpr size_t kKeptSoundLimit = size_t(8) << 20;
constexpr size_t kKeptTotalLimit = size_t(64) << 20;

ALenum alFormat(int channels, int bits) {
    if (bits == 8) return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

bool reportError(ALenum error = alGetError()) {
    if (error == AL_NO_ERROR) return false;
    const ALchar* text = alGetString(error);
    std::cerr << "OpenAL Error: " << (text ? text : "unknown") << std::endl;
    return true;
}

// A sound effect's decoded samples in one OpenAL buffer, shared by its plays.
struct KeptSound {
    ALuint buffer = 0;
    size_t bytes = 0;
    std::string problem;  // said at each play
    int users = 0;        // voices playing it
    uint64_t lastUse = 0;
};

// One playing file: a kept sound, or a file decoded piece by piece into a queue of buffers.
struct Voice {
    ALuint source = 0;
    bool music = false;
    bool loop = false;
    const ZVAudio* owner = nullptr;  // whose music volume applies; null once that object is gone
    std::string path;
    std::shared_ptr<KeptSound> kept;
    std::unique_ptr<AudioStream> stream;
    ALenum format = 0;
    std::vector<ALuint> buffers;  // the stream's own
    std::vector<ALuint> idle;     // of those, the ones not queued
    bool ended = false;           // the stream has given all it holds
    bool problemSaid = false;
    std::string keepKey;  // while this play gathers the sound to keep it
    std::vector<char> gathered;
};

// The one device and context behind every ZVAudio, the voices playing on it and the kept sounds; closed at process
// exit so the output (a capture file, for one) is finished properly.
class Mixer {
public:
    std::mutex lock;                           // guards everything below and every OpenAL call on the voices
    std::list<std::unique_ptr<Voice>> voices;  // oldest first
    std::map<std::string, std::shared_ptr<KeptSound>> kept;
    size_t keptBytes = 0;
    uint64_t uses = 0;
    size_t liveSources = 0;
    std::vector<char> piece;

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
#ifdef __EMSCRIPTEN__
        corvex_audio_watch();
        // The browser compiles code at its first run: a tiny file decoded once here spares a game's first play that.
        std::string error;
        if (auto warm = openAudioStream("/corvex/warmup.ogg", kAudioOgg, error)) {
            piece.resize(kPieceFrames * warm->frameBytes());
            warm->read(piece.data(), kPieceFrames);
        }
#endif
    }

    // Without a device every later call would fail on its own; one line says why, and the game goes on silent.
    void soundOff(const char* why, ALCenum error) {
        warned = true;
        const ALCchar* text = error != ALC_NO_ERROR ? alcGetString(nullptr, error) : nullptr;
        std::cerr << "Warning: sound is off: " << why;
        if (text && *text) std::cerr << " (OpenAL: " << text << ")";
        std::cerr << std::endl;
    }

    ~Mixer() {
#ifndef __EMSCRIPTEN__
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        if (pumping.joinable()) pumping.join();
#endif
        if (!context) return;
        for (auto& voice : voices) release(*voice);
        voices.clear();
        for (auto& entry : kept) alDeleteBuffers(1, &entry.second->buffer);
        kept.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    // Lock held from here on.

    // Stops the voice and gives its OpenAL objects back.
    void release(Voice& v) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
        if (!v.buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(v.buffers.size()), v.buffers.data());
        if (v.kept) --v.kept->users;
        --liveSources;
        alGetError();
    }

    // A new source, taken from the oldest sound effect when OpenAL has none left.
    bool newSource(ALuint& source) {
        alGenSources(1, &source);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            auto oldest = std::find_if(voices.begin(), voices.end(), [](const auto& v) { return !v->music; });
            if (oldest != voices.end()) {
                release(**oldest);
                voices.erase(oldest);
                alGenSources(1, &source);
                error = alGetError();
            }
        }
        if (reportError(error)) return false;
        ++liveSources;
        return true;
    }

    void sayProblem(Voice& v) {
        if (v.problemSaid || !v.stream || v.stream->problem.empty()) return;
        v.problemSaid = true;
        std::cerr << "Sound file " << v.path << ": " << v.stream->problem << std::endl;
    }

    // Decodes the voice's next piece into the buffer and queues it; false at the end of the data.
    bool fill(Voice& v, ALuint buffer) {
        AudioStream& s = *v.stream;
        const size_t frameBytes = s.frameBytes();
        piece.resize(kPieceFrames * frameBytes);
        size_t frames = 0;
        bool rewound = false;
        while (frames < kPieceFrames) {
            const size_t got = s.read(piece.data() + frames * frameBytes, kPieceFrames - frames);
            frames += got;
            if (got > 0) {
                rewound = false;
                continue;
            }
            // A loop starts over; a file that gives nothing even from its start ends.
            if (!v.loop || rewound || !s.rewind()) break;
            rewound = true;
        }
        if (frames == 0) {
            v.ended = true;
            keepGathered(v);
            return false;
        }
        const size_t bytes = frames * frameBytes;
        if (!v.keepKey.empty()) {
            if (v.gathered.size() + bytes > kKeptSoundLimit) {
                v.keepKey.clear();
                std::vector<char>().swap(v.gathered);
            } else {
                v.gathered.insert(v.gathered.end(), piece.data(), piece.data() + bytes);
            }
        }
        alBufferData(buffer, v.format, piece.data(), static_cast<ALsizei>(bytes), s.sampleRate);
        alSourceQueueBuffers(v.source, 1, &buffer);
        return !reportError();
    }

    void topUp(Voice& v, int most) {
        while (most-- > 0 && !v.ended && !v.idle.empty() && fill(v, v.idle.back())) v.idle.pop_back();
        sayProblem(v);
    }

    // A sound effect decoded whole during its first play is kept for the next.
    void keepGathered(Voice& v) {
        if (v.keepKey.empty()) return;
        const std::string key = std::move(v.keepKey);
        v.keepKey.clear();
        std::vector<char> data;
        data.swap(v.gathered);
        if (data.empty() || kept.count(key)) return;
        auto sound = std::make_shared<KeptSound>();
        alGenBuffers(1, &sound->buffer);
        if (alGetError() != AL_NO_ERROR) return;
        alBufferData(sound->buffer, v.format, data.data(), static_cast<ALsizei>(data.size()), v.stream->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &sound->buffer);
            alGetError();
            return;
        }
        sound->bytes = data.size();
        sound->problem = v.stream->problem;
        sound->lastUse = ++uses;
        keptBytes += sound->bytes;
        kept.emplace(key, sound);
        // The least recently played sounds that nothing plays go first.
        while (keptBytes > kKeptTotalLimit) {
            auto oldest = kept.end();
            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->second->users == 0 && (oldest == kept.end() || it->second->lastUse < oldest->second->lastUse))
                    oldest = it;
            if (oldest == kept.end()) break;
            alDeleteBuffers(1, &oldest->second->buffer);
            keptBytes -= oldest->second->bytes;
            kept.erase(oldest);
        }
    }

    bool gathering(const std::string& key) const {
        return std::any_of(voices.begin(), voices.end(), [&](const auto& v) { return v->keepKey == key; });
    }

    // True once the voice has nothing more to play.
    bool pump(Voice& v) {
        ALint state = AL_STOPPED;
        if (v.stream) {
            ALint processed = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0; --processed) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(v.source, 1, &buffer);
                if (alGetError() != AL_NO_ERROR) break;
                v.idle.push_back(buffer);
            }
            // One piece a round outpaces playing (a round is a frame or 10 ms); a queue about to run dry gets two.
            ALint queued = 0;
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            topUp(v, queued <= 1 ? 2 : 1);
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            // Its first piece has come (the browser decodes none at the play), or it ran dry before a refill came (a
            // long stall): it goes on from where it was.
            if ((state == AL_STOPPED || state == AL_INITIAL) && queued > 0) alSourcePlay(v.source);
            alGetError();
            return queued == 0;  // all played and nothing more to come
        }
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        alGetError();
        return state == AL_STOPPED;
    }

    void pumpAll() {
        for (auto it = voices.begin(); it != voices.end();) {
            if (pump(**it)) {
                release(**it);
                it = voices.erase(it);
            } else {
                ++it;
            }
        }
    }

#ifndef __EMSCRIPTEN__
    // The desktop decodes on a thread of its own, so neither the frame loop nor a script that runs long starves the
    // music.
    void startPumping() {
        if (!pumping.joinable()) pumping = std::thread([this] { pumpLoop(); });
    }

    void pumpLoop() {
        std::unique_lock<std::mutex> hold(lock);
        while (!quit) {
            wake.wait_for(hold, std::chrono::milliseconds(10));
            if (!quit) pumpAll();
        }
    }

    std::thread pumping;
    std::condition_variable wake;
    bool quit = false;  // guarded by lock
#endif
};

Mixer& mixer() {
    static Mixer shared;
    return shared;
}

}  // namespace

ZVAudio::ZVAudio() {
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    m.open();
}

ZVAudio::~ZVAudio() {
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    for (auto& v : m.voices)
        if (v->owner == this) v->owner = nullptr;
}

int ZVAudio::playMusic(const std::string& name) {
    return play(name, true);
}

int ZVAudio::playMusicOne(const std::string& name) {
    return play(name, false);
}

int ZVAudio::stopMusic() {
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    for (auto it = m.voices.begin(); it != m.voices.end();) {
        if ((*it)->music) {
            m.release(**it);
            it = m.voices.erase(it);
        } else {
            ++it;
        }
    }
    return 1;
}

void ZVAudio::setMusicVolume(float value) {
    musicVolume = std::min(1.0f, value);
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    for (auto& v : m.voices)
        if (v->music && v->owner == this) alSourcef(v->source, AL_GAIN, musicVolume);
    alGetError();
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
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    return m.liveSources;
}

void ZVAudio::update() {
    Mixer& m = mixer();
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.context) m.pumpAll();
}

int ZVAudio::start(const std::string& name, bool music, bool loop) {
    Mixer& m = mixer();
    std::unique_lock<std::mutex> hold(m.lock);
    if (!m.context) return -1;  // sound is off, as said once
#ifdef __EMSCRIPTEN__
    // A sound asked for while the browser holds sound back would sound all at once, late, with everything else
    // asked meanwhile; music starts, and is heard from its start once sound may play.
    if (corvex_audio_blocked() && !music) return 1;
#endif
    const std::string path = platform::normaliseSeparators(ZVGlobals::instance()->getDataPath() + name);
    const AudioFormat format = probeFormat(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;  // named by probeFormat

    const std::string key = path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) +
                            '.' + std::to_string(info.st_mtim.tv_nsec);
    auto keptSound = music ? m.kept.end() : m.kept.find(key);
    auto v = std::make_unique<Voice>();
    v->music = music;
    v->loop = loop;
    v->owner = this;
    v->path = path;
    if (keptSound != m.kept.end()) {
        v->kept = keptSound->second;
        if (!m.newSource(v->source)) return -1;
        ++v->kept->users;
        v->kept->lastUse = ++m.uses;
        alSourcei(v->source, AL_BUFFER, static_cast<ALint>(v->kept->buffer));
        if (!v->kept->problem.empty()) std::cerr << "Sound file " << path << ": " << v->kept->problem << std::endl;
    } else {
        std::string error;
        if (info.st_size == 0)
            error = "the file is empty";
        else if (info.st_size < 4 && format == kAudioUnknown)
            error = "the file is too short to be a sound (" + std::to_string(info.st_size) + " bytes)";
        else if (!S_ISREG(info.st_mode))
            error = "not a file";
        else
            v->stream = openAudioStream(path, format, error);
        if (!v->stream) {
            std::cerr << (format == kAudioOgg ? "Failed to open OGG file " : "Failed to play ") << path << ": " << error
                      << std::endl;
            return -1;
        }
        if (!m.newSource(v->source)) return -1;
        v->buffers.resize(kPieces);
        alGenBuffers(kPieces, v->buffers.data());
        if (reportError()) {
            v->buffers.clear();
            m.release(*v);
            return -1;
        }
        v->idle = v->buffers;
        v->format = alFormat(v->stream->channels, v->stream->bitsPerSample);
        if (!music && !m.gathering(key)) v->keepKey = key;
        m.topUp(*v, kPiecesAtStart);
    }
    alSourcef(v->source, AL_GAIN, music ? musicVolume : soundVolume);
    ALint queued = 0;
    alGetSourcei(v->source, AL_BUFFERS_QUEUED, &queued);
    if (v->kept || queued > 0) alSourcePlay(v->source);
    alGetError();
    m.voices.push_back(std::move(v));
#ifndef __EMSCRIPTEN__
    m.startPumping();
#endif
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
