// Rigid bodies and capsule characters of the current scene's top-level nodes,
// stepped in a real Bullet world.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "runtime/engine/physics/ZVConstraints.h"
#include "tests/runtime/engine/physics/physics_fixture.h"

using PhysicsWorld = PhysicsTest;

TEST_F(PhysicsWorld, DynamicBoxComesToRestOnStaticBox) {
    ZVNode* ground = box(100, 500, 400, 50, 0);
    ZVNode* crate = box(200, 100, 50, 50, 1);
    crate->setFriction(0.5f);
    ground->setFriction(0.5f);

    ASSERT_TRUE(stepUntil([&] { return crate->getPosition().y > 400; }, 600)) << crate->getPosition().y;
    // Resting: it stays put on the ground's top edge.
    steps(300);
    const ZVVec2f rest = crate->getPosition();
    EXPECT_NEAR(rest.y + 50, 500, 1.0);
    EXPECT_NEAR(rest.x, 200, 0.5);
    steps(60);
    EXPECT_NEAR(crate->getPosition().y, rest.y, 0.05);
    // The static box never moves, and its position is written back unchanged.
    EXPECT_EQ(ground->getPosition().x, 100);
    EXPECT_EQ(ground->getPosition().y, 500);
    EXPECT_EQ(world->bodyOf(ground)->getInvMass(), 0);
}

// 25 stacks of 20 boxes on a floor: every box comes to rest on the floor, asleep and in the game's plane, whether
// frames come at 60 or at 15 a second.
TEST_F(PhysicsWorld, APileComesToRestWithNoneFalling) {
    for (float fps : {60.0f, 15.0f}) {
        SCOPED_TRACE(fps);
        freshScene();
        world->init();
        box(0, 560, 790, 40, 0)->setFriction(0.5f);
        std::vector<ZVNode*> pile;
        for (int i = 0; i < 500; ++i) {
            pile.push_back(box(20 + (i % 25) * 30, 20 + (i / 25) * 25, 20, 20, 1));
            pile.back()->setFriction(0.5f);
        }
        // Ten seconds of frames.
        for (int f = 0; f < int(fps * 10); ++f) world->step(1.0f / fps);
        int awake = 0, fallen = 0, outOfPlane = 0;
        for (ZVNode* n : pile) {
            const btRigidBody* body = world->bodyOf(n);
            const ZVVec2f at = n->getPosition();
            awake += body->isActive();
            fallen += at.y + 20 > 561 || at.x < 0 || at.x + 20 > 790;
            outOfPlane += body->getWorldTransform().getOrigin().z() != 0;
        }
        EXPECT_EQ(fallen, 0);
        EXPECT_EQ(awake, 0);
        EXPECT_EQ(outOfPlane, 0);
        world->removeScene(target);
    }
}

// Once every body sleeps the world stops simulating them, yet whatever acts on them still does: a box
// falling onto a stack, a script's force, a constraint to a moving body.
TEST_F(PhysicsWorld, ASleepingPileStillWakes) {
    floorAt(500)->setFriction(0.5f);
    std::vector<ZVNode*> tops;
    for (int stack = 0; stack < 3; ++stack) {
        for (int k = 0; k < 4; ++k) box(100 + 100 * stack, 480 - 25 * k, 20, 20, 1)->setFriction(0.5f);
        tops.push_back(nodes.back().get());
    }
    auto asleep = [&] {
        for (size_t i = 1; i < nodes.size(); ++i) {
            const btRigidBody* body = world->bodyOf(nodes[i].get());
            if (!body || body->isActive()) return false;
        }
        return true;
    };
    ASSERT_TRUE(stepUntil(asleep, 600));
    steps(10);
    for (ZVNode* top : tops) ASSERT_NEAR(top->getPosition().y, 420, 1);
    const ZVVec2f before[] = {tops[0]->getPosition(), tops[1]->getPosition(), tops[2]->getPosition()};

    ZVNode* dropped = box(100, 100, 20, 20, 1);
    tops[1]->setCentralForce(40, 0);
    ZVNode* puller = box(330, 420, 20, 20, 1);  // beside the third stack's top box, thrown upwards
    puller->setSpeed(0, -100);
    ZVPoint2PointConstraint link;
    link.set2Data(tops[2], 20, 0, puller, -10, 0);
    scene.addPointConstraint(&link);
    steps(5);
    tops[1]->setCentralForce(0, 0);
    steps(100);

    EXPECT_NEAR(dropped->getPosition().y, 400, 1);  // landed on the first stack
    EXPECT_NEAR(dropped->getPosition().x, 100, 5);
    EXPECT_GT(tops[1]->getPosition().x, before[1].x + 5);  // pushed off its stack
    // Pulled by the link.
    const ZVVec2f pulled = tops[2]->getPosition();
    EXPECT_GT(std::fabs(pulled.x - before[2].x) + std::fabs(pulled.y - before[2].y), 5);
    EXPECT_TRUE(stepUntil(asleep, 600));  // and all at rest again
}

TEST_F(PhysicsWorld, SpeedImpulseAndForce) {
    // Speed and impulse are applied once, at creation.
    ZVNode* thrown = box(0, 0, 10, 10, 2);
    thrown->setSpeed(30, 0);
    thrown->setCentralImpulse(0, -40);  // 20 units/s upwards for mass 2
    steps(3);
    btVector3 v = world->bodyOf(thrown)->getLinearVelocity();
    EXPECT_GT(v.x(), 25);
    EXPECT_LT(v.y(), -10);
    EXPECT_EQ(v.z(), 0);
    // Later changes to speed and impulse do not reach the body.
    thrown->setSpeed(-500, 0);
    thrown->setCentralImpulse(-500, 0);
    steps(1);
    EXPECT_GT(world->bodyOf(thrown)->getLinearVelocity().x(), 25);

    // A force acts at every step until it is set back to zero.
    ZVNode* lifted = box(500, 300, 10, 10, 1);
    lifted->setCentralForce(0, -30);  // beats gravity 9.8
    steps(20);
    EXPECT_LT(lifted->getPosition().y, 299);
    lifted->setCentralForce(0, 0);
    steps(80);
    EXPECT_GT(world->bodyOf(lifted)->getLinearVelocity().y(), 0);  // falling again

    // A body at rest with a mass of 0 gets neither speed nor force.
    ZVNode* fixed = box(800, 300, 10, 10, 0);
    fixed->setSpeed(50, 50);
    fixed->setCentralForce(100, 100);
    steps(10);
    EXPECT_EQ(fixed->getPosition().x, 800);
    EXPECT_EQ(fixed->getPosition().y, 300);
}

TEST_F(PhysicsWorld, EachStepAdvancesSixTimesItsTimeInCappedSubSteps) {
    struct Case {
        float dt;
        float simulated;                                                              // seconds of free fall
    } cases[] = {{1.0f / 60, 0.1f}, {1.0f / 30, 0.2f}, {0.2f, 0.5f}, {10.0f, 0.5f}};  // 30 sub-steps at most
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        freshScene();
        world->init();
        ZVNode* n = box(0, 0, 10, 10, 1);
        world->step(c.dt);  // created, then simulated
        EXPECT_NEAR(world->bodyOf(n)->getLinearVelocity().y(), 9.8 * c.simulated, 0.03 * 9.8 * c.simulated);
    }
}

TEST_F(PhysicsWorld, FrictionFollowsTheNodeRestitutionDoesNot) {
    ZVNode* n = box(0, 0, 10, 10, 1);
    n->setFriction(0.2f);
    n->setRestitution(0.3f);
    steps(1);
    n->setFriction(0.7f);
    n->setRestitution(0.9f);
    steps(1);
    EXPECT_FLOAT_EQ(world->bodyOf(n)->getFriction(), 0.7f);
    EXPECT_FLOAT_EQ(world->bodyOf(n)->getRestitution(), 0.3f);
    // A position set by script lasts only until the next step.
    const ZVVec2f at = n->getPosition();
    n->setPosition(500, 500);
    steps(1);
    EXPECT_NEAR(n->getPosition().x, at.x, 0.01);
    EXPECT_LT(n->getPosition().y, 100);
}

TEST_F(PhysicsWorld, ANodeListedTwiceIsOneBodyPushedOnce) {
    ZVNode* once = box(0, 0, 10, 10, 1);
    ZVNode* twice = box(100, 0, 10, 10, 1);
    scene.addNode(twice);
    once->setCentralForce(20, 0);
    twice->setCentralForce(20, 0);
    steps(10);
    EXPECT_EQ(world->bodyCount(), 2u);
    EXPECT_FLOAT_EQ(world->bodyOf(twice)->getLinearVelocity().x(), world->bodyOf(once)->getLinearVelocity().x());
}

TEST_F(PhysicsWorld, RestitutionDecidesTheBounce) {
    struct Case {
        float restitution;
        bool bounces;
    } cases[] = {{0.0f, false}, {0.9f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restitution);
        freshScene();
        world->init();
        ZVNode* ground = floorAt(400);
        ground->setRestitution(1);
        ZVNode* ball = box(100, 200, 20, 20, 1);
        ball->useSphereBody();
        ball->setRestitution(c.restitution);
        // Centre 390 rests on the floor; falling 6 units or less a step, the ball is sampled
        // within 10 units of it before it can bounce back.
        ASSERT_TRUE(stepUntil([&] { return world->bodyOf(ball) && origin(ball).y() >= 380; }));
        // The rise after the deepest point of the run.
        float deepest = origin(ball).y(), highest = deepest;
        for (int i = 0; i < 40; ++i) {
            world->step(kFrame);
            const float y = origin(ball).y();
            if (y > deepest) deepest = highest = y;
            highest = std::min(highest, y);
        }
        const float rebound = deepest - highest;
        if (c.bounces)
            EXPECT_GT(rebound, 50);
        else
            EXPECT_LT(rebound, 2);
    }
}

TEST_F(PhysicsWorld, OnlyTopLevelNodesOfTheCurrentSceneHaveBodies) {
    ZVNode* parent = node(100, 100, 200, 200);
    scene.addNode(parent);
    ZVNode* child = node(10, 10, 20, 20);
    child->useBoxBody();
    child->setMass(1);
    parent->addNode(child);
    steps(60);
    EXPECT_EQ(world->bodyOf(child), nullptr);
    EXPECT_EQ(child->getPosition().x, 10);
    EXPECT_EQ(child->getPosition().y, 10);
    EXPECT_EQ(world->bodyCount(), 0u);
}

TEST_F(PhysicsWorld, BodyTypesAndShapes) {
    ZVNode* sphere = box(0, 0, 40, 60, 1);
    sphere->useSphereBody();
    ZVNode* odd = box(100, 0, 40, 60, 1);
    odd->useBoxBody();
    steps(1);
    auto* s = world->bodyOf(sphere)->getCollisionShape();
    ASSERT_EQ(s->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(s)->getRadius(), 20);
    auto* b = static_cast<btBoxShape*>(world->bodyOf(odd)->getCollisionShape());
    ASSERT_EQ(b->getShapeType(), BOX_SHAPE_PROXYTYPE);
    btVector3 half = b->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 20, 1e-4);
    EXPECT_NEAR(half.y(), 30, 1e-4);
    EXPECT_NEAR(half.z(), 100, 1e-4);

    // The body type is fixed at creation: only a step that sees the flag off changes it.
    sphere->useBoxBody();
    steps(1);
    EXPECT_EQ(world->bodyOf(sphere)->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
}

TEST_F(PhysicsWorld, BodiesOfNodesThatLeaveAreRemovedAtTheNextStep) {
    struct Case {
        const char* name;
        std::function<void(ZVScene&, ZVNode*)> leave;
    } cases[] = {
        {"removeNode", [](ZVScene& s, ZVNode* n) { s.removeNode(n); }},
        {"removeBody", [](ZVScene&, ZVNode* n) { n->removeBody(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVScene& s = freshScene();
        world->init();
        ZVNode* n = box(0, 0, 10, 10, 1);
        ZVNode* capsule = box(100, 0, 10, 30, 0);
        capsule->useCapsuleShape();
        steps(2);
        const int objects = world->getDynamicsWorld()->getNumCollisionObjects();
        ASSERT_NE(world->bodyOf(n), nullptr);
        ASSERT_NE(world->characterOf(capsule), nullptr);
        c.leave(s, n);
        c.leave(s, capsule);
        steps(1);
        EXPECT_EQ(world->bodyOf(n), nullptr);
        EXPECT_EQ(world->characterOf(capsule), nullptr);
        EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), objects - 2);
        const ZVVec2f kept = n->getPosition();
        steps(5);
        EXPECT_EQ(n->getPosition().y, kept.y);  // no longer simulated
    }
}

TEST_F(PhysicsWorld, NodesBackInTheSceneBeforeTheNextStepKeepTheirBodies) {
    ZVNode* crate = box(0, 0, 10, 10, 1);
    ZVNode* hero = box(100, 0, 10, 30, 0);
    hero->useCapsuleShape();
    steps(10);
    btRigidBody* body = world->bodyOf(crate);
    const ZVCharacterBody* character = world->characterOf(hero);
    const float falling = body->getLinearVelocity().y();
    ASSERT_GT(falling, 0);
    for (ZVNode* n : {crate, hero}) {
        scene.removeNode(n);
        scene.addNode(n);
    }
    steps(1);
    EXPECT_EQ(world->bodyOf(crate), body);
    EXPECT_EQ(world->characterOf(hero), character);
    EXPECT_GT(body->getLinearVelocity().y(), falling);  // still falling, not started again
    // Gone for one step: built again from where the node is.
    scene.removeNode(crate);
    steps(1);
    EXPECT_EQ(world->bodyOf(crate), nullptr);
    scene.addNode(crate);
    steps(1);
    ASSERT_NE(world->bodyOf(crate), nullptr);
    EXPECT_LT(world->bodyOf(crate)->getLinearVelocity().y(), falling);
}

TEST_F(PhysicsWorld, LeavingAndReenteringASceneRebuildsFromCurrentPositions) {
    ZVNode* crate = box(100, 100, 20, 20, 1);
    ZVNode* hero = box(300, 100, 20, 40, 0);
    hero->useCapsuleShape();
    steps(20);
    ASSERT_GT(crate->getPosition().y, 101);

    // What the game does on pushScene: the current scene's objects go.
    ZVScene other;
    world->removeScene(&scene);
    ZVGlobals::instance()->currentScene = &other;
    EXPECT_EQ(world->bodyOf(crate), nullptr);
    EXPECT_EQ(world->characterOf(hero), nullptr);
    EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), 0);
    steps(10);

    crate->setPosition(500, 50);
    crate->setSpeed(10, 0);
    hero->setPosition(600, 50);
    ZVGlobals::instance()->currentScene = &scene;
    steps(1);
    // A new body may reuse the old one's address; where it starts shows it was rebuilt.
    ASSERT_NE(world->bodyOf(crate), nullptr);
    btVector3 o = origin(crate);
    EXPECT_NEAR(o.x(), 511, 0.5);  // created, then moved on for 0.1 s at 10 units/s
    EXPECT_NEAR(o.y(), 60, 0.5);
    EXPECT_NEAR(world->bodyOf(crate)->getLinearVelocity().x(), 10, 1);
    ASSERT_NE(world->characterOf(hero), nullptr);
    // Capsule origin: x + w/2, y + h - w/2.
    btVector3 c = world->characterOf(hero)->ghost->getWorldTransform().getOrigin();
    EXPECT_NEAR(c.x(), 610, 0.5);
    EXPECT_NEAR(c.y(), 80, 1.0);
}

TEST_F(PhysicsWorld, SecondInitStartsFromNothing) {
    ZVNode* a = box(0, 0, 10, 10, 1);
    ZVNode* b = box(100, 0, 10, 30, 0);
    b->useCapsuleShape();
    steps(5);
    ASSERT_EQ(world->bodyCount() + world->characterCount(), 2u);
    world->init();
    EXPECT_EQ(world->bodyCount(), 0u);
    EXPECT_EQ(world->characterCount(), 0u);
    EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), 0);
    const float y = a->getPosition().y;
    steps(5);
    EXPECT_EQ(world->getDynamicsWorld()->getNumCollisionObjects(), 2);
    EXPECT_GT(a->getPosition().y, y);
}

TEST_F(PhysicsWorld, StepWithoutSceneStillAdvances) {
    ZVNode* crate = box(0, 0, 10, 10, 1);
    steps(1);
    ZVGlobals::instance()->currentScene = nullptr;
    world->step(kFrame);  // takes the scene's bodies down; nothing to crash on
    EXPECT_EQ(world->bodyCount(), 0u);
    world->step(0);
    world->step(std::nanf(""));
    ZVGlobals::instance()->currentScene = &scene;
    steps(3);
    EXPECT_NE(world->bodyOf(crate), nullptr);
}

using PhysicsCharacter = PhysicsTest;

TEST_F(PhysicsCharacter, CapsuleShapes) {
    struct Case {
        float w, h, cylinder;
        float originDy;  // world origin y minus node y
    } cases[] = {
        {30, 60, 15, 45},  // radius 15, cylinder h/2 - r
        {40, 40, 0, 20},   // square: origin at the centre
        {40, 20, 0, 0},    // wider than tall: no negative cylinder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        world->init();
        freshScene();
        ZVNode* n = box(100, 100, c.w, c.h, 0);
        n->useCapsuleShape();
        world->step(0);
        const ZVCharacterBody* body = world->characterOf(n);
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->shape->getRadius(), c.w / 2);
        EXPECT_FLOAT_EQ(body->shape->getHalfHeight(), c.cylinder / 2);
        EXPECT_NEAR(body->ghost->getWorldTransform().getOrigin().y(), 100 + c.originDy, 1e-3);
        EXPECT_EQ(body->ghost->getCollisionFlags() & btCollisionObject::CF_CHARACTER_OBJECT,
                  btCollisionObject::CF_CHARACTER_OBJECT);
        // The write-back is the inverse of the placement.
        world->step(0);
        EXPECT_NEAR(n->getPosition().y, 100, 1e-3);
    }
}

TEST_F(PhysicsCharacter, LandsWalksAndJumps) {
    floorAt(400);
    ZVNode* hero = node(100, 200, 30, 60);
    hero->useCapsuleShape();
    hero->setJumpSpeed(100);
    scene.addNode(hero);

    ASSERT_TRUE(stepUntil([&] { return hero->onGround(); }, 1200)) << hero->getPosition().y;
    steps(10);
    const float groundY = hero->getPosition().y;
    EXPECT_TRUE(hero->onGround());
    // Bullet turns the capsule to lie along z when the controller's up direction is set,
    // so it meets the floor with a circle of radius w/2 at the bottom of the node's rectangle.
    EXPECT_NEAR(groundY + 60, 400, 0.5);

    hero->setMoveSpeed(120, 0);
    steps(30);
    EXPECT_GT(hero->getPosition().x, 140);
    EXPECT_NEAR(hero->getPosition().y, groundY, 0.5);
    hero->setMoveSpeed(0, 0);
    steps(2);  // the written-back position trails the world by one step
    const float x = hero->getPosition().x;
    steps(5);
    EXPECT_NEAR(hero->getPosition().x, x, 0.5);

    // Jump: the request is taken at the next step and the character rises.
    hero->jump();
    steps(1);
    EXPECT_FALSE(hero->isJump());
    float top = hero->getPosition().y;
    bool left = false;
    for (int i = 0; i < 20; ++i) {
        world->step(kFrame);
        top = std::min(top, hero->getPosition().y);
        left = left || !hero->onGround();
    }
    EXPECT_TRUE(left);
    EXPECT_LT(top, groundY - 5);

    // A jump asked for in the air is dropped, not kept for the landing.
    ASSERT_FALSE(hero->onGround());
    hero->jump();
    steps(1);
    EXPECT_FALSE(hero->isJump());
    ASSERT_TRUE(stepUntil([&] { return hero->onGround(); }, 1200));
    steps(30);
    EXPECT_TRUE(hero->onGround());
    EXPECT_NEAR(hero->getPosition().y, groundY, 0.5);
}

TEST_F(PhysicsCharacter, IgnoresMaxSlopeAndKeepsSetPositionOnlyUntilTheNextStep) {
    floorAt(400);
    ZVNode* hero = node(100, 100, 20, 20);
    hero->useCapsuleShape();
    hero->setMaxSlope(1);
    scene.addNode(hero);
    steps(2);
    ASSERT_NE(world->characterOf(hero), nullptr);
    EXPECT_NEAR(world->characterOf(hero)->controller->getMaxSlope(), SIMD_PI / 4, 1e-4);
    const ZVVec2f at = hero->getPosition();
    hero->setPosition(700, 0);
    steps(1);
    EXPECT_NEAR(hero->getPosition().x, at.x, 0.5);
}

TEST_F(PhysicsWorld, UnusableGeometryDoesNotBreakTheWorld) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        float x, y, w, h;
        int type;
    } cases[] = {
        {nan, 0, 10, 10, 0}, {0, inf, 10, 10, 0}, {0, 0, nan, 10, 0},  {0, 0, -10, -10, 0}, {0, 0, 0, 0, 0},
        {0, 0, inf, 10, 1},  {0, 0, -10, 10, 1},  {nan, 0, 10, 10, 2}, {0, 0, -10, 20, 2},  {0, 0, inf, inf, 2},
    };
    floorAt(400);
    ZVNode* crate = box(100, 300, 20, 20, 1);
    for (const Case& c : cases) {
        ZVNode* n = box(c.x, c.y, c.w, c.h, 1);
        if (c.type == 1) n->useSphereBody();
        if (c.type == 2) n->useCapsuleShape();
    }
    steps(200);
    // The sound bodies carry on as usual.
    EXPECT_NEAR(crate->getPosition().y + 20, 400, 1.0);
}
