#pragma once
#include <string>
#include <vector>

namespace testsupport {

// Prototype methods of the node classes as scripts see them, in install order.
namespace node_api {

inline const std::vector<const char*> kHead = {"setPosition", "getPosition",     "setSize",    "getSize", "setRotate",
                                               "getRotate",   "setColor",        "getColor",   "setName", "getName",
                                               "addNode",     "getNodes",        "removeNode", "setHide", "isHide",
                                               "upDate",      "isContainPostion"};
inline const std::vector<const char*> kTail = {
    "useBoxBody",      "useSphereBody",     "removeBody",        "setMass",
    "getMass",         "setRestitution",    "getRestitution",    "setFriction",
    "getFriction",     "setSpeed",          "getSpeed",          "setCentralForce",
    "getCentralForce", "setCentralImpulse", "getCentralImpulse", "useCapsuleShape",
    "setStepHeight",   "getStepHeight",     "setJumpSpeed",      "getJumpSpeed",
    "setFallSpeed",    "getFallSpeed",      "setMoveSpeed",      "getMoveSpeed",
    "setMaxSlope",     "getMaxSlope",       "onGround",          "jump",
    "isPress"};

}  // namespace node_api

// Node: the head, then the tail.
inline std::vector<const char*> nodeMethods() {
    std::vector<const char*> all = node_api::kHead;
    all.insert(all.end(), node_api::kTail.begin(), node_api::kTail.end());
    return all;
}

// The widget classes: setTexture, the head with removeNode ahead of getNodes, the class's own methods, the tail.
inline std::vector<const char*> widgetMethods(const std::vector<const char*>& own) {
    std::vector<const char*> all = {"setTexture"};
    for (const char* m : node_api::kHead) {
        if (std::string(m) == "getNodes") continue;
        all.push_back(m);
        if (std::string(m) == "removeNode") all.push_back("getNodes");
    }
    all.insert(all.end(), own.begin(), own.end());
    all.insert(all.end(), node_api::kTail.begin(), node_api::kTail.end());
    return all;
}

}  // namespace testsupport
