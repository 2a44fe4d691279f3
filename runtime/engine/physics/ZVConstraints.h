#pragma once
// Constraint records: plain values and node pointers filled by scripts and put
// into a scene's lists. The physics world turns each record of the current
// scene into a Bullet constraint once both of its bodies exist.

class ZVNode;

struct ZVVec3f {
    float x = 0, y = 0, z = 0;
};

// Two nodes with a pivot in each: the leading block of the point-to-point and
// cone-twist records.
class ZVPivotPairConstraint {
public:
    // One-body form: nodeA joined to a fixed point of the world; pivotB is kept.
    void setData(ZVNode* node, float x, float y) {
        nodeA = node;
        nodeB = nullptr;
        pivotA = {x, y, 0};
    }
    void set2Data(ZVNode* a, float ax, float ay, ZVNode* b, float bx, float by) {
        nodeA = a;
        nodeB = b;
        pivotA = {ax, ay, 0};
        pivotB = {bx, by, 0};
    }

    ZVNode* nodeA = nullptr;
    ZVNode* nodeB = nullptr;
    ZVVec3f pivotA;
    ZVVec3f pivotB;
};

class ZVPoint2PointConstraint : public ZVPivotPairConstraint {};

class ZVConeTwistConstraint : public ZVPivotPairConstraint {
public:
    void enableMotor(bool flag) { motorEnabled = flag; }
    void setLimit(float span1, float span2, float twist) {
        swingSpan1 = span1;
        swingSpan2 = span2;
        twistSpan = twist;
    }
    void setDamping(float v) { damping = v; }
    void setMaxMotorImpulse(float v) { maxMotorImpulse = v; }
    void setDbgDrawSize(float v) { dbgDrawSize = v; }

    bool motorEnabled = false;  // kept, not applied
    float swingSpan1 = 0;
    float swingSpan2 = 0;
    float twistSpan = 0;
    float damping = 0;          // the limit's softness
    float maxMotorImpulse = 0;  // the limit's bias factor
    float dbgDrawSize = 1.0f;   // the limit's relaxation factor
};

class ZVHingeConstraint {
public:
    void setData(ZVNode* a, float ax, float ay, ZVNode* b, float bx, float by) {
        nodeA = a;
        nodeB = b;
        pivotA = {ax, ay, 0};
        pivotB = {bx, by, 0};
        axisA = axisB = {0, 0, 1};
    }
    // Radians, taken as given (min above max included).
    void setLimit(float low, float high) {
        min = low;
        max = high;
        limitEnabled = true;
    }
    float getMin() const { return min; }
    float getMax() const { return max; }

    bool limitEnabled = false;
    ZVNode* nodeA = nullptr;
    ZVNode* nodeB = nullptr;
    ZVVec3f pivotA;
    ZVVec3f pivotB;
    ZVVec3f axisA;  // the build always uses the z axis
    ZVVec3f axisB;
    float min = -361.0f;
    float max = 361.0f;
};

class ZVSliderConstraint {
public:
    void setData(ZVNode* a, float ax, float ay, ZVNode* b, float bx, float by, bool frameA) {
        nodeA = a;
        nodeB = b;
        pivotA = {ax, ay, 0};
        pivotB = {bx, by, 0};
        useLinearReferenceFrameA = frameA;
    }
    // Applied when the constraint is built: the lower limit only when <= 0, the upper only when >= 0.
    void setLowerLinLimit(float v) { lowerLinLimit = v; }
    void setUpperLinLimit(float v) { upperLinLimit = v; }
    void setPoweredLinMotor(bool flag) { poweredLinMotor = flag; }
    void setTargetLinMotorVelocity(float v) { targetLinMotorVelocity = v; }
    void setMaxLinMotorForce(float v) { maxLinMotorForce = v; }

    bool useLinearReferenceFrameA = false;
    ZVNode* nodeA = nullptr;
    ZVNode* nodeB = nullptr;
    ZVVec3f pivotA;
    ZVVec3f pivotB;
    float lowerLinLimit = 1.0f;  // lower above upper: the slide is free
    float upperLinLimit = -1.0f;
    bool poweredLinMotor = false;
    float targetLinMotorVelocity = 0;
    float maxLinMotorForce = 0;
};
