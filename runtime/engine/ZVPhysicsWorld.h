#pragma once

class ZVScene;

// The physics world of the current scene. Bodies and constraints arrive with
// the physics engine; until then a step simulates nothing.
class ZVPhysicsWorld {
public:
    ZVPhysicsWorld() { init(); }
    void init();
    void step(float dt);
    void removeScene(ZVScene* scene);
};
