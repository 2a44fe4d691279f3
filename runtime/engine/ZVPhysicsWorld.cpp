/*
 * All three calls are empty; init, step and removeScene change nothing.
 */
#include "ZVPhysicsWorld.h"

void ZVPhysicsWorld::init() {}
void ZVPhysicsWorld::step(float) {}
void ZVPhysicsWorld::removeScene(ZVScene*) {}
