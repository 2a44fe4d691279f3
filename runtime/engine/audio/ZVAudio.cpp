#include "runtime/engine/audio/ZVAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "runtime/engine/audio/audio_decode.h"
#include "runtime/engine/audio/sound_file.h"
#include "runtime/engine/core/ZVGlobals.h"


namespace {

// A piece of about 0.1 s at 44.1 kHz. A file that streams (music, an effect too long to keep) is decoded this many
// pieces ahead of its slowest voice.
constexpr size_t kPieceFrames = 4096;
constexpr size_t kAhead = 4;
// A voice starts (or goes on after a stall) with this many pieces queued, so the next comes before they run out.
constexpr size_t kPiecesAtStart = 2;
// Sound effects up to this size are kept decoded after their first play; longer ones stream at every play. The
// total counts every decoded byte of every effect, whether kept, still being decoded or streaming.
constexpr size_t kKeptSoundLimit = size_t(8) << 20;
constexpr size_t kKeptTotalLimit = size_t(64) << 20;
// What a mixer round may spend decoding effects ahead of their play, once every voice has what it needs.
constexpr auto kAheadBudget = std::chrono::milliseconds(4);

ALenum alFormat(int channels, int bits) {
    if (bits == 8) return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// One line on standard error, written at once so lines from the mixer's thread do not mix with the game's.
void sayLine(const std::string& line) {
    std::cerr << (line + '\n') << std::flush;
}

bool reportError(ALenum error = alGetError()) {
    if (error == AL_NO_ERROR) return false;
    const ALchar* text = alGetString(error);
    sayLine(std::string("OpenAL Error: ") + (text ? text : "unknown"));
    return true;
}

struct Piece {
    ALuint buffer = 0;
    size_t bytes = 0;
};

// One decode of a file, played by every voice attached to it. An effect's pieces stay once decoded, so all plays of
// it in a frame share one decode and later plays decode nothing; music and effects too long to keep stream: a piece
// goes once every voice has played it.
struct Sound {
    enum State { kOpening, kDecoding, kComplete, kFailed, kDropped };

    // Fixed at creation.
    std::string path;
    std::string key;  // an effect's file, size and time; empty for music
    AudioFormat format = kAudioUnknown;
    bool loop = false;

    // Touched only by the thread that decodes (the mixer's), outside the lock; the open included.
    std::unique_ptr<AudioStream> stream;

    // Guarded by Mixer::lock.
    State state = kOpening;
    bool keep = false;  // an effect whose pieces stay for later plays; in Mixer::kept while true
    ALenum alFormat = 0;
    int rate = 0;
    size_t frameBytes = 0;
    size_t pieceFrames = kPieceFrames;  // more at higher rates: a piece lasts about as long at any rate
    std::vector<Piece> pieces;          // pieces[0] is piece number `first`
    size_t first = 0;
    size_t bytes = 0;
    size_t decodedFrames = 0;
    // How long it plays: what its headers say until it has been decoded to its end; negative when unknown.
    double seconds = -1;
    std::string problem;  // what is wrong with a file that still plays in part, said at each play
    int users = 0;        // voices attached
    uint64_t lastUse = 0;
    size_t slowest = 0;  // the lowest piece number a voice still needs (scratch of a round)

    size_t end() const { return first + pieces.size(); }
    bool effect() const { return !key.empty(); }
};

// One play: a source fed with the pieces of its sound.
struct Voice {
    ALuint source = 0;
    bool music = false;
    const ZVAudio* owner = nullptr;  // whose music volume applies and whose stopMusic stops it; null once it is gone
    std::shared_ptr<Sound> sound;
    size_t next = 0;    // number of the next piece to queue
    size_t played = 0;  // pieces played and taken back from the source
    bool problemSaid = false;
};

// The one device and context behind every ZVAudio, the voices playing on it and the decoded sounds; closed at
// process exit so the output (a capture file, for one) is finished properly.
//
// A play takes the lock only to attach a voice; files are opened and decoded by the mixer's round outside it, and
// the lock is taken again only to hand each decoded piece to OpenAL.
class Mixer {
public:
    std::mutex lock;                                     // guards everything below and every OpenAL call
    std::list<std::unique_ptr<Voice>> voices;            // oldest first
    std::vector<std::shared_ptr<Sound>> sounds;          // every sound a voice plays or that is kept
    std::map<std::string, std::shared_ptr<Sound>> kept;  // effects by key, decoding or complete
    size_t effectBytes = 0;                              // decoded bytes of every effect sound
    uint64_t uses = 0;
    size_t liveSources = 0;
    size_t voiceLimit = 1;         // below the device's sources, so a play never waits for OpenAL to free one
    std::vector<ALuint> starting;  // sources fed in this round that start at its next step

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
        // OpenAL holds a play back while it frees a voice once every one of its sources plays; a margin of our own
        // keeps clear of that.
        ALCint mono = 0, stereo = 0;
        alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereo);
        const size_t sources = mono + stereo > 0 ? static_cast<size_t>(mono + stereo) : 256;
        voiceLimit = std::max<size_t>(1, sources - std::max<size_t>(sources / 8, 1));
        alcGetError(device);
    }

    // Without a device every later call would fail on its own; one line says why, and the game goes on silent.
    void soundOff(const char* why, ALCenum error) {
        warned = true;
        const ALCchar* text = error != ALC_NO_ERROR ? alcGetString(nullptr, error) : nullptr;
        std::string line = std::string("Warning: sound is off: ") + why;
        if (text && *text) line += std::string(" (OpenAL: ") + text + ")";
        sayLine(line);
    }

    ~Mixer() {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        if (pumping.joinable()) pumping.join();
        if (!context) return;
        for (auto& voice : voices) release(*voice);
        voices.clear();
        for (auto& sound : sounds) drop(*sound);
        sounds.clear();
        kept.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    // Lock held from here on.

    // Stops the voice and gives its source back; a sound nothing plays any more goes unless it is kept whole.
    void release(Voice& v) {
        starting.erase(std::remove(starting.begin(), starting.end(), v.source), starting.end());
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
        --liveSources;
        alGetError();
        Sound& s = *v.sound;
        if (--s.users == 0 && !(s.keep && s.state == Sound::kComplete)) forget(v.sound);
    }

    // Deletes the sound's pieces; no source holds them.
    void drop(Sound& s) {
        for (const Piece& p : s.pieces) alDeleteBuffers(1, &p.buffer);
        if (s.effect()) effectBytes -= s.bytes;
        s.pieces.clear();
        s.bytes = 0;
        s.state = Sound::kDropped;
        alGetError();
    }

    void unkeep(const std::shared_ptr<Sound>& s) {
        s->keep = false;
        auto it = kept.find(s->key);
        if (it != kept.end() && it->second == s) kept.erase(it);
    }

    void forget(std::shared_ptr<Sound> s) {  // by value: the caller's reference may be the one erased
        unkeep(s);
        drop(*s);
        sounds.erase(std::remove(sounds.begin(), sounds.end(), s), sounds.end());
    }

    // Room in the effects' total for more bytes, made by letting the least recently played kept sounds that nothing
    // plays go.
    bool roomFor(size_t more) {
        while (effectBytes + more > kKeptTotalLimit) {
            std::shared_ptr<Sound> oldest;
            for (auto& entry : kept) {
                const auto& s = entry.second;
                if (s->users == 0 && s->state == Sound::kComplete && (!oldest || s->lastUse < oldest->lastUse))
                    oldest = s;
            }
            if (!oldest) return false;
            forget(oldest);
        }
        return true;
    }

    // Seconds the voice has left to play, to the piece; a sound of unknown length counts as endless.
    static double remaining(const Voice& v) {
        const Sound& s = *v.sound;
        if (s.seconds < 0) return std::numeric_limits<double>::infinity();
        const double played = s.rate > 0 ? double(v.played) * s.pieceFrames / s.rate : 0;
        return s.seconds - played;
    }

    // Makes room for one more voice when every place is taken: the sound effect nearest its end (the earliest asked
    // of those as near) goes, so a long effect outlives a burst of short ones; music never does. False when only
    // music plays.
    bool makeRoom() {
        if (voices.size() < voiceLimit) return true;
        auto nearest = voices.end();
        double least = 0;
        for (auto it = voices.begin(); it != voices.end(); ++it) {
            if ((*it)->music) continue;
            const double left = remaining(**it);
            if (nearest == voices.end() || left < least) {
                nearest = it;
                least = left;
            }
        }
        if (nearest == voices.end()) return false;
        release(**nearest);
        voices.erase(nearest);
        return true;
    }

    bool newSource(ALuint& source) {
        alGenSources(1, &source);
        if (reportError()) return false;
        ++liveSources;
        return true;
    }

    void sayProblem(Voice& v) {
        if (v.problemSaid || v.sound->problem.empty()) return;
        v.problemSaid = true;
        sayLine("Sound file " + v.sound->path + ": " + v.sound->problem);
    }

    // Takes back what the source has played.
    void takeBackPlayed(Voice& v) {
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(v.source, 1, &buffer);
            if (alGetError() != AL_NO_ERROR) break;
            ++v.played;
        }
    }

    // Queues the sound's pieces the voice has not had; true when the source should be (re)started: it has not
    // begun, or it ran dry before a piece came (a stall) and goes on from where it was, once it holds
    // kPiecesAtStart pieces or the rest of the sound.
    bool feed(Voice& v) {
        Sound& s = *v.sound;
        if (v.next < s.first) v.next = v.played = s.first;
        ALint state = AL_INITIAL;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (v.next < s.end()) {
            // A stopped source replays its whole queue: what it played is taken back first.
            if (state == AL_STOPPED) takeBackPlayed(v);
            std::vector<ALuint> buffers;
            for (size_t i = v.next; i < s.end(); ++i) buffers.push_back(s.pieces[i - s.first].buffer);
            alSourceQueueBuffers(v.source, static_cast<ALsizei>(buffers.size()), buffers.data());
            if (reportError()) return false;
            v.next = s.end();
            sayProblem(v);
        }
        if (s.state == Sound::kComplete) sayProblem(v);  // a file cut short may hold no sound at all
        const bool enough = v.next - v.played >= kPiecesAtStart || (s.state == Sound::kComplete && v.next > v.played);
        return state != AL_PLAYING && state != AL_PAUSED && enough;
    }

    // Feeds every voice of the sound; the ones ready to start wait in `starting`.
    void feedAll(const Sound& s) {
        for (auto& v : voices)
            if (v->sound.get() == &s && feed(*v) &&
                std::find(starting.begin(), starting.end(), v->source) == starting.end())
                starting.push_back(v->source);
    }

    // Starts the waiting voices in one call, so plays asked together sound together. OpenAL may take long over it
    // (hundreds of milliseconds for many sources at once), so the lock a play waits on is let go meanwhile; a source
    // stopped and deleted in that time makes OpenAL refuse the call, and the others then start one by one.
    void startWaiting(std::unique_lock<std::mutex>& hold) {
        if (starting.empty()) return;
        std::vector<ALuint> batch;
        batch.swap(starting);
        hold.unlock();
        alSourcePlayv(static_cast<ALsizei>(batch.size()), batch.data());
        const ALenum error = alGetError();
        hold.lock();
        if (error == AL_NO_ERROR) return;
        for (auto& v : voices)
            if (std::find(batch.begin(), batch.end(), v->source) != batch.end()) alSourcePlay(v->source);
        alGetError();
    }

    // A file that could not be opened: each play of it says so, and its voices go.
    void fail(const std::shared_ptr<Sound>& s, const std::string& error) {
        s->state = Sound::kFailed;
        const std::string line =
            (s->format == kAudioOgg ? "Failed to open OGG file " : "Failed to play ") + s->path + ": " + error;
        for (auto it = voices.begin(); it != voices.end();) {
            if ((*it)->sound == s) {
                sayLine(line);
                release(**it);
                it = voices.erase(it);
            } else {
                ++it;
            }
        }
        if (s->users == 0) forget(s);
    }

    // Takes back played pieces, lets finished voices go, and drops the pieces of streaming sounds that every voice
    // has played.
    void pumpVoices() {
        for (auto& s : sounds) s->slowest = s->end();
        for (auto it = voices.begin(); it != voices.end();) {
            Voice& v = **it;
            takeBackPlayed(v);
            Sound& s = *v.sound;
            ALint queued = 0;
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            alGetError();
            if (queued == 0 && v.next >= s.end() && s.state == Sound::kComplete) {
                release(v);
                it = voices.erase(it);
                continue;
            }
            s.slowest = std::min(s.slowest, v.played);
            ++it;
        }
        for (auto& s : sounds) {
            if (s->keep || s->state == Sound::kDropped) continue;
            size_t gone = 0;
            while (gone < s->pieces.size() && s->first + gone < s->slowest) {
                alDeleteBuffers(1, &s->pieces[gone].buffer);
                s->bytes -= s->pieces[gone].bytes;
                if (s->effect()) effectBytes -= s->pieces[gone].bytes;
                ++gone;
            }
            s->pieces.erase(s->pieces.begin(), s->pieces.begin() + static_cast<std::ptrdiff_t>(gone));
            s->first += gone;
        }
        alGetError();
    }

    // Whether the sound should have another piece now: a voice has fewer than kAhead pieces ahead of it, or (a
    // sound being kept) there is time left in the round to decode ahead.
    bool wantsPiece(const std::shared_ptr<Sound>& s, bool aheadAllowed) {
        if (s->state != Sound::kDecoding || s->users == 0) return false;
        const size_t pieceBytes = s->pieceFrames * s->frameBytes;
        if (s->keep && (s->bytes + pieceBytes > kKeptSoundLimit || !roomFor(pieceBytes))) unkeep(s);
        if (s->end() - s->slowest < kAhead) return true;
        return s->keep && aheadAllowed;
    }

    // Decodes the sound's next piece, outside the lock; a loop starts over. Empty at the end of the data.
    static std::vector<char> decodePiece(Sound& s) {
        AudioStream& stream = *s.stream;
        const size_t frameBytes = stream.frameBytes();
        std::vector<char> piece(s.pieceFrames * frameBytes);
        size_t frames = 0;
        bool rewound = false;
        while (frames < s.pieceFrames) {
            const size_t got = stream.read(piece.data() + frames * frameBytes, s.pieceFrames - frames);
            frames += got;
            if (got > 0) {
                rewound = false;
                continue;
            }
            // A file that gives nothing even from its start ends.
            if (!s.loop || rewound || !stream.rewind()) break;
            rewound = true;
        }
        piece.resize(frames * frameBytes);
        return piece;
    }

    // Adds a decoded piece to the sound (the end of its data when empty) and feeds its voices.
    void addPiece(const std::shared_ptr<Sound>& s, const std::vector<char>& data) {
        if (s->state != Sound::kDecoding) return;  // stopped meanwhile
        if (!s->stream->problem.empty() && s->problem.empty()) {
            s->problem = s->stream->problem;
            for (auto& v : voices)
                if (v->sound == s && v->next > s->first) sayProblem(*v);
        }
        if (data.empty()) {
            s->state = Sound::kComplete;
            if (!s->loop) s->seconds = double(s->decodedFrames) / s->rate;
            for (auto& v : voices)
                if (v->sound == s) sayProblem(*v);
            if (s->users == 0) forget(s);
            return;
        }
        Piece piece;
        piece.bytes = data.size();
        alGenBuffers(1, &piece.buffer);
        if (reportError()) return;
        alBufferData(piece.buffer, s->alFormat, data.data(), static_cast<ALsizei>(data.size()), s->rate);
        if (reportError()) {
            alDeleteBuffers(1, &piece.buffer);
            alGetError();
            return;
        }
        s->pieces.push_back(piece);
        s->bytes += piece.bytes;
        s->decodedFrames += piece.bytes / s->frameBytes;
        if (s->effect()) effectBytes += piece.bytes;
        feedAll(*s);
    }

    // Opens the sound's file, outside the lock; then, under it, takes its format or fails its plays.
    void openSound(const std::shared_ptr<Sound>& s, std::unique_lock<std::mutex>& hold) {
        hold.unlock();
        std::string error;
        std::unique_ptr<AudioStream> stream = openAudioStream(s->path, s->format, error);
        hold.lock();
        if (s->state != Sound::kOpening) return;  // every play of it stopped meanwhile
        if (!stream) return fail(s, error);
        s->alFormat = alFormat(stream->channels, stream->bitsPerSample);
        s->rate = stream->sampleRate;
        s->frameBytes = stream->frameBytes();
        s->pieceFrames = kPieceFrames * static_cast<size_t>(std::max(1, (stream->sampleRate + 44099) / 44100));
        s->problem = stream->problem;
        s->stream = std::move(stream);
        s->state = Sound::kDecoding;
        s->slowest = 0;
    }

    // Decodes up to `most` pieces of the sound while it wants them, the lock let go for each.
    void decodeWhileWanted(const std::shared_ptr<Sound>& s, std::unique_lock<std::mutex>& hold, size_t most, bool ahead,
                           std::chrono::steady_clock::time_point until) {
        for (; most > 0 && wantsPiece(s, ahead && std::chrono::steady_clock::now() < until); --most) {
            const size_t before = s->end();
            hold.unlock();
            const std::vector<char> data = decodePiece(*s);
            hold.lock();
            addPiece(s, data);
            if (s->end() == before) return;  // ended, stopped or refused by OpenAL
        }
    }

    // One round of the mixer: voices looked after, then files opened and decoded, the lock let go around each.
    void round() {
        std::unique_lock<std::mutex> hold(lock);
        if (!context) return;
        pumpVoices();
        const std::vector<std::shared_ptr<Sound>> work = sounds;
        const auto until = std::chrono::steady_clock::now() + kAheadBudget;
        const auto none = std::chrono::steady_clock::time_point();  // no time to decode ahead
        // What plays already first; then new files, each opened and given its first pieces, their voices started
        // together (a slow open holds no voice that already plays, and no new file waits for another's decoding
        // beyond its first pieces); then every voice is given kAhead pieces, and effects being kept are decoded
        // further while the round has time.
        for (const auto& s : work)
            if (s->state == Sound::kDecoding) decodeWhileWanted(s, hold, kAhead, false, none);
        startWaiting(hold);
        for (const auto& s : work) {
            if (s->state != Sound::kOpening) continue;
            openSound(s, hold);
            decodeWhileWanted(s, hold, kPiecesAtStart, false, none);
        }
        startWaiting(hold);
        for (const auto& s : work) decodeWhileWanted(s, hold, kAhead, false, none);
        for (const auto& s : work)
            if (s->keep) decodeWhileWanted(s, hold, SIZE_MAX, true, until);
        startWaiting(hold);
    }

    // The desktop decodes on a thread of its own, so neither the frame loop nor a script that runs long starves the
    // music.
    void startPumping() {
        if (!pumping.joinable()) pumping = std::thread([this] { pumpLoop(); });
        woken = true;
        wake.notify_one();
    }

    void pumpLoop() {
        std::unique_lock<std::mutex> hold(lock);
        while (!quit) {
            wake.wait_for(hold, std::chrono::milliseconds(10), [this] { return quit || woken; });
            woken = false;
            if (quit) break;
            hold.unlock();
            round();
            hold.lock();
        }
    }

    std::thread pumping;
    std::condition_variable wake;
    bool quit = false;   // guarded by lock
    bool woken = false;  // guarded by lock: a play asks for a round now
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
        if ((*it)->music && (*it)->owner == this) {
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

int ZVAudio::start(const std::string& name, bool music, bool loop) {
    Mixer& m = mixer();
    if (!m.context) return -1;  // sound is off, as said once (only the main thread opens it)
    // What a glance at the file tells is said at once; its decoder is opened by the mixer's round.
    const std::string path = platform::normaliseSeparators(ZVGlobals::instance()->getDataPath() + name);
    const AudioFormat format = probeFormat(path);
    SoundFileGlance glance = glanceAtSoundFile(path, format);
    if (!glance.found) return -1;  // named by probeFormat
    std::string& error = glance.error;
    if (error.empty() && (format == kAudioFlac || format == kAudioUnknown))
        openAudioStream(path, format, error);  // names what it cannot decode, without opening the file
    if (!error.empty()) {
        sayLine((format == kAudioOgg ? "Failed to open OGG file " : "Failed to play ") + path + ": " + error);
        return -1;
    }
    const std::string& key = glance.key;

    std::unique_lock<std::mutex> hold(m.lock);
    // With every place taken by music an effect is dropped; music still plays.
    if (!m.makeRoom() && !music) return 1;
    const auto keptSound = [&]() -> std::shared_ptr<Sound> {
        auto found = m.kept.find(key);
        return found != m.kept.end() ? found->second : nullptr;
    };
    std::shared_ptr<Sound> sound = music ? nullptr : keptSound();
    double seconds = -1;
    if (!music && !sound) {
        // A new effect's length, for the voice limit, from its headers, read without the lock.
        hold.unlock();
        seconds = estimateSoundSeconds(path, format);
        hold.lock();
        sound = keptSound();
    }
    if (!sound) {
        sound = std::make_shared<Sound>();
        sound->path = path;
        sound->format = format;
        sound->loop = loop;
        sound->seconds = seconds;
        if (!music) {
            sound->key = key;
            sound->keep = true;
            m.kept.emplace(key, sound);
        }
        m.sounds.push_back(sound);
    }
    auto v = std::make_unique<Voice>();
    v->music = music;
    v->owner = this;
    v->sound = sound;
    v->next = v->played = sound->first;
    ++sound->users;
    sound->lastUse = ++m.uses;
    if (!m.newSource(v->source)) {
        v->source = 0;
        if (--sound->users == 0 && !(sound->keep && sound->state == Sound::kComplete)) m.forget(sound);
        return -1;
    }
    alSourcef(v->source, AL_GAIN, music ? musicVolume : soundVolume);
    // A kept sound plays at once; a new one starts when the mixer has its first piece.
    if (m.feed(*v)) alSourcePlay(v->source);
    alGetError();
    m.voices.push_back(std::move(v));
    if (sound->state == Sound::kOpening) m.startPumping();
    return 1;
}
