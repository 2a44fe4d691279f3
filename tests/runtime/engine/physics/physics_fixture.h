#pragma once
// A real physics world over a real scene made current, stepped at a fixed 1/60 s.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/physics/ZVPhysicsWorld.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/scene/ZVScene.h"

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override { ZVGlobals::instance()->currentScene = &scene; }
    void TearDown() override { ZVGlobals::instance()->currentScene = nullptr; }

    ZVNode* node(float x, float y, float w, float h) {
        nodes.push_back(std::make_unique<ZVNode>());
        ZVNode* n = nodes.back().get();
        n->setPosition(x, y);
        n->setSize(w, h);
        return n;
    }
    // A box body in the scene; mass 0 is static.
    ZVNode* box(float x, float y, float w, float h, float mass) {
        ZVNode* n = node(x, y, w, h);
        n->useBoxBody();
        n->setMass(mass);
        target->addNode(n);
        return n;
    }
    // A new empty scene, made current; box() adds to it from now on.
    ZVScene& freshScene() {
        scenes.push_back(std::make_unique<ZVScene>());
        target = scenes.back().get();
        ZVGlobals::instance()->currentScene = target;
        return *target;
    }
    // A static floor whose top edge is at y.
    ZVNode* floorAt(float y) { return box(0, y, 2000, 50, 0); }

    void steps(int n) {
        for (int i = 0; i < n; ++i) world->step(kFrame);
    }
    // Steps until cond holds, at most limit steps.
    bool stepUntil(const std::function<bool()>& cond, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (cond()) return true;
            world->step(kFrame);
        }
        return cond();
    }

    btVector3 origin(ZVNode* n) const { return world->bodyOf(n)->getCenterOfMassTransform().getOrigin(); }
    // A pivot given in a node's body frame, in world coordinates.
    btVector3 worldPoint(ZVNode* n, float px, float py) const {
        return world->bodyOf(n)->getCenterOfMassTransform() * btVector3(px, py, 0);
    }

    std::vector<std::unique_ptr<ZVNode>> nodes;  // outlive the world
    ZVScene scene;
    std::vector<std::unique_ptr<ZVScene>> scenes;
    ZVScene* target = &scene;
    std::unique_ptr<ZVPhysicsWorld> world = std::make_unique<ZVPhysicsWorld>();
};
