#pragma once
#include <cstddef>
#include <memory>

// Collects the quads of one frame and draws runs that share a texture and a
// scissor box with one indexed draw call. Quads keep their submission order,
// so the picture is the one separate draws would make. A quad given as two
// triangles that share an edge is stored as its four corners. A box matters
// only to quads that it cuts: a quad wholly inside the box set for it is drawn
// without one, or under the box of the run it joins when it lies inside that
// too, so clip boxes that cut nothing do not split runs. Quads that cannot
// show are dropped: zero alpha, zero area, or well outside their box.
// Anything that draws with GL outside the batch calls flush() first.
class ZVQuadBatch {
public:
    static ZVQuadBatch* instance();

    // Appends triangles: count vertices of (x, y, u, v) in design units, all
    // with one colour. texture -1 draws the colour alone.
    void add(const float* xyuv, int count, int texture, const float colour[4]);
    // Scissor state for the quads that follow; a box is in window pixels.
    // Negative sizes are clamped to 0 so no stale box is ever kept.
    void setScissor(bool enabled, int x = 0, int y = 0, int width = 0, int height = 0);
    // The scissor state for the quads that follow: whether a box is set, and the box.
    bool scissor(int box[4]) const {
        for (int i = 0; i < 4; ++i) box[i] = scissorBox[i];
        return scissorEnabled;
    }
    // Draws what is pending.
    void flush();
    // Forgets the GL objects (the context that held them is gone).
    void contextLost();

private:
    ZVQuadBatch() = default;
    void ensureGL();
    // A quad's bounds in window pixels: left, bottom, right, top (y up).
    struct Bounds {
        double x0, y0, x1, y1;
    };
    enum class Clip { Inside, Cut, Outside };
    static Bounds bounds(const float* xyuv, int count);
    static Clip classify(const Bounds& b, const int box[4]);
    static bool inside(const Bounds& b, const int box[4]) { return classify(b, box) == Clip::Inside; }
    void append(const float* xyuv, int count, const float colour[4]);
    void applyScissor();
    // Draws the pending run with one call and empties the batch.
    void drawRun();

    float* grow(std::size_t vertexCount, std::size_t indexCount);

    // 8 floats per vertex: x, y, u, v, r, g, b, a. Plain arrays: growing them
    // must not clear what is about to be written anyway.
    std::unique_ptr<float[]> vertices;
    std::size_t vertexCount = 0, vertexCapacity = 0;
    std::unique_ptr<unsigned int[]> indices;
    std::size_t indexCount = 0, indexCapacity = 0;
    int pendingTexture = -1;
    // The box set for the quads that follow.
    bool scissorEnabled = false;
    int scissorBox[4] = {0, 0, 0, 0};
    // The box the pending run is drawn with, and the bounds of its quads.
    bool runScissored = false;
    int runBox[4] = {0, 0, 0, 0};
    Bounds runBounds{0, 0, 0, 0};
    bool appliedEnabled = false;
    int appliedBox[4] = {-1, -1, -1, -1};
    bool glReady = false;
    unsigned int program = 0;
    unsigned int vertexArray = 0;
    unsigned int vertexBuffer = 0;
    unsigned int indexBuffer = 0;
    unsigned int whiteTexture = 0;
    int projectionLocation = -1;
    std::size_t bufferCapacity = 0;
    std::size_t indexBufferCapacity = 0;
};
