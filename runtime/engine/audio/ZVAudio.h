#pragma once
// Music and sound effects: through OpenAL on the desktop (ZVAudio.cpp), through Web Audio in the page
// (ZVAudio_web.cpp). Every ZVAudio shares one device and context. On the desktop files are opened and decoded piece by
// piece as they play, on the mixer's own thread, so no play holds the game; a sound effect is decoded once for all its
// plays and kept after its first. Called from the main thread.
//
// Music belongs to the object that started it: its music volume and its stopMusic reach its own tracks only.
#include <cstddef>
#include <string>

// What probeFormat tells: 0 WAV, 1 Ogg Vorbis, 2 MP3, 3 FLAC, 4 unknown or unreadable.
using AudioFormat = int;
enum : int { kAudioWav = 0, kAudioOgg = 1, kAudioMp3 = 2, kAudioFlac = 3, kAudioUnknown = 4 };

class ZVAudio {
public:
    ZVAudio();
    ~ZVAudio();
    ZVAudio(const ZVAudio&) = delete;
    ZVAudio& operator=(const ZVAudio&) = delete;

    int playMusic(const std::string& name);     // looping
    int playMusicOne(const std::string& name);  // once
    // Stops every music track this object started (not other objects' music); always 1.
    int stopMusic();
    // Applies at once to the music this object started.
    void setMusicVolume(float value);
    float getMusicVolume() const { return musicVolume; }
    void setSoundVolume(float value);
    float getSoundVolume() const { return soundVolume; }
    // Plays the file once on a source of its own at the sound volume; 1, or -1 (with a line naming the file) when it
    // cannot play. A file that turns out bad when the mixer opens it gets its line then. Past the engine's voice
    // limit a sound takes the place of the sound effect nearest its end, or is dropped when only music plays.
    int playSound(const std::string& name);
    // Starts the file as a further music track (earlier ones play on); 1, or -1 with a line naming the file, the
    // music left as it was.
    int play(const std::string& name, bool loop);

    static AudioFormat probeFormat(const std::string& path);
    // Sources made by all ZVAudio objects that OpenAL still holds.
    static size_t liveSourceCount();

private:
    int start(const std::string& name, bool music, bool loop);

    float musicVolume = 1.0f;
    float soundVolume = 1.0f;
};
