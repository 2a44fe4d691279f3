// A small scene: a spinning square, a panel whose cells light up while pressed,
// a marker that trails the pointer while a button is held, and arrow keys
// that move the panel. Every input is also logged.
log('hello from ' + game.getOS());
game.setFPS(60);
game.init();
game.getWindow().setTitle('Corvex hello');

var scene = new Scene();
scene.setColor(0.12, 0.13, 0.18, 1);

var spinner = new Node();
spinner.setSize(120, 120);
spinner.setPosition(560, 120);
spinner.setColor(0.95, 0.55, 0.15, 1);
scene.addNode(spinner);

// A panel of cells; the panel clips its children to itself.
var panel = new Node();
panel.setName('panel');
panel.setPosition(80, 240);
panel.setSize(360, 240);
panel.setColor(0.22, 0.25, 0.33, 1);
scene.addNode(panel);

var cells = [];
for (var row = 0; row < 3; row++) {
    for (var col = 0; col < 4; col++) {
        var cell = new Node();
        cell.setName('cell ' + row + ',' + col);
        cell.setPosition(20 + col * 85, 20 + row * 75);
        cell.setSize(70, 60);
        panel.addNode(cell);
        cells.push(cell);
    }
}
// The last column sticks out of the panel and is cut at its edge.
cells[3].setSize(120, 60);

var marker = new Node();
marker.setSize(16, 16);
marker.setColor(1, 1, 1, 0.8);
marker.setHide(true);
scene.addNode(marker);

var angle = 0;
scene.upDate(function (dt) {
    angle = (angle + 90 * dt) % 360;
    spinner.setRotate(angle);
    for (var i = 0; i < cells.length; i++) {
        if (cells[i].isPress()) cells[i].setColor(0.3, 0.8, 0.4, 1);
        else cells[i].setColor(0.45, 0.55, 0.75, 1);
    }
});
scene.onPress(function (x, y) {
    log('press ' + Math.round(x) + ',' + Math.round(y));
    marker.setHide(false);
    marker.setPosition(x + 10, y + 10);
});
scene.onMove(function (x, y) {
    marker.setPosition(x + 10, y + 10);
});
scene.onRelease(function (x, y) {
    log('release ' + Math.round(x) + ',' + Math.round(y));
    marker.setHide(true);
});

var KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40;
game.setKeyCallBack(function (key, action) {
    if (action === 0) return;
    log('key ' + key);
    var p = panel.getPosition();
    if (key === KEY_LEFT) panel.setPosition(p.x - 10, p.y);
    if (key === KEY_RIGHT) panel.setPosition(p.x + 10, p.y);
    if (key === KEY_UP) panel.setPosition(p.x, p.y - 10);
    if (key === KEY_DOWN) panel.setPosition(p.x, p.y + 10);
});

game.pushScene(scene);
game.run();
log('bye');
