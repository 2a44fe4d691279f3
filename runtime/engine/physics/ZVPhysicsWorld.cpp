#include "runtime/engine/physics/ZVPhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/physics/ZVConstraints.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/scene/ZVScene.h"

namespace {

const btVector3 kGravity(0, 9.8f, 0);
// Turned by Bullet into the up direction (0, -1, 0), up on screen, and a gravity of 29.4.
const btVector3 kCharacterGravity(0, 29.4f, 0);
constexpr float kTimeScale = 6.0f;
constexpr int kMaxSubSteps = 30;
constexpr float kFixedSubStep = 1.0f / 60.0f;
constexpr float kBoxHalfDepth = 100.0f;

// Bullet's solver sizes some of its work arrays to exactly what a group needs, so a
// pile whose contact count creeps up reallocates them at every step. This one keeps
// them at twice the largest need seen.
class HeadroomSolver : public btSequentialImpulseConstraintSolver {
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override {
        int contacts = 0;
        for (int i = 0; i < numManifolds; ++i) contacts += manifolds[i]->getNumContacts();
        // Joint rows: at most six per constraint.
        const int rows = numConstraints * 6;
        reserveTwice(m_tmpSolverBodyPool, numBodies + 1);
        reserveTwice(m_tmpSolverContactConstraintPool, contacts);
        reserveTwice(m_tmpSolverContactFrictionConstraintPool, contacts * 2);
        reserveTwice(m_tmpSolverContactRollingFrictionConstraintPool, contacts * 3);
        reserveTwice(m_tmpSolverNonContactConstraintPool, rows);
        reserveTwice(m_orderTmpConstraintPool, contacts);
        reserveTwice(m_orderFrictionConstraintPool, contacts * 2);
        reserveTwice(m_orderNonContactConstraintPool, rows);
        reserveTwice(m_tmpConstraintSizesPool, numConstraints);
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, info, debugDrawer, dispatcher);
    }

private:
    template <class T>
    static void reserveTwice(btAlignedObjectArray<T>& array, int needed) {
        if (array.capacity() < needed) array.reserve(needed * 2);
    }
};

// Bullet's world visits every non-static body at each sub-step, asleep or not. A sleeping body has
// no velocity (Bullet zeroes it when its island goes to sleep) and no force, so those visits give back
// the same values each time; this world computes them once, when the body falls asleep, and then
// leaves it alone. A body wakes as before: through its island when something awake touches it or a
// constraint joins it to something awake, or when a force wakes it.
class RestingWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }

    void updateActivationState(btScalar timeStep) override {
        btDiscreteDynamicsWorld::updateActivationState(timeStep);
        // The prediction Bullet would make at each sub-step of its sleep, made once: woken by a pair
        // or a constraint, the body's bounds take it in as they would have.
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isActive()) {
                body->setUserIndex3(kAwake);
            } else if (body->getUserIndex3() != kPredictedAsleep && !body->isStaticOrKinematicObject()) {
                body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
                body->setUserIndex3(kPredictedAsleep);
            }
        }
    }

    // The engine sets no body a motion threshold for continuous collision, so Bullet's pass that
    // looks for fast bodies would only predict every awake body's move and drop the result.
    void createPredictiveContacts(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            if (m_nonStaticRigidBodies[i]->getCcdMotionThreshold() > 0) {
                btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
                return;
            }
        }
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
    }

    // With every body asleep and no character, a sub-step finds no pair to collide, no island to
    // solve and nothing to move or wake; only the broadphase tidies its tree and drops stale pairs,
    // and that still runs, so that what later wakes meets the same pairs in the same order.
    void internalSingleStepSimulation(btScalar timeStep) override {
        if (anyAwake())
            btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
        else
            computeOverlappingPairs();
    }

private:
    // Kept in each body's third user index, which nothing else here uses.
    static constexpr int kAwake = -1;
    static constexpr int kPredictedAsleep = 1;

    bool anyAwake() const {
        if (m_actions.size() > 0) return true;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (m_nonStaticRigidBodies[i]->isActive()) return true;
        return false;
    }
};

btTransform frameAt(const ZVVec3f& pivot) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(pivot.x, pivot.y, 0));
    return t;
}

btVector3 pivotOf(const ZVVec3f& pivot) {
    return btVector3(pivot.x, pivot.y, 0);
}

}  // namespace

ZVPhysicsWorld::ZVPhysicsWorld() {
    init();
}

ZVPhysicsWorld::~ZVPhysicsWorld() {
    teardown();
}

void ZVPhysicsWorld::init() {
    teardown();
    collisionConfiguration = new btDefaultCollisionConfiguration();
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    broadphase = new btDbvtBroadphase();
    solver = new HeadroomSolver();
    dynamicsWorld = new RestingWorld(dispatcher, broadphase, solver, collisionConfiguration);
    dynamicsWorld->setGravity(kGravity);
    // Only moving objects need new bounds at each sub-step; a resting pile then costs next to nothing.
    dynamicsWorld->setForceUpdateAllAabbs(false);
    // Lets ghost objects keep their own overlap lists.
    ghostPairCallback = new btGhostPairCallback();
    dynamicsWorld->getBroadphase()->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback);
}

void ZVPhysicsWorld::teardown() {
    // Constraints before the bodies they join, then the world before its parts.
    while (!constraints.empty()) destroyConstraint(constraints.begin()->first);
    while (!bodies.empty()) destroyRigidBody(bodies.begin());
    while (!characters.empty()) destroyCharacter(characters.begin());
    skipped.clear();
    delete dynamicsWorld;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete collisionConfiguration;
    delete ghostPairCallback;
    dynamicsWorld = nullptr;
    solver = nullptr;
    broadphase = nullptr;
    dispatcher = nullptr;
    collisionConfiguration = nullptr;
    ghostPairCallback = nullptr;
}

btRigidBody* ZVPhysicsWorld::bodyOf(const ZVNode* node) const {
    auto it = bodies.find(node);
    return it == bodies.end() ? nullptr : it->second.body;
}

const ZVCharacterBody* ZVPhysicsWorld::characterOf(const ZVNode* node) const {
    auto it = characters.find(node);
    return it == characters.end() ? nullptr : it->second.character;
}

btTypedConstraint* ZVPhysicsWorld::constraintOf(const void* record) const {
    auto it = constraints.find(record);
    return it == constraints.end() ? nullptr : it->second;
}

void ZVPhysicsWorld::step(float dt) {
    // Nothing here allocates once the scene's bodies exist: presence and visits are
    // marked in the map entries with the step's number.
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    static const std::vector<ZVNode*> kNoNodes;
    const std::vector<ZVNode*>& nodes = scene ? scene->nodeList() : kNoNodes;
    const std::uint64_t now = ++stepCount;

    for (ZVNode* node : nodes) {
        if (!node) continue;
        if (auto b = bodies.find(node); b != bodies.end()) {
            b->second.seen = now;
        } else if (auto c = characters.find(node); c != characters.end()) {
            c->second.seen = now;
        }
    }

    // Bodies whose node was switched off or left the scene's top level go first,
    // so no invisible collider stays behind.
    for (auto it = bodies.begin(); it != bodies.end();) {
        auto next = std::next(it);
        if (!it->first->hasBody() || it->second.seen != now) destroyRigidBody(it);
        it = next;
    }
    for (auto it = characters.begin(); it != characters.end();) {
        auto next = std::next(it);
        if (!it->first->hasBody() || it->second.seen != now) destroyCharacter(it);
        it = next;
    }

    // Last to first; a node listed twice is visited once.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        ZVNode* node = *it;
        if (!node || !node->hasBody()) continue;
        if (auto b = bodies.find(node); b != bodies.end()) {
            if (b->second.updated == now) continue;
            b->second.updated = now;
            updateRigidBody(node, b->second.body);
        } else if (auto c = characters.find(node); c != characters.end()) {
            if (c->second.updated == now) continue;
            c->second.updated = now;
            updateCharacter(node, c->second.character, dt);
        } else if (node->getBodyType() == 2) {
            createCharacter(node);
        } else {
            createRigidBody(node);
        }
    }

    if (scene) buildConstraints(scene);

    if (std::isfinite(dt) && dt > 0) dynamicsWorld->stepSimulation(dt * kTimeScale, kMaxSubSteps, kFixedSubStep);
}

void ZVPhysicsWorld::removeScene(ZVScene* scene) {
    if (!scene) return;
    for (auto* r : scene->getPointConstraints()) destroyConstraint(r);
    for (auto* r : scene->getHingeConstraints()) destroyConstraint(r);
    for (auto* r : scene->getSliderConstraints()) destroyConstraint(r);
    for (auto* r : scene->getConTwistConstraints()) destroyConstraint(r);
    for (ZVNode* node : scene->nodeList()) {
        if (auto it = bodies.find(node); it != bodies.end()) destroyRigidBody(it);
        if (auto it = characters.find(node); it != characters.end()) destroyCharacter(it);
    }
}

void ZVPhysicsWorld::createRigidBody(ZVNode* node) {
    const ZVVec2f pos = node->getPosition();
    const ZVVec2f size = node->getSize();
    btCollisionShape* shape;
    if (node->getBodyType() == 1)
        shape = new btSphereShape(size.x / 2);
    else
        shape = new btBoxShape(btVector3(size.x / 2, size.y / 2, kBoxHalfDepth));

    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(pos.x + size.x / 2, pos.y + size.y / 2, 0));

    const float mass = node->getMass();
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);

    auto* motionState = new btDefaultMotionState(start);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, inertia);
    info.m_friction = node->getFriction();
    auto* body = new btRigidBody(info);
    body->setRestitution(node->getRestitution());
    if (mass > 0) {
        const ZVVec2f speed = node->getSpeed();
        const ZVVec2f impulse = node->getCentralImpulse();
        body->setLinearVelocity(btVector3(speed.x, speed.y, 0));
        body->setActivationState(ACTIVE_TAG);
        body->applyCentralImpulse(btVector3(impulse.x, impulse.y, 0));
        body->setDamping(0.1f, 0.2f);
        // A 2D game's bodies move only in the x-y plane and turn only about z.
        body->setLinearFactor(btVector3(1, 1, 0));
        body->setAngularFactor(btVector3(0, 0, 1));
    }
    dynamicsWorld->addRigidBody(body);
    bodies[node] = BodyEntry{body, stepCount, stepCount};
}

void ZVPhysicsWorld::updateRigidBody(ZVNode* node, btRigidBody* body) {
    if (node->getMass() > 0) {
        // A zero force would add nothing; most bodies have none, and a sleeping one must stay asleep.
        const ZVVec2f force = node->getCentralForce();
        if (force.x != 0 || force.y != 0) {
            body->applyCentralForce(btVector3(force.x, force.y, 0));
            body->activate(true);
        }
    }
    body->setFriction(node->getFriction());
    // The motion state's transform as getWorldTransform gives it, without undoing the centre-of-mass
    // offset, which is the identity here.
    const btVector3& o = static_cast<btDefaultMotionState*>(body->getMotionState())->m_graphicsWorldTrans.getOrigin();
    const ZVVec2f size = node->getSize();
    node->setPosition(o.x() - size.x / 2, o.y() - size.y / 2);
}

void ZVPhysicsWorld::destroyRigidBody(BodyMap::iterator it) {
    btRigidBody* body = it->second.body;
    dropConstraintsOf(body);
    bodies.erase(it);
    if (dynamicsWorld) dynamicsWorld->removeRigidBody(body);
    delete body->getMotionState();
    delete body->getCollisionShape();
    delete body;
}

void ZVPhysicsWorld::createCharacter(ZVNode* node) {
    const ZVVec2f pos = node->getPosition();
    const ZVVec2f size = node->getSize();
    const float r = static_cast<float>(static_cast<double>(size.x) / 2.0);
    // A capsule wider than tall gets no cylinder between its half-spheres.
    auto* shape = new btCapsuleShape(r, std::max(0.0f, size.y / 2 - r));

    auto* ghost = new btPairCachingGhostObject();
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(pos.x + size.x / 2, pos.y + size.y / 2 - (size.x - size.y) / 2, 0));
    ghost->setWorldTransform(start);
    ghost->setCollisionShape(shape);
    ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);

    auto* controller = new btKinematicCharacterController(ghost, shape, node->getStepHeight(), btVector3(0, 1, 0));
    controller->setJumpSpeed(node->getJumpSpeed());
    controller->setFallSpeed(node->getFallSpeed());
    controller->setGravity(kCharacterGravity);

    dynamicsWorld->addCollisionObject(ghost, btBroadphaseProxy::CharacterFilter,
                                      btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    dynamicsWorld->addAction(controller);
    characters[node] = CharacterEntry{new ZVCharacterBody{controller, ghost, shape}, stepCount, stepCount};
}

void ZVPhysicsWorld::updateCharacter(ZVNode* node, ZVCharacterBody* character, float dt) {
    const ZVVec2f move = node->getMoveSpeed();
    character->controller->setWalkDirection(btVector3(dt * move.x, dt * move.y, 0));
    character->ghost->getOverlappingPairCache()->cleanProxyFromPairs(character->ghost->getBroadphaseHandle(),
                                                                     dynamicsWorld->getDispatcher());
    if (node->isJump()) {
        // A request made while the character cannot jump is dropped.
        node->setJump(false);
        if (character->controller->canJump()) character->controller->jump(btVector3(0, 0, 0));
    }
    node->setOnGround(character->controller->onGround());
    const btVector3& o = character->ghost->getWorldTransform().getOrigin();
    const ZVVec2f size = node->getSize();
    node->setPosition(o.x() - size.x / 2, o.y() - size.y / 2 + (size.x - size.y) / 2);
}

void ZVPhysicsWorld::destroyCharacter(CharacterMap::iterator it) {
    ZVCharacterBody* character = it->second.character;
    characters.erase(it);
    if (dynamicsWorld) {
        dynamicsWorld->removeAction(character->controller);
        dynamicsWorld->removeCollisionObject(character->ghost);
    }
    delete character->controller;
    delete character->ghost;
    delete character->shape;
    delete character;
}

void ZVPhysicsWorld::reportSkipped(const void* record, const char* kind, const char* why) {
    if (skipped.insert(record).second) std::fprintf(stderr, "physics: %s constraint skipped: %s\n", kind, why);
}

void ZVPhysicsWorld::buildConstraints(ZVScene* scene) {
    // Finds both bodies of a record, or reports why it waits. bOptional: a null
    // nodeB joins nodeA to the world.
    auto bodiesOf = [this](const void* record, const char* kind, ZVNode* a, ZVNode* b, bool bOptional,
                           btRigidBody*& bodyA, btRigidBody*& bodyB) {
        if (!a || (!b && !bOptional)) {
            reportSkipped(record, kind, "a node is not set");
            return false;
        }
        bodyA = bodyOf(a);
        bodyB = b ? bodyOf(b) : nullptr;
        if (!bodyA || (b && !bodyB)) {
            reportSkipped(record, kind, "a node has no box or sphere body in the current scene");
            return false;
        }
        return true;
    };
    auto add = [this](const void* record, btTypedConstraint* c, bool disableCollisions) {
        dynamicsWorld->addConstraint(c, disableCollisions);
        constraints[record] = c;
        skipped.erase(record);
    };

    btRigidBody* bodyA = nullptr;
    btRigidBody* bodyB = nullptr;
    for (ZVPoint2PointConstraint* r : scene->getPointConstraints()) {
        if (!r || constraints.count(r)) continue;
        if (!bodiesOf(r, "point-to-point", r->nodeA, r->nodeB, true, bodyA, bodyB)) continue;
        btTypedConstraint* c = bodyB
                                   ? new btPoint2PointConstraint(*bodyA, *bodyB, pivotOf(r->pivotA), pivotOf(r->pivotB))
                                   : new btPoint2PointConstraint(*bodyA, pivotOf(r->pivotA));
        add(r, c, false);
    }
    for (ZVSliderConstraint* r : scene->getSliderConstraints()) {
        if (!r || constraints.count(r)) continue;
        if (!bodiesOf(r, "slider", r->nodeA, r->nodeB, false, bodyA, bodyB)) continue;
        auto* c =
            new btSliderConstraint(*bodyA, *bodyB, frameAt(r->pivotA), frameAt(r->pivotB), r->useLinearReferenceFrameA);
        if (r->lowerLinLimit <= 0) c->setLowerLinLimit(r->lowerLinLimit);
        if (r->upperLinLimit >= 0) c->setUpperLinLimit(r->upperLinLimit);
        c->setLowerAngLimit(0);
        c->setUpperAngLimit(0);
        c->setPoweredLinMotor(r->poweredLinMotor);
        c->setTargetLinMotorVelocity(r->targetLinMotorVelocity);
        c->setMaxLinMotorForce(r->maxLinMotorForce);
        add(r, c, true);
    }
    for (ZVHingeConstraint* r : scene->getHingeConstraints()) {
        if (!r || constraints.count(r)) continue;
        if (!bodiesOf(r, "hinge", r->nodeA, r->nodeB, false, bodyA, bodyB)) continue;
        const btVector3 axis(0, 0, 1);
        auto* c = new btHingeConstraint(*bodyA, *bodyB, pivotOf(r->pivotA), pivotOf(r->pivotB), axis, axis, false);
        if (r->limitEnabled) c->setLimit(r->min, r->max, 0.9f, 0.3f, 1.0f);
        add(r, c, false);
    }
    for (ZVConeTwistConstraint* r : scene->getConTwistConstraints()) {
        if (!r || constraints.count(r)) continue;
        if (!bodiesOf(r, "cone-twist", r->nodeA, r->nodeB, false, bodyA, bodyB)) continue;
        auto* c = new btConeTwistConstraint(*bodyA, *bodyB, frameAt(r->pivotA), frameAt(r->pivotB));
        c->setLimit(r->swingSpan1, r->swingSpan2, r->twistSpan, r->damping, r->maxMotorImpulse, r->dbgDrawSize);
        add(r, c, false);
    }
}

void ZVPhysicsWorld::destroyConstraint(const void* record) {
    auto it = constraints.find(record);
    if (it == constraints.end()) return;
    btTypedConstraint* c = it->second;
    constraints.erase(it);
    if (dynamicsWorld) dynamicsWorld->removeConstraint(c);
    delete c;
}

void ZVPhysicsWorld::dropConstraintsOf(const btRigidBody* body) {
    std::vector<const void*> joined;
    for (const auto& [record, c] : constraints)
        if (&c->getRigidBodyA() == body || &c->getRigidBodyB() == body) joined.push_back(record);
    for (const void* record : joined) destroyConstraint(record);
}
