#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZVScrollView;

using UpdateCallback = std::function<void(float dt)>;

// A stored script callback. Calling it keeps the function alive for the
// call, so a callback may replace itself while it runs; copies are cheap.
template <class F>
class SharedCallback {
public:
    SharedCallback& operator=(F f) {
        fn = f ? std::make_shared<const F>(std::move(f)) : nullptr;
        return *this;
    }
    explicit operator bool() const { return fn != nullptr; }
    template <class... Args>
    void operator()(Args... args) const {
        std::shared_ptr<const F> keep = fn;
        if (keep) (*keep)(args...);
    }

private:
    std::shared_ptr<const F> fn;
};

struct ZVVec2f {
    float x = 0;
    float y = 0;
};
struct ZVColor {
    float r = 1, g = 1, b = 1, a = 1;
};
struct ZVRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// Base of everything a scene shows (main thread only, see ZVGame.h): a coloured, optionally rotated rectangle
// with children drawn clipped to it, a per-frame callback and the physics
// properties the physics world reads and writes.
//
// Nodes own no GL objects: they submit their quads to ZVQuadBatch, so a node
// may be built before the window (and its GL context) exists.
class ZVNode {
public:
    ZVNode();
    virtual ~ZVNode();
    ZVNode(const ZVNode&) = delete;
    ZVNode& operator=(const ZVNode&) = delete;

    virtual void update(float dt);
    virtual void draw();
    // Where the parent's frame starts, in design units.
    virtual ZVVec2f parentOrigin();
    virtual void press(float x, float y, int button);
    virtual void release(float x, float y, int button);
    virtual void move(float x, float y);
    virtual void initGL();
    // The node as a scroll view when it is exactly one.
    virtual ZVScrollView* asScrollView() { return nullptr; }
    // Offset a parent adds to its children's origin (a scroll view's scroll).
    virtual ZVVec2f childOffset() const { return {}; }

    // False (and nothing changes) when child is this node or would become its
    // own ancestor: the tree stays a tree.
    bool addNode(ZVNode* child);
    void removeNode(ZVNode* child);
    std::vector<ZVNode*> getNodes() const { return children; }
    const std::vector<ZVNode*>& childList() const { return children; }
    ZVNode* getParent() const { return parent; }
    // Makes this node a member sprite of owner (a widget's thumb, bar or background: owned and drawn by the widget,
    // not its child): while it has no parent it is placed in the owner's parent's frame and clipped as the owner is.
    void setFrameOwner(ZVNode* owner) { frameOwner = owner; }

    void setPosition(float x, float y) { position = {x, y}; }
    void setPositionVec(ZVVec2f p) { position = p; }
    ZVVec2f getPosition() const { return position; }
    void setSize(float w, float h);
    void setSizeVec(ZVVec2f s) { setSize(s.x, s.y); }
    ZVVec2f getSize() const { return size; }
    void setRotate(float degrees);
    float getRotate() const { return rotation; }
    void setColor(const ZVColor& c) { colour = c; }
    ZVColor getColor() const { return colour; }
    void setName(const std::string& text) { name = text; }
    std::string getName() const { return name; }
    void setHide(bool flag) { hidden = flag; }
    bool isHide() const { return hidden; }
    void upDate(UpdateCallback callback) { updateCallback = std::move(callback); }
    bool isContainPostion(float x, float y);
    bool isPress() const { return pressed; }

    void useBoxBody() { bodySwitch = 1.0f, bodyType = 0; }
    void useSphereBody() { bodySwitch = 1.0f, bodyType = 1; }
    void useCapsuleShape() { bodySwitch = 1.0f, bodyType = 2; }
    void removeBody() { bodySwitch = 0; }
    bool hasBody() const { return bodySwitch != 0; }
    int getBodyType() const { return bodyType; }
    void setMass(float v) { mass = v; }
    float getMass() const { return mass; }
    void setRestitution(float v) { restitution = v; }
    float getRestitution() const { return restitution; }
    void setFriction(float v) { friction = v; }
    float getFriction() const { return friction; }
    void setStepHeight(float v) { stepHeight = v; }
    float getStepHeight() const { return stepHeight; }
    void setJumpSpeed(float v) { jumpSpeed = v; }
    float getJumpSpeed() const { return jumpSpeed; }
    void setFallSpeed(float v) { fallSpeed = v; }
    float getFallSpeed() const { return fallSpeed; }
    void setMaxSlope(float v) { maxSlope = v; }
    float getMaxSlope() const { return maxSlope; }
    void setSpeed(float x, float y) { speed = {x, y}; }
    ZVVec2f getSpeed() const { return speed; }
    void setCentralForce(float x, float y) { centralForce = {x, y}; }
    ZVVec2f getCentralForce() const { return centralForce; }
    void setCentralImpulse(float x, float y) { centralImpulse = {x, y}; }
    ZVVec2f getCentralImpulse() const { return centralImpulse; }
    void setMoveSpeed(float x, float y) { moveSpeed = {x, y}; }
    ZVVec2f getMoveSpeed() const { return moveSpeed; }
    void jump() { jumpRequested = true; }
    bool isJump() const { return jumpRequested; }
    void setJump(bool flag) { jumpRequested = flag; }
    bool onGround() const { return grounded; }
    void setOnGround(bool flag) { grounded = flag; }

    // The node's transform for drawing: unit square -> design units, as a
    // 2x3 affine matrix (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.
    void modelTransform(float out[6]);
    // Submits triangles of unit-square vertices (x, y, u, v) through the
    // node's transform, in the given colour; texture -1 for none.
    void drawVertices(const float* unitXyuv, int count, int texture, const ZVColor& c);
    // The unit quad in the node's colour.
    void drawQuad(int texture = -1);
    // Children, clipped to this node's rectangle within every box already in force.
    void drawChildren();
    // Clip rectangle in design units, from the parent chain.
    ZVRect clipRect();

protected:
    ZVVec2f position;
    ZVVec2f size;
    ZVNode* parent = nullptr;
    std::vector<ZVNode*> children;
    bool hidden = false;
    float rotation = 0;
    ZVColor colour;
    std::string name;
    SharedCallback<UpdateCallback> updateCallback;
    int bodyType = 0;
    float mass = 0;
    float restitution = 0;
    float friction = 0;
    ZVVec2f speed;
    ZVVec2f centralForce;
    ZVVec2f centralImpulse;
    float bodySwitch = 0;
    float stepHeight = 0.35f;
    float jumpSpeed = 7;
    float fallSpeed = 55;
    float maxSlope = 45;
    ZVVec2f moveSpeed;
    bool pressed = false;
    bool jumpRequested = false;
    bool grounded = false;

private:
    bool reaches(const ZVNode* target, std::vector<const ZVNode*>& seen) const;
    // Whether target is this node or lies above it: a parent or a member sprite's owner, at any depth.
    bool liesUnder(const ZVNode* target) const;
    // The node whose frame this one is placed in: the parent, or for a member sprite without one its owner's.
    ZVNode* frameParent() const;

    ZVNode* frameOwner = nullptr;
};

// While it lives, what is drawn is clipped to a design-unit rectangle within the box already in force (clip boxes
// nest: a node's own box never lets it draw outside an ancestor's); afterwards the outer box is in force again.
class ZVClipScope {
public:
    ZVClipScope(float x, float y, float width, float height);
    ~ZVClipScope();
    ZVClipScope(const ZVClipScope&) = delete;
    ZVClipScope& operator=(const ZVClipScope&) = delete;

private:
    bool outerEnabled = false;
    int outer[4] = {0, 0, 0, 0};
};
