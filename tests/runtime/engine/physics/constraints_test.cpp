// Constraint records of the current scene built into Bullet constraints:
// each kind holds its bodies the way Bullet promises, with limits and motors
// from the record, built once, taken down before their bodies go.
#include "runtime/engine/physics/ZVConstraints.h"

#include <algorithm>
#include <string>

#include "tests/runtime/engine/physics/physics_fixture.h"
#include "tests/support/temp_dir.h"

using PhysicsConstraints = PhysicsTest;

// The one-node setData pivot (0, -100) is taken from bob's centre (400, 210), which puts the world
// point at (400, 110), so the rope length is 100. The sideways speed of 40 makes the bob swing
// rather than hang still.
TEST_F(PhysicsConstraints, PointToPointToTheWorldKeepsItsDistance) {
    ZVNode* bob = box(390, 200, 20, 20, 1);  // centre (400, 210)
    bob->setSpeed(40, 0);
    ZVPoint2PointConstraint rope;
    rope.setData(bob, 0, -100);  // the world point (400, 110)
    scene.addPointConstraint(&rope);
    // A record becomes a Bullet constraint only during a step, so one step runs before
    // constraintOf is asked for it.
    steps(1);
    ASSERT_NE(world->constraintOf(&rope), nullptr);
    const btVector3 anchor(400, 110, 0);
    float maxDx = 0;
    for (int i = 0; i < 300; ++i) {
        world->step(kFrame);
        // The tolerance of one unit covers solver drift. The check runs on every one of the 300
        // steps, not just at the end.
        EXPECT_NEAR(origin(bob).distance(anchor), 100, 1.0) << "step " << i;
        maxDx = std::max(maxDx, std::fabs(origin(bob).x() - 400));
    }
    // Without this the distance check would also pass for a bob that never left the point straight
    // below the anchor.
    EXPECT_GT(maxDx, 20);  // it swung
}

TEST_F(PhysicsConstraints, TwoBodyKindsKeepTheirPivotsTogether) {
    struct Case {
        const char* name;
        std::function<void(ZVNode*, ZVNode*, ZVScene&)> add;
    };
    // The records are static so that the capture-free lambdas can reach them. Each one is used by
    // exactly one case.
    static ZVPoint2PointConstraint p2p;
    static ZVHingeConstraint hinge;
    static ZVConeTwistConstraint cone;
    const Case cases[] = {
        {"point-to-point",
         [](ZVNode* a, ZVNode* b, ZVScene& s) {
             // The anchor centre is (310, 110) and the swing centre is (310, 190). The pivots (0,
             // 40) and (0, -40) both land on (310, 150), so the joint starts already satisfied.
             p2p.set2Data(a, 0, 40, b, 0, -40);
             s.addPointConstraint(&p2p);
         }},
        {"hinge",
         [](ZVNode* a, ZVNode* b, ZVScene& s) {
             hinge.setData(a, 0, 40, b, 0, -40);
             s.addHingeConstraint(&hinge);
         }},
        {"cone-twist",
         [](ZVNode* a, ZVNode* b, ZVScene& s) {
             cone.set2Data(a, 0, 40, b, 0, -40);
             // The built values these settings produce are checked in
             // ConeTwistLimitComesFromTheRecord. Here they only have to leave enough room for the
             // swing.
             cone.setLimit(1, 1, 1);
             cone.setDamping(1);
             cone.setMaxMotorImpulse(0.3f);
             s.addConTwistConstraint(&cone);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scene, and world->init clears what the previous case built, so
        // the count below sees only this case's constraint.
        ZVScene& s = freshScene();
        world->init();
        ZVNode* anchor = box(300, 100, 20, 20, 0);
        ZVNode* swing = box(300, 180, 20, 20, 1);  // hangs right below the anchor
        // The swing's resting centre x is 310, which is why the sideways travel is measured from
        // there.
        swing->setCentralImpulse(15, 0);
        c.add(anchor, swing, s);
        steps(1);
        ASSERT_EQ(world->constraintCount(), 1u);
        float aside = 0;
        for (int i = 0; i < 200; ++i) {
            world->step(kFrame);
            btVector3 pa = worldPoint(anchor, 0, 40), pb = worldPoint(swing, 0, -40);
            // ASSERT ends the case at the first step where the pivots part, so one failure is
            // reported instead of 200.
            ASSERT_LT(pa.distance(pb), 1.0) << "step " << i;
            aside = std::max(aside, std::fabs(origin(swing).x() - 310));
        }
        EXPECT_GT(aside, 10);  // it swung
    }
}

// The same impulse of 60 has to open a free hinge past 0.6 rad, yet stay under 0.4 rad when the
// limit is ±0.3.
TEST_F(PhysicsConstraints, HingeLimit) {
    struct Case {
        bool limited;
        float lo, hi;
    } cases[] = {{false, 0, 0}, {true, -0.3f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limited);
        freshScene();
        world->init();
        ZVNode* anchor = box(300, 100, 20, 20, 0);
        ZVNode* arm = box(300, 180, 20, 20, 1);
        arm->setCentralImpulse(60, 0);
        ZVHingeConstraint hinge;
        hinge.setData(anchor, 0, 40, arm, 0, -40);
        if (c.limited) hinge.setLimit(c.lo, c.hi);
        // target is the scene freshScene just made current, so the boxes and the hinge share one
        // scene.
        target->addHingeConstraint(&hinge);
        steps(1);
        // dynamic_cast checks that the hinge record was built as a btHingeConstraint and not as
        // some other kind.
        auto* built = dynamic_cast<btHingeConstraint*>(world->constraintOf(&hinge));
        ASSERT_NE(built, nullptr);
        if (c.limited) {
            EXPECT_NEAR(built->getLowerLimit(), c.lo, 1e-5);
            EXPECT_NEAR(built->getUpperLimit(), c.hi, 1e-5);
            // A record that sets only lo and hi still comes out with softness 0.9, bias 0.3 and
            // relaxation 1.0.
            EXPECT_FLOAT_EQ(built->getLimitSoftness(), 0.9f);
            EXPECT_FLOAT_EQ(built->getLimitBiasFactor(), 0.3f);
            EXPECT_FLOAT_EQ(built->getLimitRelaxationFactor(), 1.0f);
        } else {
            EXPECT_FALSE(built->hasLimit());
        }
        float widest = 0;
        for (int i = 0; i < 200; ++i) {
            world->step(kFrame);
            widest = std::max(widest, std::fabs(built->getHingeAngle()));
        }
        if (c.limited)
            EXPECT_LT(widest, 0.4f);
        else
            EXPECT_GT(widest, 0.6f);
        world->removeScene(target);  // the record goes before this test's frame does
    }
}

// A lower limit of 1 with an upper of -1 leaves the slide free, as
// SliderAppliesOnlyLimitsOnTheirSide shows. The pushed free car covers about 0.5·40·2.5² ≈ 125 in
// 150 steps, well over 60. The motor case at 20 per second covers about 50, so at least 40.
TEST_F(PhysicsConstraints, SliderKeepsThePlaneAndHonoursLimitsAndMotor) {
    struct Case {
        const char* name;
        float lower, upper;
        bool motor;
        float force;                 // pushes the slide along x
        float minTravel, maxTravel;  // where the slide ends after the run
    } cases[] = {
        {"free, pushed", 1, -1, false, 40, 60, 1e9},
        {"limited, pushed", -30, 30, false, 40, 25, 32},
        {"motor", 1, -1, true, 0, 40, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshScene();
        world->init();
        ZVNode* rail = box(300, 100, 20, 20, 0);
        // Both bodies start with centre (310, 110). Any travel is therefore measured from x 310.
        ZVNode* car = box(300, 100, 20, 20, 1);  // overlaps the rail: the slider stops their collisions
        ZVNode* loose = box(600, 100, 20, 20, 1);
        car->setCentralForce(c.force, 0);
        ZVSliderConstraint slider;
        slider.setData(rail, 0, 0, car, 0, 0, true);
        slider.setLowerLinLimit(c.lower);
        slider.setUpperLinLimit(c.upper);
        slider.setPoweredLinMotor(c.motor);
        slider.setTargetLinMotorVelocity(20);
        slider.setMaxLinMotorForce(100);
        target->addSliderConstraint(&slider);
        steps(1);
        auto* built = dynamic_cast<btSliderConstraint*>(world->constraintOf(&slider));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getPoweredLinMotor(), c.motor);
        for (int i = 0; i < 150; ++i) {
            world->step(kFrame);
            btVector3 o = origin(car);
            // The slide runs along x, so gravity along y must not move the car off its starting
            // centre y of 110.
            ASSERT_NEAR(o.y(), 110, 0.5) << "step " << i;  // gravity pulls across the slide
            ASSERT_EQ(o.z(), 0) << "step " << i;
        }
        const float travel = origin(car).x() - 310;
        EXPECT_GE(travel, c.minTravel);
        EXPECT_LE(travel, c.maxTravel);
        // Every dynamic body, whether constrained or loose, is held to the xy plane and turns only
        // about z.
        EXPECT_EQ(world->bodyOf(car)->getLinearFactor(), btVector3(1, 1, 0));
        EXPECT_EQ(world->bodyOf(car)->getAngularFactor(), btVector3(0, 0, 1));
        EXPECT_EQ(world->bodyOf(loose)->getLinearFactor(), btVector3(1, 1, 0));  // as every dynamic body
        world->removeScene(target);
    }
}

// A lower limit is applied only when it is at most 0 and an upper only when it is at least 0.
// Otherwise the built slider keeps 1 and -1, which means free. So {5, -5} builds as free, while
// {0, 0} locks the slide.
TEST_F(PhysicsConstraints, SliderAppliesOnlyLimitsOnTheirSide) {
    struct Case {
        float lower, upper;
        float builtLower, builtUpper;
    } cases[] = {
        {1, -1, 1, -1},  // defaults: free
        {5, -5, 1, -1},  // neither applies
        {-20, 15, -20, 15},
        {0, 0, 0, 0},
    };
    // All four records join the same two bodies, and each is built as its own constraint.
    ZVNode* a = box(0, 0, 10, 10, 0);
    ZVNode* b = box(0, 0, 10, 10, 1);
    // The scene keeps raw pointers to the records. unique_ptr keeps each record's address fixed
    // while the vector grows.
    std::vector<std::unique_ptr<ZVSliderConstraint>> records;
    for (const Case& c : cases) {
        records.push_back(std::make_unique<ZVSliderConstraint>());
        records.back()->setData(a, 0, 0, b, 0, 0, false);
        records.back()->setLowerLinLimit(c.lower);
        records.back()->setUpperLinLimit(c.upper);
        scene.addSliderConstraint(records.back().get());
    }
    steps(1);
    for (size_t i = 0; i < records.size(); ++i) {
        auto* built = dynamic_cast<btSliderConstraint*>(world->constraintOf(records[i].get()));
        ASSERT_NE(built, nullptr);
        EXPECT_FLOAT_EQ(built->getLowerLinLimit(), cases[i].builtLower) << i;
        EXPECT_FLOAT_EQ(built->getUpperLinLimit(), cases[i].builtUpper) << i;
        // Rotation about the slide axis is always locked, whatever the linear limits are.
        EXPECT_FLOAT_EQ(built->getLowerAngLimit(), 0);
        EXPECT_FLOAT_EQ(built->getUpperAngLimit(), 0);
        EXPECT_TRUE(built->getUseLinearReferenceFrameA() == false);
    }
    // The built constraints are taken down while the records they came from still exist.
    world->removeScene(&scene);
}

// The tuned record shows where each field lands. setLimit fills the two swing spans and the twist
// span, damping becomes limit softness, max motor impulse becomes the bias factor, and the debug
// draw size becomes the relaxation factor. A fresh record gives zero for all of these except
// relaxation, which is 1.
TEST_F(PhysicsConstraints, ConeTwistLimitComesFromTheRecord) {
    ZVNode* a = box(0, 0, 10, 10, 0);
    ZVNode* b = box(0, 20, 10, 10, 1);
    ZVConeTwistConstraint fresh, tuned;
    fresh.set2Data(a, 0, 10, b, 0, -10);
    tuned.set2Data(a, 0, 10, b, 0, -10);
    tuned.setLimit(0.5f, 0.25f, 0.125f);
    tuned.setDamping(0.7f);
    tuned.setMaxMotorImpulse(0.2f);
    tuned.setDbgDrawSize(0.9f);
    tuned.enableMotor(true);
    scene.addConTwistConstraint(&fresh);
    scene.addConTwistConstraint(&tuned);
    steps(1);
    auto* f = dynamic_cast<btConeTwistConstraint*>(world->constraintOf(&fresh));
    auto* t = dynamic_cast<btConeTwistConstraint*>(world->constraintOf(&tuned));
    ASSERT_TRUE(f && t);
    EXPECT_FLOAT_EQ(f->getSwingSpan1(), 0);
    EXPECT_FLOAT_EQ(f->getSwingSpan2(), 0);
    EXPECT_FLOAT_EQ(f->getTwistSpan(), 0);
    EXPECT_FLOAT_EQ(f->getLimitSoftness(), 0);
    EXPECT_FLOAT_EQ(f->getBiasFactor(), 0);
    EXPECT_FLOAT_EQ(f->getRelaxationFactor(), 1);
    EXPECT_FLOAT_EQ(t->getSwingSpan1(), 0.5f);
    EXPECT_FLOAT_EQ(t->getSwingSpan2(), 0.25f);
    EXPECT_FLOAT_EQ(t->getTwistSpan(), 0.125f);
    EXPECT_FLOAT_EQ(t->getLimitSoftness(), 0.7f);
    EXPECT_FLOAT_EQ(t->getBiasFactor(), 0.2f);
    EXPECT_FLOAT_EQ(t->getRelaxationFactor(), 0.9f);
    EXPECT_FALSE(t->isMotorEnabled());  // the motor flag is kept, not applied
}

// The duplicate add and the three steps must still yield one constraint, both in the world's map
// and in the Bullet world.
TEST_F(PhysicsConstraints, ARecordIsBuiltOnceAndChangesLaterWaitForARebuild) {
    ZVNode* a = box(0, 0, 10, 10, 0);
    ZVNode* b = box(0, 100, 10, 10, 1);
    ZVHingeConstraint hinge;
    hinge.setData(a, 0, 0, b, 0, 0);
    scene.addHingeConstraint(&hinge);
    scene.addHingeConstraint(&hinge);
    steps(3);
    EXPECT_EQ(world->constraintCount(), 1u);
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
    btTypedConstraint* first = world->constraintOf(&hinge);

    // The limit set after the build does not reach the existing hinge; the next check shows it
    // still has none.
    hinge.setLimit(-0.1f, 0.1f);
    steps(1);
    EXPECT_EQ(world->constraintOf(&hinge), first);
    EXPECT_FALSE(static_cast<btHingeConstraint*>(first)->hasLimit());

    // Removing the scene takes its constraints out of the Bullet world at once, without waiting
    // for a step.
    world->removeScene(&scene);
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 0);
    // The scene is still current, so this step rebuilds the hinge from the record as it is now,
    // limit included.
    steps(1);
    auto* rebuilt = static_cast<btHingeConstraint*>(world->constraintOf(&hinge));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->hasLimit());
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
}

// Node a is static at (0, 0) and node b is dynamic below it. Each broken record must be skipped,
// announced once over three steps, and then built within two steps after it is mended.
TEST_F(PhysicsConstraints, InvalidRecordsWaitUntilBothBodiesExist) {
    // Each case breaks one record; once mended, the next step builds it.
    struct Case {
        const char* name;
        std::function<void(ZVNode*a, ZVNode*b, ZVHingeConstraint&)> breakIt, mend;
    } cases[] = {
        {"nodes never set", [](ZVNode*, ZVNode*, ZVHingeConstraint& h) { h = ZVHingeConstraint(); },
         [](ZVNode* a, ZVNode* b, ZVHingeConstraint& h) { h.setData(a, 0, 0, b, 0, 0); }},
        {"node B null", [](ZVNode* a, ZVNode*, ZVHingeConstraint& h) { h.setData(a, 0, 0, nullptr, 0, 0); },
         [](ZVNode* a, ZVNode* b, ZVHingeConstraint& h) { h.setData(a, 0, 0, b, 0, 0); }},
        {"no body flag", [](ZVNode*, ZVNode* b, ZVHingeConstraint&) { b->removeBody(); },
         [](ZVNode*, ZVNode* b, ZVHingeConstraint&) { b->useBoxBody(); }},
        {"not in the scene", [](ZVNode*, ZVNode* b, ZVHingeConstraint&) { b->setName("away"); },
         [](ZVNode*, ZVNode*, ZVHingeConstraint&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVScene& s = freshScene();
        world->init();
        ZVNode* a = box(0, 0, 10, 10, 0);
        ZVNode* b = box(0, 50, 10, 10, 1);
        // The breakIt and mend lambdas have no access to the scene. This flag lets the loop itself
        // take b out and put it back for that one case.
        const bool away = std::string(c.name) == "not in the scene";
        if (away) s.removeNode(b);
        ZVHingeConstraint hinge;
        hinge.setData(a, 0, 0, b, 0, 0);
        c.breakIt(a, b, hinge);
        s.addHingeConstraint(&hinge);
        testing::internal::CaptureStderr();
        steps(3);
        const std::string err = testing::internal::GetCapturedStderr();
        // find equals rfind only when the message appears at most once. The next line rules out
        // zero, so three steps produce exactly one line.
        EXPECT_EQ(err.find("hinge constraint skipped"), err.rfind("hinge constraint skipped")) << err;  // one line
        EXPECT_NE(err.find("hinge constraint skipped"), std::string::npos);
        EXPECT_EQ(world->constraintOf(&hinge), nullptr);
        EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 0);
        c.mend(a, b, hinge);
        if (away) s.addNode(b);
        // Two steps are enough for the mended record to be built, including the case where b's box
        // body is re-made.
        steps(2);
        EXPECT_NE(world->constraintOf(&hinge), nullptr);
        EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
        world->removeScene(&s);
    }
}

// Neither a capsule-shaped character nor a node nested inside another node can be joined. Only the
// hero, once it has a box body, gets its constraint.
TEST_F(PhysicsConstraints, CharactersAndChildNodesHaveNoBodyToJoin) {
    ZVNode* a = box(0, 0, 10, 10, 0);
    ZVNode* hero = box(0, 50, 10, 20, 1);
    hero->useCapsuleShape();
    ZVNode* inner = node(0, 0, 10, 10);
    inner->useBoxBody();
    a->addNode(inner);
    ZVPoint2PointConstraint toHero, toInner;
    toHero.set2Data(a, 0, 0, hero, 0, 0);
    toInner.set2Data(a, 0, 0, inner, 0, 0);
    scene.addPointConstraint(&toHero);
    scene.addPointConstraint(&toInner);
    testing::internal::CaptureStderr();
    steps(3);
    // The skip messages are captured only to keep them out of the test output; their text is not
    // checked.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(world->constraintCount(), 0u);

    // The capsule turns into a box only through a step that sees its flag off.
    hero->removeBody();
    // This step, with the body flag off, drops the capsule. The step after useBoxBody then makes a
    // box body that the point constraint can join.
    steps(1);
    hero->useBoxBody();
    steps(1);
    EXPECT_NE(world->constraintOf(&toHero), nullptr);
    EXPECT_EQ(world->constraintOf(&toInner), nullptr);
    world->removeScene(&scene);
}

// ab and bc share b. Taking away b's body takes down both constraints in the same step, before the
// body goes.
TEST_F(PhysicsConstraints, ABodyLeavesOnlyAfterItsConstraints) {
    ZVNode* a = box(0, 0, 10, 10, 0);
    ZVNode* b = box(0, 50, 10, 10, 1);
    ZVNode* c = box(100, 50, 10, 10, 1);
    ZVPoint2PointConstraint ab, bc;
    ab.set2Data(a, 0, 0, b, 0, -50);
    bc.set2Data(b, 0, 0, c, -100, 0);
    scene.addPointConstraint(&ab);
    scene.addPointConstraint(&bc);
    steps(2);
    ASSERT_EQ(world->getDynamicsWorld()->getNumConstraints(), 2);

    // The dynamic world must not keep any constraint that still refers to b's removed rigid body.
    b->removeBody();
    steps(1);
    EXPECT_EQ(world->bodyOf(b), nullptr);
    EXPECT_EQ(world->constraintCount(), 0u);
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 0);
    steps(10);  // the remaining bodies step on without dangling constraints

    b->useBoxBody();
    steps(2);
    // Both records come back on their own once b has a body again.
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 2);

    // Leaving the scene's top level takes its constraints too; a second init drops the rest.
    scene.removeNode(c);
    // Only bc involves c, so ab survives this step.
    steps(1);
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
    // init forgets every built constraint. The next steps rebuild ab from its record, while bc
    // stays out because c is no longer in the scene.
    world->init();
    EXPECT_EQ(world->constraintCount(), 0u);
    steps(2);
    EXPECT_EQ(world->getDynamicsWorld()->getNumConstraints(), 1);
}

// A one-node setData after set2Data clears nodeB but keeps pivotB at (3, 4). The build uses
// Bullet's fixed body as B and the new pivot (5, 6) in A.
TEST_F(PhysicsConstraints, OneBodyPointToPointAfterTwoBodySetData) {
    ZVNode* a = box(0, 0, 10, 10, 1);
    ZVNode* b = box(0, 50, 10, 10, 1);
    ZVPoint2PointConstraint p;
    p.set2Data(a, 1, 2, b, 3, 4);
    p.setData(a, 5, 6);
    EXPECT_EQ(p.nodeB, nullptr);
    EXPECT_EQ(p.pivotB.x, 3);
    EXPECT_EQ(p.pivotB.y, 4);
    scene.addPointConstraint(&p);
    steps(1);
    auto* built = dynamic_cast<btPoint2PointConstraint*>(world->constraintOf(&p));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(&built->getRigidBodyB(), &btTypedConstraint::getFixedBody());
    EXPECT_EQ(built->getPivotInA(), btVector3(5, 6, 0));
}

// A cone-twist joins two bodies: one given a single node is skipped with one line, and the assistant's API reference
// quotes that line where it describes setData.
TEST_F(PhysicsConstraints, OneNodeConeTwistIsSkippedAsTheReferenceSays) {
    // A single node given to a cone-twist is not joined to the world the way a point-to-point is;
    // the record is skipped.
    ZVNode* bob = box(390, 200, 20, 20, 1);
    ZVConeTwistConstraint cone;
    cone.setData(bob, 0, -100);
    scene.addConTwistConstraint(&cone);
    testing::internal::CaptureStderr();
    steps(3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(world->constraintOf(&cone), nullptr);
    // Exactly one line over three steps shows that the skip is reported once, not on every step.
    ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // This drops the trailing newline, so err is the bare message to look for in the reference.
    err.pop_back();

    // The message must appear, wrapped in backticks, on the setData(node, x, y) row of the
    // BulletConeTwist section in the file at AI_KNOWLEDGE_BASE.
    const std::string doc = testsupport::readFile(AI_KNOWLEDGE_BASE);
    // The newlines around the heading make the search match a whole heading line, not the class
    // name found in running text.
    const size_t section = doc.find("\n## BulletConeTwist\n");
    ASSERT_NE(section, std::string::npos);
    // Searching from the heading picks the setData row of this section rather than one belonging
    // to an earlier class.
    const size_t row = doc.find("| `setData(node, x, y)` |", section);
    ASSERT_NE(row, std::string::npos);
    // The row runs up to its own newline, so the check sees that one table row only.
    const std::string text = doc.substr(row, doc.find('\n', row) - row);
    EXPECT_NE(text.find("`" + err + "`"), std::string::npos) << text;
}
