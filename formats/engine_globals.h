#pragma once
// The names the engine defines in a game script's global scope: the script API's classes, `log`, and the `game`
// object the runtime makes before the project's scripts run. A project that declares one of them again breaks the
// game (the prelude's `new Game()` meets the project's class), so project names are checked against this list.
namespace engineglobals {

inline constexpr const char* kNames[] = {
    "log",
    "Game",
    "Window",
    "Textrue",
    "Resource",
    "Scene",
    "Node",
    "Sprite",
    "Label",
    "ProgressBar",
    "ScrollBar",
    "ScrollView",
    "Http",
    "Edit",
    "SocketIO",
    "Slide",
    "Vec2",
    "Vec4",
    "Audio",
    "BulletPoint2Point",
    "BulletSlider",
    "BulletHinge",
    "BulletConeTwist",
    "game",
};

}  // namespace engineglobals
