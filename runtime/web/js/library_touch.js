// Touches on the canvas, as the mouse on the desktop: the first finger down is the pointer until it lifts (its start
// a left press, its moves pointer moves, its end or cancel the release, each at the finger's place); other fingers
// are ignored. The browser's GLFW would press at the last mouse position instead, so its touch listeners go.
mergeInto(LibraryManager.library, {
  corvex_listen_to_touches__deps: ['$GLFW', '$Browser'],
  corvex_listen_to_touches: function() {
    var canvas = Module['canvas'];
    if (!canvas || typeof canvas.addEventListener !== 'function' || canvas.corvexTouchListener) return;
    canvas.removeEventListener('touchstart', GLFW.onMouseButtonDown, true);
    canvas.removeEventListener('touchmove', GLFW.onMousemove, true);
    canvas.removeEventListener('touchend', GLFW.onMouseButtonUp, true);
    canvas.removeEventListener('touchcancel', GLFW.onMouseButtonUp, true);
    // The browser's own gestures (scrolling, zooming, going back) leave the canvas's touches to the game.
    if (canvas.style) canvas.style.touchAction = 'none';

    var finger = null;  // identifier of the touch that is the pointer
    function find(list, id) {
      for (var i = 0; list && i < list.length; i++)
        if (list[i].identifier === id) return list[i];
      return null;
    }
    // The pointer to the touch's place in canvas pixels, as GLFW reports a mouse position.
    function moveTo(touch) {
      var rect = canvas.getBoundingClientRect();
      var x = (touch.clientX - rect.left) * canvas.width / rect.width;
      var y = (touch.clientY - rect.top) * canvas.height / rect.height;
      if (!isFinite(x) || !isFinite(y)) return;
      Browser.mouseMovementX = x - Browser.mouseX;
      Browser.mouseMovementY = y - Browser.mouseY;
      Browser.mouseX = x;
      Browser.mouseY = y;
      var win = GLFW.active;
      if (win && win.cursorPosFunc) {{{ makeDynCall('vidd', 'win.cursorPosFunc') }}}(win.id, x, y);
    }
    function button(pressed) {
      var win = GLFW.active;
      if (!win) return;
      if (pressed) win.buttons |= 1;
      else win.buttons &= ~1;
      if (win.mouseButtonFunc)
        {{{ makeDynCall('viiii', 'win.mouseButtonFunc') }}}(win.id, 0, pressed ? 1 : 0, GLFW.getModBits(win));
    }
    var listener = function(event) {
      // Also keeps the browser from sending the compatibility mouse events of a tap: one press per touch.
      if (event.cancelable) event.preventDefault();
      if (!GLFW.active) return;
      var touch;
      if (event.type === 'touchstart') {
        // A pointer finger whose end never came is no longer on the screen; a start with its identifier is a new
        // touch (a lifted finger's identifier is given again), so the lost one is released where it was.
        if (finger !== null &&
            ((event.touches && !find(event.touches, finger)) || find(event.changedTouches, finger))) {
          finger = null;
          button(false);
        }
        if (finger !== null || !event.changedTouches || !event.changedTouches.length) return;
        touch = event.changedTouches[0];
        finger = touch.identifier;
        moveTo(touch);
        button(true);
        return;
      }
      touch = finger === null ? null : find(event.changedTouches, finger);
      if (!touch) return;
      moveTo(touch);
      if (event.type !== 'touchmove') {
        finger = null;
        button(false);
      }
    };
    canvas.corvexTouchListener = listener;
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
      canvas.addEventListener(type, listener, {passive: false});
    });
  },
});
