#include "runtime/engine/audio/sound_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>

SoundFileGlance glanceAtSoundFile(const std::string& path, AudioFormat format) {
    SoundFileGlance glance;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return glance;
    glance.found = true;
    if (info.st_size == 0)
        glance.error = "the file is empty";
    else if (info.st_size < 4 && format == kAudioUnknown)
        glance.error = "the file is too short to be a sound (" + std::to_string(info.st_size) + " bytes)";
    else if (!S_ISREG(info.st_mode))
        glance.error = "not a file";
    glance.key = path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
                 std::to_string(info.st_mtim.tv_nsec);
    return glance;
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
