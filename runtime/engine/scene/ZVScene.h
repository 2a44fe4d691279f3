#pragma once
#include <functional>
#include <vector>

#include "runtime/engine/scene/ZVNode.h"

class ZVTexture;
class ZVPoint2PointConstraint;
class ZVSliderConstraint;
class ZVHingeConstraint;
class ZVConeTwistConstraint;

using TouchCallback = std::function<void(float x, float y)>;

// One screen of the game: a full-window background, the top-level nodes, four
// script callbacks and the physics constraint records. Like nodes, a scene
// draws through ZVQuadBatch and may be built before the window exists.
class ZVScene {
public:
    ZVScene();
    virtual ~ZVScene();
    ZVScene(const ZVScene&) = delete;
    ZVScene& operator=(const ZVScene&) = delete;

    virtual void press(float x, float y);
    virtual void release(float x, float y);
    virtual void move(float x, float y);

    void addNode(ZVNode* node) { nodes.push_back(node); }
    void removeNode(ZVNode* node);
    std::vector<ZVNode*> getNodes() const { return nodes; }
    const std::vector<ZVNode*>& nodeList() const { return nodes; }
    void setBg(ZVTexture* texture) { background = texture; }
    ZVTexture* getBg() const { return background; }
    void setColor(const ZVColor& c) { colour = c; }
    ZVColor getColor() const { return colour; }
    void upDate(UpdateCallback callback) { updateCallback = std::move(callback); }
    void onPress(TouchCallback callback) { pressCallback = std::move(callback); }
    void onRelease(TouchCallback callback) { releaseCallback = std::move(callback); }
    void onMove(TouchCallback callback) { moveCallback = std::move(callback); }
    bool isPressed() const { return pressed; }

    void addPointConstraint(ZVPoint2PointConstraint* c) { pointConstraints.push_back(c); }
    void addSliderConstraint(ZVSliderConstraint* c) { sliderConstraints.push_back(c); }
    void addHingeConstraint(ZVHingeConstraint* c) { hingeConstraints.push_back(c); }
    void addConTwistConstraint(ZVConeTwistConstraint* c) { coneTwistConstraints.push_back(c); }
    const std::vector<ZVPoint2PointConstraint*>& getPointConstraints() const { return pointConstraints; }
    const std::vector<ZVSliderConstraint*>& getSliderConstraints() const { return sliderConstraints; }
    const std::vector<ZVHingeConstraint*>& getHingeConstraints() const { return hingeConstraints; }
    const std::vector<ZVConeTwistConstraint*>& getConTwistConstraints() const { return coneTwistConstraints; }

    void update(float dt);
    void draw();

private:
    ZVTexture* background = nullptr;
    ZVColor colour;
    std::vector<ZVNode*> nodes;
    SharedCallback<UpdateCallback> updateCallback;
    SharedCallback<TouchCallback> pressCallback;
    SharedCallback<TouchCallback> releaseCallback;
    SharedCallback<TouchCallback> moveCallback;
    bool pressed = false;
    std::vector<ZVPoint2PointConstraint*> pointConstraints;
    std::vector<ZVSliderConstraint*> sliderConstraints;
    std::vector<ZVHingeConstraint*> hingeConstraints;
    std::vector<ZVConeTwistConstraint*> coneTwistConstraints;
};
