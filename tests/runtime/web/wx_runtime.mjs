// A stand-in for the WeChat mini game's runtime: the exported game.js runs in a context of its own that holds the
// mini game's globals (wx, GameGlobal, WXWebAssembly, require, requestAnimationFrame, timers, console) and nothing of a
// page or of Node.js (no window, document, fetch, process or WebAssembly),
// on a phone screen of 414 x 736 points whose canvas has no events, style or layout of its own. WebGL 2 is a stand-in
// that accepts every call. Touches go in through wx.onTouchStart/Move/End as the runtime sends them. Plays
// tests/fixtures/web/touch and prints "ok <check>" or "FAIL <check>: <detail>" per check. With "sound", plays
// tests/fixtures/web/sound instead on the mini game's Web Audio (a stand-in that counts what starts) and checks that
// the sound rests while WeChat hides the game and comes back when it shows it again. With "start", only starts the game
// (any project that logs "ready").
//   node --experimental-vm-modules wx_runtime.mjs <exported mini game folder> [sound | start]
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const root = path.resolve(process.argv[2]);
const mode = process.argv[3] || 'touch';
const screen = { windowWidth: 414, windowHeight: 736, screenWidth: 414, screenHeight: 736, pixelRatio: 2, platform: 'android' };
const design = { width: 375, height: 667 };

const out = (text) => process.stdout.write(text + '\n');
function report(name, ok, detail = '') {
  out(ok ? `ok ${name}` : `FAIL ${name}: ${detail}`);
}

// What the game printed, and what went wrong outside it.
const lines = [];
const errors = [];
process.on('uncaughtException', (e) => errors.push('uncaught: ' + (e && e.stack ? e.stack : e)));
process.on('unhandledRejection', (e) => errors.push('unhandled rejection: ' + (e && e.stack ? e.stack : e)));

// A WebGL 2 context that accepts everything: shaders compile, programs link and have no uniforms to look up.
function webgl2(canvas) {
  const parameters = { 0x1F00: 'stand-in', 0x1F01: 'stand-in', 0x1F02: 'WebGL 2.0', 0x8B8C: 'WebGL GLSL ES 3.00',
    0x0D33: 4096, 0x84E8: 4096, 0x8869: 16, 0x8872: 16, 0x8B4D: 16, 0x8B4C: 16 };
  const own = {
    canvas,
    get drawingBufferWidth() { return canvas.width; },
    get drawingBufferHeight() { return canvas.height; },
    getParameter: (p) => (p in parameters ? parameters[p] : 0),
    getExtension: () => null,
    getSupportedExtensions: () => [],
    getContextAttributes: () => ({ alpha: true, antialias: false, depth: false, stencil: false }),
    isContextLost: () => false,
    getShaderParameter: () => true,
    getProgramParameter: (program, p) => p === 0x8B82 || p === 0x8B83,
    getShaderInfoLog: () => '',
    getProgramInfoLog: () => '',
    checkFramebufferStatus: () => 0x8CD5,
    getError: () => 0,
  };
  return new Proxy(own, {
    get: (target, name) => (name in target ? target[name] : typeof name === 'string' ? () => ({}) : undefined),
  });
}

// Web Audio as the mini game offers it (no event listeners: onstatechange). Suspends and resumes take effect in the
// order they were asked, 20 ms later; while sound.hold() is on, a resume waits for sound.release() (a slow phone).
// Sources count their starts.
const sound = {
  contexts: [], starts: 0, gate: null,
  hold() {
    let open;
    sound.gate = { promise: new Promise((done) => { open = done; }), open };
  },
  release() {
    if (sound.gate) sound.gate.open();
    sound.gate = null;
  },
};
function webAudioContext() {
  let queue = Promise.resolve();
  // Audio nodes take every call and setting.
  const node = (own = {}) => new Proxy({ gain: { value: 1 }, connect() {}, disconnect() {}, ...own },
    { get: (target, name) => (name in target ? target[name] : typeof name === 'string' ? () => {} : undefined) });
  const context = {
    state: 'running', currentTime: 0, sampleRate: 44100, onstatechange: null, pending: 0, destination: node(),
    change(state) {
      context.pending += 1;
      const gate = state === 'running' && sound.gate ? sound.gate.promise : null;
      queue = queue.then(() => gate).then(() => new Promise((done) => setTimeout(done, 20))).then(() => {
        context.pending -= 1;
        if (context.state === state) return;
        context.state = state;
        if (context.onstatechange) context.onstatechange();
      });
      return queue;
    },
    suspend: () => context.change('suspended'),
    resume: () => context.change('running'),
    listener: node(),
    createGain: () => node(),
    createPanner: () => node(),
    createBuffer: (channels, length, sampleRate) => ({ length, sampleRate, numberOfChannels: channels,
      duration: length / sampleRate, getChannelData: () => new Float32Array(length), copyToChannel() {} }),
    createBufferSource: () => node({ buffer: null, loop: false, onended: null, start() { sound.starts += 1; }, stop() {} }),
    decodeAudioData: (data, ok) => {
      setTimeout(() => ok({ length: 44100, numberOfChannels: 1, sampleRate: 44100, duration: 1 }), 5);
    },
  };
  sound.contexts.push(context);
  return context;
}

// WeChat's streaming player as the mini game offers it: each one records what it is asked (its source, looping, the
// volumes set, with the time, and play, pause, stop and destroy in order).
const players = [];
function innerAudioContext() {
  const asked = { src: '', loop: false, volumes: [], calls: [], playing: false };
  let volume = 1;
  const player = {
    asked,
    set src(v) { asked.src = v; }, get src() { return asked.src; },
    set loop(v) { asked.loop = v; }, get loop() { return asked.loop; },
    set volume(v) { volume = v; asked.volumes.push([performance.now(), v]); }, get volume() { return volume; },
    play() { asked.calls.push('play'); asked.playing = true; },
    pause() { asked.calls.push('pause'); asked.playing = false; },
    stop() { asked.calls.push('stop'); asked.playing = false; },
    destroy() { asked.calls.push('destroy'); },
    onEnded() {}, onError() {}, onCanplay() {},
  };
  players.push(player);
  return player;
}

// The mini game's global: its own API and the timers, nothing of a page or of Node.js.
const touchHandlers = { start: [], move: [], end: [], cancel: [] };
const shownHandlers = { hide: [], show: [] };
const wx = {
  createCanvas() {
    const canvas = { width: screen.windowWidth * screen.pixelRatio, height: screen.windowHeight * screen.pixelRatio };
    canvas.getContext = (type) => (type === 'webgl2' ? (canvas.gl = canvas.gl || webgl2(canvas)) : null);
    return canvas;
  },
  getSystemInfoSync: () => ({ ...screen }),
  getPerformance: () => ({ now: () => performance.now() * 1000 }),
  getFileSystemManager: () => ({
    readdirSync: (p) => fs.readdirSync(path.join(root, p)),
    statSync: (p) => fs.statSync(path.join(root, p)),
    readFileSync: (p) => {
      const bytes = fs.readFileSync(path.join(root, p));
      return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    },
  }),
  onTouchStart: (h) => touchHandlers.start.push(h),
  onTouchMove: (h) => touchHandlers.move.push(h),
  onTouchEnd: (h) => touchHandlers.end.push(h),
  onTouchCancel: (h) => touchHandlers.cancel.push(h),
  onHide: (h) => shownHandlers.hide.push(h),
  onShow: (h) => shownHandlers.show.push(h),
  createWebAudioContext: webAudioContext,
  createInnerAudioContext: innerAudioContext,
};
const context = vm.createContext({
  wx,
  // The mini game's own WebAssembly: modules by their path in the package.
  WXWebAssembly: {
    instantiate: (file, imports) => WebAssembly.instantiate(fs.readFileSync(path.join(root, file)), imports),
    Memory: WebAssembly.Memory,
    Table: WebAssembly.Table,
    Global: WebAssembly.Global,
  },
  console: {
    log: (...args) => lines.push(args.join(' ').trim()),
    info: (...args) => lines.push(args.join(' ').trim()),
    warn: (...args) => errors.push(args.join(' ')),
    error: (...args) => errors.push(args.join(' ')),
  },
  setTimeout, clearTimeout, setInterval, clearInterval,
  requestAnimationFrame: (callback) => setTimeout(() => callback(performance.now()), 16),
  cancelAnimationFrame: (id) => clearTimeout(id),
});
vm.runInContext('globalThis.GameGlobal = globalThis; delete globalThis.WebAssembly;', context);

// The runtime's CommonJS loader: each package file once. The engine's Module is kept for the checks.
let engine = null;
const modules = {};
const require = (request) => {
  const name = path.normalize(request.replace(/^\.\//, ''));
  if (!modules[name]) {
    const module = { exports: {} };
    modules[name] = module;
    const file = path.join(root, name);
    vm.runInContext('(function (module, exports, require) {' + fs.readFileSync(file, 'utf8') + '\n})', context,
      { filename: file })(module, module.exports, require);
    if (name === 'corvex-wx.js') {
      const start = module.exports.start;
      module.exports.start = (onReady) => (engine = start(onReady));
    }
  }
  return modules[name].exports;
};
context.require = require;

async function until(check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Touches as the runtime gives them: every finger on the screen, and the ones this event is about.
const fingers = new Map();
function touch(id, x, y) {
  return { identifier: id, clientX: x, clientY: y, screenX: x, screenY: y, force: 1 };
}
function send(kind, changed) {
  for (const [id, x, y] of changed) {
    if (kind === 'end' || kind === 'cancel') fingers.delete(id);
    else fingers.set(id, touch(id, x, y));
  }
  const event = {
    touches: [...fingers.values()],
    changedTouches: changed.map(([id, x, y]) => touch(id, x, y)),
    timeStamp: performance.now(),
  };
  for (const handler of touchHandlers[kind]) handler(event);
}

// The pointer lines the game logged: [kind, x, y].
const pointerLines = () => lines.map((l) => /^(press|move|release) (-?[\d.]+) (-?[\d.]+)$/.exec(l))
  .filter((m) => m).map((m) => [m[1], Number(m[2]), Number(m[3])]);
const waitForLines = (count) => until(() => pointerLines().length >= count, 10000);

try {
  const load = (file) => new vm.SourceTextModule(fs.readFileSync(path.join(root, file), 'utf8'),
    { identifier: path.join(root, file), context });
  const present = vm.runInContext('["window", "document", "WebAssembly", "fetch", "process"]' +
    '.filter((name) => typeof globalThis[name] !== "undefined")', context);
  if (present.length) throw new Error('the stand-in has ' + present.join(', '));
  const game = load('game.js');
  await game.link((specifier) => load(specifier.replace(/^\.\//, '')));
  await game.evaluate();
  const ready = await until(() => lines.includes('ready'), 60000);
  report('start', ready && errors.length === 0,
    `ready ${!!ready}; errors: ${errors.join(' | ')}; printed: ${lines.slice(-10).join(' | ')}`);
  if (!ready || mode === 'start') process.exit(0);
  if (mode === 'sound') {
    const context = sound.contexts[0];
    const state = () => (context ? context.state : 'none');
    const settled = (wanted) => until(() => context && context.pending === 0 && context.state === wanted, 10000);
    const shown = (kind) => shownHandlers[kind].forEach((h) => h({}));
    const playing = context && context.state === 'running' && sound.starts > 0;
    shown('hide');
    const restsHidden = !!(await settled('suspended'));
    // A tap right after the show, while the resume is on its way: its click starts.
    sound.hold();
    shown('show');
    const startsBefore = sound.starts;
    send('start', [[1, 100, 200]]);
    send('end', [[1, 100, 200]]);
    const pressed = await until(() => lines.includes('press'), 10000);
    const stateAtPress = state();
    const clicked = await until(() => sound.starts > startsBefore, 5000);
    sound.release();
    const back = !!(await settled('running'));
    for (let i = 0; i < 20; i++) {
      shown('hide');
      shown('show');
    }
    shown('hide');
    const restsAfterPairs = !!(await settled('suspended'));
    shown('show');
    const backAgain = !!(await settled('running'));
    // The fixture's music streams through WeChat's player from the package, looping; it rests while hidden.
    const music = players.filter((p) => p.asked.src === 'resource/sound/music.ogg');
    const musicCalls = music.length === 1 ? music[0].asked.calls.join(',') : `${music.length} players`;
    // A volume change moves in steps of at most a fifth of the change, each a few milliseconds apart. The player is
    // made at the next frame, and let go at a frame after its stop.
    const other = new engine.Audio();
    const made = players.length;
    other.playMusic('sound/music.ogg');
    await until(() => players.length > made, 2000);
    const second = players.length > made ? players[players.length - 1].asked : { volumes: [], calls: [] };
    const from = second.volumes.length;
    other.setMusicVolume(0.5);
    await until(() => second.volumes.length > from && second.volumes[second.volumes.length - 1][1] === 0.5, 2000);
    const steps = second.volumes.slice(from - 1);
    const smooth = steps.length >= 6 && steps.every((v, i) => i === 0 || Math.abs(v[1] - steps[i - 1][1]) <= 0.1) &&
      steps[steps.length - 1][0] - steps[1][0] >= 10;
    other.stopMusic();
    const stopped = !!(await until(() => second.calls.slice(-2).join(',') === 'stop,destroy', 2000));
    report('wxmusic', music.length === 1 && music[0].asked.loop && /^play,pause(,pause|,play)*,play$/.test(musicCalls) &&
      music[0].asked.playing && smooth && stopped && errors.length === 0,
    `music players ${music.length}, looping ${music.length && music[0].asked.loop}, calls ${musicCalls}; volume ` +
      `steps ${JSON.stringify(steps.map(([t, v]) => [Math.round(t - steps[0][0]), v]))}; stopped ${stopped}; ` +
      `errors: ${errors.join(' | ')}`);
    report('hideshow', playing && restsHidden && pressed && stateAtPress === 'suspended' && clicked && back &&
      restsAfterPairs && backAgain &&
      errors.length === 0,
    `playing ${playing}; suspended when hidden ${restsHidden}; tap after showing pressed ${!!pressed} (sound ` +
      `${stateAtPress}), its click started ${!!clicked}; running when shown ${back}; suspended after 20 hide/show ` +
      `pairs ${restsAfterPairs} (${state()}); running when shown again ${backAgain}; errors: ${errors.join(' | ')}`);
    process.exit(0);
  }

  // Screen points to design units: the canvas fills the screen.
  const sx = design.width / screen.windowWidth, sy = design.height / screen.windowHeight;
  const expected = [];
  const expect = (kind, x, y) => expected.push([kind, x * sx, y * sy]);
  // Two taps at two places.
  for (const [x, y] of [[60, 120], [380, 700]]) {
    send('start', [[1, x, y]]);
    send('end', [[1, x, y]]);
    expect('press', x, y);
    expect('release', x, y);
    await waitForLines(expected.length);
  }
  // A drag: each move once the game has seen the step before.
  send('start', [[2, 40, 300]]);
  expect('press', 40, 300);
  await waitForLines(expected.length);
  for (const [x, y] of [[120, 340], [200, 380]]) {
    send('move', [[2, x, y]]);
    expect('move', x, y);
    await waitForLines(expected.length);
  }
  send('end', [[2, 200, 380]]);
  expect('release', 200, 380);
  await waitForLines(expected.length);
  // A second finger while the first is down changes nothing; the first one's move and end still count.
  send('start', [[3, 100, 100]]);
  expect('press', 100, 100);
  await waitForLines(expected.length);
  send('start', [[4, 300, 500]]);
  send('move', [[4, 310, 520]]);
  send('end', [[4, 310, 520]]);
  send('move', [[3, 150, 160]]);
  expect('move', 150, 160);
  await waitForLines(expected.length);
  send('end', [[3, 150, 160]]);
  expect('release', 150, 160);
  await waitForLines(expected.length);
  // A touch whose end was lost, then a new one with the same identifier (Android numbers fingers from 0): the lost
  // one is released where it was, and the new one is pressed and released where it is.
  send('start', [[0, 50, 60]]);
  expect('press', 50, 60);
  await waitForLines(expected.length);
  fingers.delete(0);
  send('start', [[0, 200, 300]]);
  expect('release', 50, 60);
  expect('press', 200, 300);
  await waitForLines(expected.length);
  send('end', [[0, 200, 300]]);
  expect('release', 200, 300);
  await waitForLines(expected.length);
  // The game goes on drawing; nothing more arrives from the gestures above.
  const frames = engine.frames;
  const drawing = await until(() => engine.frames > frames + 5, 10000);
  const got = pointerLines();
  const same = got.length === expected.length && got.every((g, i) => g[0] === expected[i][0] &&
    Math.abs(g[1] - expected[i][1]) <= 1 && Math.abs(g[2] - expected[i][2]) <= 1);
  const show = (list) => list.map(([k, x, y]) => `${k} ${x.toFixed(1)},${y.toFixed(1)}`).join('; ');
  report('touches', same && drawing && errors.length === 0,
    `got ${show(got)}\nexpected ${show(expected)}\nframes went on: ${!!drawing}; errors: ${errors.join(' | ')}`);
} catch (error) {
  report('harness', false, (error && error.stack) || String(error));
}
process.exit(0);
