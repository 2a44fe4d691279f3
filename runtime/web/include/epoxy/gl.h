#pragma once
// Browser build: the engine's GL calls go to WebGL 2 through OpenGL ES 3.0.
#include <GLES3/gl3.h>

// The desktop checks for a 3.3 context; a WebGL 2 context offers what the engine uses.
static inline int epoxy_gl_version(void) {
    return 33;
}
