#include "runtime/engine/graphics/ZVTexture.h"

#include <GLFW/glfw3.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/text_encoding.h"
#include "runtime/engine/core/ZVGlobals.h"

namespace {

// True when some GL context is current on this thread. Asking GLFW before
// glfwInit (or after glfwTerminate) is an error it would report; keep it quiet.
bool hasCurrentContext() {
    GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
    bool current = glfwGetCurrentContext() != nullptr;
    glfwSetErrorCallback(previous);
    return current;
}

}  // namespace

ZVTexture::ZVTexture(const std::string& path) {
    ZVGlobals* globals = ZVGlobals::instance();
    if (ZVTexture* cached = globals->getTexture(path)) {
        source = cached;
        channels = cached->channels;
        width = cached->width;
        height = cached->height;
        id = cached->id;
        return;
    }

    std::string file = platform::normaliseSeparators(utf8ToAnsi(path));
    // The reader the editor checks pictures with: a file the editor takes, the game draws.
    picturefile::Picture picture;
    bool notThere = false;
    const std::string problem = picturefile::decodeFile(file, picture, &notThere);
    if (problem.empty()) {
        width = picture.width;
        height = picture.height;
        channels = picture.channels;
        pending = std::move(picture.rgba);
        this->file = file;
        if (hasCurrentContext()) upload();
    } else {
        // A file that is there says why it is no picture.
        std::puts(("Failed to load texture: " + file + (notThere ? "" : " (" + problem + ")")).c_str());
        std::fflush(stdout);
    }
    // A path that failed stays cached too: it is never read again.
    globals->setTexture(path, this);
}

void ZVTexture::upload() {
    // A picture beyond GL's limit would give an incomplete texture, drawn black: it is not drawn at all.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest > 0 && (width > largest || height > largest)) {
        std::puts(("Texture too large: " + file + " is " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels; the GPU draws pictures up to " + std::to_string(largest) + "x" + std::to_string(largest))
                      .c_str());
        std::fflush(stdout);
        pending.reset();
        return;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pending.get());
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    id = static_cast<int>(name);
    pending.reset();
}

int ZVTexture::getId() {
    if (source != this) {
        id = source->getId();
        return id;
    }
    if (pending && hasCurrentContext()) upload();
    return id;
}

ZVPixels ZVTexture::readPixels() {
    ZVPixels image;
    int name = getId();
    if (name == -1 || width <= 0 || height <= 0 || !hasCurrentContext()) return image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
#ifdef CORVEX_GLES
    // OpenGL ES cannot read a texture directly: read it as a framebuffer's colour.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(name), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
#else
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
#endif
    return image;
}
