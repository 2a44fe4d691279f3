#pragma once

// A screen of the game on the scene stack. Nodes, background and callbacks
// arrive with the scene class; the frame loop only needs update and draw.
class ZVScene {
public:
    void update(float dt);
    void draw();
};
