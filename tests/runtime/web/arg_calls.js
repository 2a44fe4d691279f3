// Wrong-argument calls, run by the desktop runtime and by the page; each logs "<call> => <result or error>".
[
    "Node()",
    "new Node().setPosition('a', 2)",
    "new Node().setPosition(1)",
    "new Node().setSize({}, 3)",
    "new Node().setColor('red')",
    "new Node().setRotate()",
    "new Node().addNode(5)",
    "new Node().addNode(new Scene())",
    "new Node().setMass('x')",
    "new Sprite().setTexture('not a texture')",
    "new Sprite().click(3)",
    "new Label().setText(42)",
    "new Label().setFont(1, 2)",
    "new Label().setTextColor(1, 'g', 0)",
    "new Scene().addNode(null)",
    "new Scene().setColor()",
    "new Scene().upDate('not a function')",
    "new Scene().setBg(4)",
    "new ProgressBar().setValue('half')",
    "new ScrollView().setContentSize(1)",
    "new Slide().valueChange(7)",
    "new Edit().setPadding('p')",
    "new BulletHinge().setData(1, 2, 3)",
    "new BulletSlider().setLowerLinLimit('low')",
    "new Http().get(3)",
    "new Audio().playMusic(5)",
    "new Audio().setMusicVolume('loud')",
    "new SocketIO().on(1, 2)",
    "new Game().pushScene(new Node())",
    "new Game().setFPS('fast')",
    "typeof new Node().getPosition().x",
].forEach(function (call) {
    var result;
    try {
        var value = eval(call);
        result = value === undefined ? 'undefined' : value === null ? 'null' : typeof value === 'object' ? 'object' : String(value);
    } catch (e) {
        result = (e && e.name) + ': ' + (e && e.message);
    }
    log(call + ' => ' + result);
});
