// stb_vorbis compiled once for the browser build (the desktop links Debian's libstb).
#include <stb/stb_vorbis.h>
