#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

class ZVNode;
class ZVScene;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
struct btDbvtBroadphase;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;
class btGhostPairCallback;
class btRigidBody;
class btTypedConstraint;
class btKinematicCharacterController;
class btPairCachingGhostObject;
class btCapsuleShape;

// A capsule node's kinematic character: the controller moves the ghost object.
struct ZVCharacterBody {
    btKinematicCharacterController* controller = nullptr;
    btPairCachingGhostObject* ghost = nullptr;
    btCapsuleShape* shape = nullptr;
};

// The engine's physics world, in design units with y down and gravity (0, 9.8, 0).
// Each step mirrors the current scene's top-level nodes into Bullet: box and sphere
// nodes become rigid bodies, capsule nodes kinematic characters, the scene's
// constraint records Bullet constraints; then it advances the simulation and the
// nodes' positions follow their bodies. Main thread only.
class ZVPhysicsWorld {
public:
    ZVPhysicsWorld();
    ~ZVPhysicsWorld();
    ZVPhysicsWorld(const ZVPhysicsWorld&) = delete;
    ZVPhysicsWorld& operator=(const ZVPhysicsWorld&) = delete;

    // Builds a fresh Bullet world; everything of an earlier one is torn down first.
    void init();
    // dt: seconds since the previous frame update; the world advances by 6 x dt
    // in fixed sub-steps of 1/60 s (at most 30).
    void step(float dt);
    // Takes down the scene's constraints, bodies and characters; they are built
    // again from the records' and nodes' values when the scene is current again.
    void removeScene(ZVScene* scene);

    // Inspection (tests, benchmarks).
    btDiscreteDynamicsWorld* getDynamicsWorld() const { return dynamicsWorld; }
    btRigidBody* bodyOf(const ZVNode* node) const;
    const ZVCharacterBody* characterOf(const ZVNode* node) const;
    btTypedConstraint* constraintOf(const void* record) const;
    std::size_t bodyCount() const { return bodies.size(); }
    std::size_t characterCount() const { return characters.size(); }
    std::size_t constraintCount() const { return constraints.size(); }

private:
    // seen: the last step that found the node among the scene's top-level nodes;
    // updated: the last step that updated the body (a node listed twice is updated once).
    struct BodyEntry {
        btRigidBody* body;
        std::uint64_t seen;
        std::uint64_t updated;
    };
    struct CharacterEntry {
        ZVCharacterBody* character;
        std::uint64_t seen;
        std::uint64_t updated;
    };
    using BodyMap = std::map<ZVNode*, BodyEntry, std::less<>>;
    using CharacterMap = std::map<ZVNode*, CharacterEntry, std::less<>>;

    void teardown();
    void createRigidBody(ZVNode* node);
    void updateRigidBody(ZVNode* node, btRigidBody* body);
    void destroyRigidBody(BodyMap::iterator it);
    void createCharacter(ZVNode* node);
    void updateCharacter(ZVNode* node, ZVCharacterBody* character, float dt);
    void destroyCharacter(CharacterMap::iterator it);
    void buildConstraints(ZVScene* scene);
    void destroyConstraint(const void* record);
    // Takes down every built constraint that joins the body.
    void dropConstraintsOf(const btRigidBody* body);
    // One diagnostic line per record while it cannot be built.
    void reportSkipped(const void* record, const char* kind, const char* why);

    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btDiscreteDynamicsWorld* dynamicsWorld = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btGhostPairCallback* ghostPairCallback = nullptr;
    BodyMap bodies;
    CharacterMap characters;
    std::uint64_t stepCount = 0;
    std::map<const void*, btTypedConstraint*> constraints;
    std::set<const void*> skipped;
};
