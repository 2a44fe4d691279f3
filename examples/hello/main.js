// The smallest game: a window, a frame rate and a key handler that logs keys.
log('hello from ' + game.getOS());
game.setFPS(60);
game.setKeyCallBack(function (key, action) {
    if (action === 1) log('key ' + key);
});
game.init();
game.run();
log('bye');
