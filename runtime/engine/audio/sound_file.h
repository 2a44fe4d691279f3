#pragma once
// What a glance at a sound file tells before anything decodes it, shared by the desktop's and the page's ZVAudio.
#include <string>

#include "runtime/engine/audio/ZVAudio.h"

struct SoundFileGlance {
    bool found = false;  // false when the file cannot be looked at (probeFormat has named it)
    std::string error;   // why the file cannot be a sound, from its size and kind; empty when it may be one
    std::string key;     // the file as it is now: a file changed since its last play is decoded anew
};

// FLAC and unknown kinds are left to the caller, which names them as its decoders do.
SoundFileGlance glanceAtSoundFile(const std::string& path, AudioFormat format);
