#pragma once
// The sprite benchmarks' game: COUNT textured 32 x 32 sprites (IMAGE) moving every frame in an 800 x 600 window; it
// logs the wall-clock time of its first update ("first frame <ms>") and, after SECONDS of frames past the 30th,
// "fps <frames per second> <Sprite | Node>".

// The motion matches raw_quads_reference step for step.
const char kSpriteScript[] = R"JS(
game.initSize(800, 600);
game.setFPS(1000);
var useSprite = typeof Sprite === 'function';
var texture = new Textrue(IMAGE);
var scene = new Scene();
var seed = 1;
function next() { seed = seed * 16807 % 2147483647; return seed / 2147483647; }
var maxX = 800 - 32, maxY = 600 - 32;
var nodes = [], px = [], py = [], vx = [], vy = [];
for (var i = 0; i < COUNT; i++) {
    var n = useSprite ? new Sprite() : new Node();
    if (useSprite) n.setTexture(texture);
    n.setSize(32, 32);
    px.push(next() * maxX); py.push(next() * maxY);
    vx.push(next() * 200 - 100); vy.push(next() * 200 - 100);
    n.setPosition(px[i], py[i]);
    scene.addNode(n);
    nodes.push(n);
}
function move(p, v, i, dt, max) {
    p[i] += v[i] * dt;
    if (p[i] < 0) { p[i] = -p[i]; v[i] = -v[i]; }
    else if (p[i] > max) { p[i] = 2 * max - p[i]; v[i] = -v[i]; }
}
var frames = 0, start = 0, done = false;
scene.upDate(function (dt) {
    if (frames === 0) log('first frame ' + Date.now());
    for (var i = 0; i < COUNT; i++) {
        move(px, vx, i, dt, maxX);
        move(py, vy, i, dt, maxY);
        nodes[i].setPosition(px[i], py[i]);
    }
    if (done) return;
    if (++frames === 30) start = Date.now();
    var elapsed = Date.now() - start;
    if (frames > 30 && elapsed >= SECONDS * 1000) {
        done = true;
        log('fps ' + ((frames - 30) * 1000 / elapsed).toFixed(1) + ' ' + (useSprite ? 'Sprite' : 'Node'));
    }
});
game.pushScene(scene);
game.run();
)JS";
