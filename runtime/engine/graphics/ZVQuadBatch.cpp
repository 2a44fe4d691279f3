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

// True when every triangle has zero area: nothing of it can be rasterised.
bool zeroArea(const float* xyuv, int count) {
    for (int t = 0; t + 2 < count; t += 3) {
        const float* a = xyuv + t * 4;
        const float* b = a + 4;
        const float* c = a + 8;
        if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) != 0) return false;
    }
    return true;
}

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
    // Quads of zero alpha are dropped on the grounds of this blend function.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glReady = true;
}

void ZVQuadBatch::contextLost() {
    // The objects died with their context; nothing to delete.
    glReady = false;
    vertexCount = indexCount = 0;
    runScissored = false;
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

ZVQuadBatch::Bounds ZVQuadBatch::bounds(const float* xyuv, int count) {
    float minX = xyuv[0], maxX = xyuv[0], minY = xyuv[1], maxY = xyuv[1];
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, xyuv[i * 4]);
        maxX = std::max(maxX, xyuv[i * 4]);
        minY = std::min(minY, xyuv[i * 4 + 1]);
        maxY = std::max(maxY, xyuv[i * 4 + 1]);
    }
    // As the projection and the viewport place them.
    const ZVGlobals* globals = ZVGlobals::instance();
    double sx = static_cast<double>(globals->windowWidth) / globals->designWidth;
    double sy = static_cast<double>(globals->windowHeight) / globals->designHeight;
    double height = globals->windowHeight;
    return {minX * sx, height - maxY * sy, maxX * sx, height - minY * sy};
}

ZVQuadBatch::Clip ZVQuadBatch::classify(const Bounds& b, const int box[4]) {
    // An empty box lets nothing through.
    if (box[2] == 0 || box[3] == 0) return Clip::Outside;
    double x0 = box[0], y0 = box[1];
    double x1 = x0 + box[2], y1 = y0 + box[3];
    // Samples lie inside their pixels, so a quad that ends within a rounding
    // error of the box's edge covers no sample beyond it. Outside needs a
    // clear pixel: some drivers let a sample of the pixel next to a box
    // through. A NaN bound fails both tests and leaves the quad to the box.
    constexpr double kSlack = 1.0 / 1024;
    if (b.x0 >= x0 - kSlack && b.x1 <= x1 + kSlack && b.y0 >= y0 - kSlack && b.y1 <= y1 + kSlack) return Clip::Inside;
    if (b.x1 <= x0 - 1 || b.x0 >= x1 + 1 || b.y1 <= y0 - 1 || b.y0 >= y1 + 1) return Clip::Outside;
    return Clip::Cut;
}

void ZVQuadBatch::add(const float* xyuv, int count, int texture, const float colour[4]) {
    // With the blend function source alpha / one minus source alpha, a zero
    // alpha leaves every pixel as it was.
    if (count < 3 || colour[3] == 0 || zeroArea(xyuv, count)) return;
    Bounds quad = bounds(xyuv, count);
    bool needsBox = false;
    if (scissorEnabled) {
        Clip clip = classify(quad, scissorBox);
        if (clip == Clip::Outside) return;
        needsBox = clip == Clip::Cut;
    }
    // Whether the quad can join the pending run: a quad its box does not cut
    // joins any run whose box (if any) holds it; a cut quad joins a run with
    // its box, or one without a box whose quads all lie inside its box.
    bool joins = false;
    if (indexCount && texture == pendingTexture) {
        if (!needsBox)
            joins = !runScissored || inside(quad, runBox);
        else if (runScissored)
            joins = std::equal(runBox, runBox + 4, scissorBox);
        else
            joins = inside(runBounds, scissorBox);
    }
    if (!joins) {
        flush();
        runScissored = false;
        runBounds = quad;
    }
    if (needsBox && !runScissored) {
        runScissored = true;
        std::copy(scissorBox, scissorBox + 4, runBox);
    }
    runBounds = {std::min(runBounds.x0, quad.x0), std::min(runBounds.y0, quad.y0), std::max(runBounds.x1, quad.x1),
                 std::max(runBounds.y1, quad.y1)};
    pendingTexture = texture;
    append(xyuv, count, colour);
}

void ZVQuadBatch::append(const float* xyuv, int count, const float colour[4]) {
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
    // Quads already added keep the box they were added with.
    scissorEnabled = enabled;
    scissorBox[0] = x;
    scissorBox[1] = y;
    scissorBox[2] = std::max(0, width);
    scissorBox[3] = std::max(0, height);
}

// Makes GL's scissor state that of the pending run.
void ZVQuadBatch::applyScissor() {
    if (runScissored != appliedEnabled) {
        if (runScissored)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        appliedEnabled = runScissored;
    }
    if (runScissored && !std::equal(runBox, runBox + 4, appliedBox)) {
        glScissor(runBox[0], runBox[1], runBox[2], runBox[3]);
        std::copy(runBox, runBox + 4, appliedBox);
    }
}

void ZVQuadBatch::flush() {
    if (indexCount) drawRun();
    // Clears honour the scissor test: none is left on once no box is set.
    if (!scissorEnabled && appliedEnabled) {
        glDisable(GL_SCISSOR_TEST);
        appliedEnabled = false;
    }
}

void ZVQuadBatch::drawRun() {
    applyScissor();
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
