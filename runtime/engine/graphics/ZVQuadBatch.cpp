#include "runtime/engine/graphics/ZVQuadBatch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVShader.h"
#include "runtime/engine/graphics/shader_sources.h"

namespace {

constexpr int kFloatsPerVertex = 8;
ZVShader* batchShader = nullptr;

}  // namespace

ZVQuadBatch* ZVQuadBatch::instance() {
    static ZVQuadBatch* batch = new ZVQuadBatch();
    return batch;
}

void ZVQuadBatch::ensureGL() {
    if (glReady) return;
    batchShader = new ZVShader(batchVertexSource, batchFragmentSource);
    program = batchShader->getProgram();
    projectionLocation = glGetUniformLocation(program, "projection");
    batchShader->use();
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    bufferCapacity = 0;

    // Untextured quads sample one opaque white texel: colour * 1.0 is the colour exactly.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glReady = true;
}

void ZVQuadBatch::contextLost() {
    // The objects died with their context; nothing to delete.
    glReady = false;
    vertices.clear();
    appliedBox[0] = appliedBox[1] = appliedBox[2] = appliedBox[3] = -1;
    appliedEnabled = false;
    batchShader = nullptr;  // its program went with the context
}

void ZVQuadBatch::add(const float* xyuv, int count, int texture, const float colour[4]) {
    if (count <= 0) return;
    if (!vertices.empty() && texture != pendingTexture) flush();
    pendingTexture = texture;
    size_t at = vertices.size();
    vertices.resize(at + static_cast<size_t>(count) * kFloatsPerVertex);
    float* out = vertices.data() + at;
    for (int i = 0; i < count; ++i, out += kFloatsPerVertex, xyuv += 4) {
        std::memcpy(out, xyuv, 4 * sizeof(float));
        std::memcpy(out + 4, colour, 4 * sizeof(float));
    }
}

void ZVQuadBatch::setScissor(bool enabled, int x, int y, int width, int height) {
    int box[4] = {x, y, std::max(0, width), std::max(0, height)};
    bool same = enabled == scissorEnabled && (!enabled || std::equal(box, box + 4, scissorBox));
    if (same) return;
    if (!vertices.empty()) flush();
    scissorEnabled = enabled;
    std::copy(box, box + 4, scissorBox);
}

void ZVQuadBatch::applyScissor() {
    if (scissorEnabled != appliedEnabled) {
        if (scissorEnabled)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        appliedEnabled = scissorEnabled;
    }
    if (scissorEnabled && !std::equal(scissorBox, scissorBox + 4, appliedBox)) {
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        std::copy(scissorBox, scissorBox + 4, appliedBox);
    }
}

void ZVQuadBatch::flush() {
    applyScissor();
    if (vertices.empty()) return;
    ensureGL();
    float projection[16];
    ZVGlobals::instance()->designProjection(projection);

    batchShader->use();
    glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pendingTexture == -1 ? whiteTexture : static_cast<GLuint>(pendingTexture));
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    size_t bytes = vertices.size() * sizeof(float);
    if (bytes > bufferCapacity) bufferCapacity = std::max(bytes, bufferCapacity * 2);
    // Fresh storage each flush, so the driver need not wait for the last draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / kFloatsPerVertex));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    vertices.clear();
}
