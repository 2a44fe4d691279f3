#pragma once
// The conf.lua of the LOVE reference runs: an 800 x 600 window without vsync, with `samples` multisampling samples
// (0 for LOVE's default window), and none of the modules the benches leave unused.
#include <string>

inline std::string loveConf(int samples) {
    return R"LUA(
function love.conf(t)
    t.window.msaa = )LUA" +
           std::to_string(samples) + R"LUA(
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
end
)LUA";
}
