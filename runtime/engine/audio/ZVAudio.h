#pragma once
// Music and sound effects through OpenAL. Every ZVAudio shares one device and
// context; each has its own current music source. Sources and buffers of
// finished sounds are reclaimed as new ones start. Main thread only.
#include <cstddef>
#include <string>

// What probeFormat tells: 0 WAV, 1 Ogg Vorbis, 2 MP3, 3 FLAC, 4 unknown or unreadable.
using AudioFormat = int;
enum : int { kAudioWav = 0, kAudioOgg = 1, kAudioMp3 = 2, kAudioFlac = 3, kAudioUnknown = 4 };

class ZVAudio {
public:
    ZVAudio();

    int playMusic(const std::string& name);     // looping
    int playMusicOne(const std::string& name);  // once
    int stopMusic();
    void setMusicVolume(float value);
    float getMusicVolume() const { return musicVolume; }
    void setSoundVolume(float value);
    float getSoundVolume() const { return soundVolume; }
    // Plays the file once on a source of its own at the sound volume; 1, or -1 when OpenAL has no source.
    int playSound(const std::string& name);
    // Loads the file into a new music buffer and starts it on a new music source.
    int play(const std::string& name, bool loop);

    static AudioFormat probeFormat(const std::string& path);
    // Sources made by all ZVAudio objects that OpenAL still holds.
    static size_t liveSourceCount();

private:
    int start(const std::string& name, bool music, bool loop);

    unsigned musicBuffer = 0;
    unsigned musicSource = 0;
    float musicVolume = 1.0f;
    float soundVolume = 1.0f;
};
