// A small tour of the engine: a spinning textured sprite, a panel whose cells
// light up while pressed, a slider driving a progress bar, a scroll view, an
// edit box echoed into a label, and arrow keys that move the panel. Every
// input is also logged. Resources come from the Data folder beside Corvex,
// where Trenvio (or scripts/run-example.sh) copies this project's resource folder.
var FONT = 'DejaVuSans.ttf';
log('hello from ' + game.getOS());
game.setFPS(60);
game.init();
game.getWindow().setTitle('Corvex hello');

var scene = new Scene();
scene.setColor(0.12, 0.13, 0.18, 1);

// A label on a transparent background.
function addLabel(x, y, size, brightness, text) {
    var label = new Label();
    label.setPosition(x, y);
    label.setSize(720, size + 16);
    label.setColor(0, 0, 0, 0);
    label.setFont(FONT, size);
    label.setTextColor(brightness - 0.1, brightness - 0.05, brightness, 1);
    label.setText(text);
    scene.addNode(label);
    return label;
}

addLabel(40, 20, 24, 1, 'Corvex hello: press, drag, scroll and type');

var ball = new Sprite();
ball.setTexture(game.getResource().getTexture('hello-ball.png'));
ball.setSize(96, 96);
ball.setPosition(640, 80);
ball.click(function (button) { log('ball clicked with button ' + button); });
scene.addNode(ball);

// A panel of cells; the panel clips its children to itself.
var panel = new Node();
panel.setName('panel');
panel.setPosition(40, 90);
panel.setSize(360, 240);
panel.setColor(0.22, 0.25, 0.33, 1);
scene.addNode(panel);
var cells = [];
for (var row = 0; row < 3; row++) {
    for (var col = 0; col < 4; col++) {
        var cell = new Node();
        cell.setPosition(20 + col * 85, 20 + row * 75);
        cell.setSize(70, 60);
        panel.addNode(cell);
        cells.push(cell);
    }
}
cells[3].setSize(120, 60);  // sticks out of the panel and is cut at its edge

// A slider from 0 to 100 drives the progress bar.
var progress = new ProgressBar();
progress.setPosition(40, 360);
progress.setSize(360, 20);
progress.setBgColor(0.25, 0.25, 0.3);
progress.setColor(0.3, 0.8, 0.4, 1);
progress.setMax(100);
progress.setValue(30);
scene.addNode(progress);

var slider = new Slide();
slider.setPosition(40, 400);
slider.setSize(360, 20);
slider.setColor(0.35, 0.35, 0.42, 1);
slider.setBarColor(0.95, 0.55, 0.15);
slider.setMax(100);
slider.setValue(30);
slider.valueChange(function (value) { progress.setValue(value); });
scene.addNode(slider);

// A scroll view over a tall column of coloured stripes.
var view = new ScrollView();
view.setPosition(440, 200);
view.setSize(320, 220);
view.setColor(0.18, 0.2, 0.26, 1);
view.setContentSize(320, 660);
for (var i = 0; i < 11; i++) {
    var stripe = new Node();
    stripe.setPosition(10, 10 + i * 60);
    stripe.setSize(280, 50);
    stripe.setColor(0.3 + 0.06 * i, 0.5, 0.9 - 0.06 * i, 1);
    view.addNode(stripe);
}
scene.addNode(view);

// Type into the edit box; the label below shows what it holds.
var edit = new Edit();
edit.setPosition(40, 460);
edit.setSize(360, 36);
edit.setColor(1, 1, 1, 1);
edit.setFont(FONT, 20);
edit.setPadding(6);
scene.addNode(edit);
var echo = addLabel(40, 510, 18, 0.85, 'click the white box and type');

var marker = new Node();
marker.setSize(12, 12);
marker.setColor(1, 1, 1, 0.8);
marker.setHide(true);
scene.addNode(marker);

var angle = 0;
var typed = '';
scene.upDate(function (dt) {
    angle = (angle + 90 * dt) % 360;
    ball.setRotate(angle);
    for (var i = 0; i < cells.length; i++) {
        if (cells[i].isPress()) cells[i].setColor(0.3, 0.8, 0.4, 1);
        else cells[i].setColor(0.45, 0.55, 0.75, 1);
    }
    var text = edit.getText();
    if (text !== typed) {
        typed = text;
        echo.setText('you typed: ' + text);
    }
});
// The marker trails the pointer while a button is held (placed beside it,
// so it never becomes the node under the pointer).
scene.onPress(function (x, y) {
    log('press ' + Math.round(x) + ',' + Math.round(y));
    marker.setHide(false);
    marker.setPosition(x + 10, y + 10);
});
scene.onMove(function (x, y) { marker.setPosition(x + 10, y + 10); });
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
