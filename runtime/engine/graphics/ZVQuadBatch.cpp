#include "runtime/engine/graphics/ZVQuadBatch.h"

#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVShader.h"
#include "runtime/engine/graphics/ZVTextRenderer.h"
#include "runtime/engine/graphics/shader_sources.h"

namespace {

constexpr int kFloatsPerVertex = 8;
ZVShader* batchShader = nullptr;

// The software GL driver allocates and frees several megabytes of frame
// buffers every frame. With the allocator's defaults that memory goes back to
// the system at each free and is faulted in, page by page, at the next frame,
// which costs a third of a frame. Large blocks stay in the heap instead.
void keepLargeBlocksMapped() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

}  // namespace

ZVQuadBatch* ZVQuadBatch::instance() {
    static ZVQuadBatch* batch = (keepLargeBlocksMapped(), new ZVQuadBatch());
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
    glGenBuffers(1, &indexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    bufferCapacity = 0;
    indexBufferCapacity = 0;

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
    vertexCount = indexCount = 0;
    appliedBox[0] = appliedBox[1] = appliedBox[2] = appliedBox[3] = -1;
    appliedEnabled = false;
    batchShader = nullptr;  // its program went with the context
    ZVTextRenderer::contextLost();
}

float* ZVQuadBatch::grow(std::size_t newVertices, std::size_t newIndices) {
    if (vertexCount + newVertices > vertexCapacity) {
        std::size_t capacity = std::max(vertexCount + newVertices, vertexCapacity * 2);
        std::unique_ptr<float[]> larger(new float[capacity * kFloatsPerVertex]);
        if (vertexCount) std::memcpy(larger.get(), vertices.get(), vertexCount * kFloatsPerVertex * sizeof(float));
        vertices = std::move(larger);
        vertexCapacity = capacity;
    }
    if (indexCount + newIndices > indexCapacity) {
        std::size_t capacity = std::max(indexCount + newIndices, indexCapacity * 2);
        std::unique_ptr<unsigned int[]> larger(new unsigned int[capacity]);
        if (indexCount) std::memcpy(larger.get(), indices.get(), indexCount * sizeof(unsigned int));
        indices = std::move(larger);
        indexCapacity = capacity;
    }
    return vertices.get() + vertexCount * kFloatsPerVertex;
}

void ZVQuadBatch::add(const float* xyuv, int count, int texture, const float colour[4]) {
    if (count <= 0) return;
    if (indexCount && texture != pendingTexture) flush();
    pendingTexture = texture;
    auto same = [xyuv](int a, int b) { return std::memcmp(xyuv + a * 4, xyuv + b * 4, 4 * sizeof(float)) == 0; };
    // Two triangles (a, b, c) and (a, ., .) sharing an edge: four corners.
    static const int kSharedB[4] = {0, 1, 2, 4}, kSharedBIndices[6] = {0, 1, 2, 0, 3, 1};
    static const int kSharedC[4] = {0, 1, 2, 5}, kSharedCIndices[6] = {0, 1, 2, 0, 2, 3};
    const int* corners = nullptr;
    const int* pattern = nullptr;
    if (count == 6 && same(3, 0)) {
        if (same(5, 1)) {
            corners = kSharedB;
            pattern = kSharedBIndices;
        } else if (same(4, 2)) {
            corners = kSharedC;
            pattern = kSharedCIndices;
        }
    }
    unsigned int base = static_cast<unsigned int>(vertexCount);
    if (corners) {
        float* out = grow(4, 6);
        for (int i = 0; i < 4; ++i, out += kFloatsPerVertex) {
            std::memcpy(out, xyuv + corners[i] * 4, 4 * sizeof(float));
            std::memcpy(out + 4, colour, 4 * sizeof(float));
        }
        for (int i = 0; i < 6; ++i)
            indices[indexCount + static_cast<size_t>(i)] = base + static_cast<unsigned int>(pattern[i]);
        vertexCount += 4;
        indexCount += 6;
        return;
    }
    float* out = grow(static_cast<size_t>(count), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i, out += kFloatsPerVertex, xyuv += 4) {
        std::memcpy(out, xyuv, 4 * sizeof(float));
        std::memcpy(out + 4, colour, 4 * sizeof(float));
        indices[indexCount + static_cast<size_t>(i)] = base + static_cast<unsigned int>(i);
    }
    vertexCount += static_cast<size_t>(count);
    indexCount += static_cast<size_t>(count);
}

void ZVQuadBatch::setScissor(bool enabled, int x, int y, int width, int height) {
    int box[4] = {x, y, std::max(0, width), std::max(0, height)};
    bool same = enabled == scissorEnabled && (!enabled || std::equal(box, box + 4, scissorBox));
    if (same) return;
    if (indexCount) flush();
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
    if (!indexCount) return;
    ensureGL();
    float projection[16];
    ZVGlobals::instance()->designProjection(projection);

    batchShader->use();
    glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pendingTexture == -1 ? whiteTexture : static_cast<GLuint>(pendingTexture));
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // Fresh storage each flush, so the driver need not wait for the last draw.
    size_t bytes = vertexCount * kFloatsPerVertex * sizeof(float);
    if (bytes > bufferCapacity) bufferCapacity = std::max(bytes, bufferCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.get());
    size_t indexBytes = indexCount * sizeof(unsigned int);
    if (indexBytes > indexBufferCapacity) indexBufferCapacity = std::max(indexBytes, indexBufferCapacity * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBufferCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indexBytes), indices.get());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    vertexCount = indexCount = 0;
}
