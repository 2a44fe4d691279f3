// Plays an exported game of the fixture project tests/fixtures/web/webgame in headless Chromium and prints one line
// per check: "ok <name>" or "FAIL <name>: <detail>".
//   node page_check.mjs <config.json>
// config: { root: folder to serve, page: "index.html" | "wx", checks: [...], sioPort, catalogue, argCalls,
//           argExpected, desktopPpm, browserFlags }
// Checks: game (frames, scene colour, textured sprite, label glyphs, fallen body), parity (every class and method of
// the desktop's catalogue), args (wrong-argument calls give the desktop's results), http, socketio, audio, ime,
// compare (the canvas against the desktop's window snapshot), ready (the game logs "ready" and the page has no error), wxhttp (the mini game's Http answered later),
// callbackerror (errors in callbacks name the project file and line), toperror (an error of the game's top level
// names the project file and line and ends the page's game: config.where, config.callbackError, config.desktop or
// config.prefix),
// wheel (wheel notches scroll a scroll view as
// on the desktop: tests/fixtures/web/wheel), pace and arrows (tests/fixtures/web/arrows: one update per animation
// frame; key events in order; the square stops when its key is released), clip (label text inside clipping parents,
// and the parts of nested widgets where the widgets are: tests/fixtures/web/clip), nowebgl (with browserFlags that
// turn WebGL off, the page says it needs WebGL 2), touch (tests/fixtures/web/touch on an emulated phone: taps, a drag,
// a swipe from the edge and a click reach the game once each, at their place), sound (tests/fixtures/web/sound on a phone
// whose browser holds sound back until a gesture: the first tap starts it without a burst of what was asked meanwhile,
// the page says once that it waits for a tap, and a hidden page is silent until shown again), soundgaps
// (tests/fixtures/web/slowframes: busy frames and a low frame rate cut no sound), soundshow (tests/fixtures/web/tapsound:
// a tap right after the page is shown again is heard; quick hide/show pairs ending hidden leave the sound suspended).
import fs from 'node:fs';
import path from 'node:path';
import { launch, near, open, readPpm, serve } from './browser.mjs';

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const here = path.dirname(new URL(import.meta.url).pathname);
const results = [];
function report(name, ok, detail = '') {
  results.push(name);
  console.log(ok ? `ok ${name}` : `FAIL ${name}: ${detail}`);
}

// The page sees every AudioContext it makes, and whatever reaches a destination also feeds an analyser (the level
// now) and a meter on the audio thread that keeps the loudest sample since the last resetLoudest(), so a short sound
// is heard however late a poll comes.
const audioProbe = `(() => {
  const Base = window.AudioContext || window.webkitAudioContext;
  if (!Base) return;
  const meterSource = "registerProcessor('corvex-peak', class extends AudioWorkletProcessor {" +
    "constructor() { super(); this.peak = 0; this.generation = 0;" +
    "  this.port.onmessage = (e) => { this.generation = e.data; this.peak = 0; }; }" +
    "process(inputs) { let peak = this.peak;" +
    "  for (const input of inputs) for (const channel of input) for (const v of channel) peak = Math.max(peak, Math.abs(v));" +
    "  if (peak > this.peak) { this.peak = peak; this.port.postMessage([this.generation, peak]); }" +
    "  return true; } });" +
    // A recorder of what is heard: the stretches of sound, [from, to] in seconds, split where silence lasts over 50 ms.
    "registerProcessor('corvex-runs', class extends AudioWorkletProcessor {" +
    "constructor() { super(); this.frame = 0; this.runs = [];" +
    "  this.port.onmessage = () => this.port.postMessage(this.runs.map((r) => r.slice())); }" +
    "process(inputs) { const gap = 0.05 * sampleRate; let n = 0;" +
    "  for (const input of inputs) for (const channel of input) n = Math.max(n, channel.length);" +
    "  for (let i = 0; i < n; i++) { let v = 0;" +
    "    for (const input of inputs) for (const channel of input) v = Math.max(v, Math.abs(channel[i] || 0));" +
    "    if (v < 1e-3) continue;" +
    "    const t = this.frame + i, last = this.runs[this.runs.length - 1];" +
    "    if (last && t - last[1] * sampleRate <= gap) last[1] = t / sampleRate;" +
    "    else this.runs.push([t / sampleRate, t / sampleRate]); }" +
    "  this.frame += 128; return true; } });" +
    // A tape of what is heard since its last reset: when sound was first heard (context seconds), the largest jump of
    // the signal's slope (a step in the level shows as one), the loudest sample of each 10 ms and the longest silence
    // between sounds after the first (seconds).
    "registerProcessor('corvex-tape', class extends AudioWorkletProcessor {" +
    "constructor() { super(); this.reset(); this.last = [];" +
    "  this.port.onmessage = (e) => { if (e.data === 'report') this.port.postMessage({ first: this.first," +
    "    step: this.step, peaks: this.peaks.slice(), gap: this.gap / sampleRate }); else this.reset(); }; }" +
    "reset() { this.first = null; this.step = 0; this.peaks = []; this.peak = 0; this.n = 0; this.quiet = 0; this.gap = 0; }" +
    "process(inputs) { const input = inputs[0] || [], size = 128, window = Math.round(sampleRate / 100);" +
    "  for (let c = 0; c < input.length; c++) { const data = input[c], last = this.last[c] || (this.last[c] = [0, 0]);" +
    "    for (let i = 0; i < size; i++) { const v = data[i] || 0;" +
    "      this.step = Math.max(this.step, Math.abs(v - 2 * last[1] + last[0])); last[0] = last[1]; last[1] = v;" +
    "      if (Math.abs(v) > 0.01 && this.first === null) this.first = currentTime + i / sampleRate; } }" +
    "  for (let i = 0; i < size; i++) { let v = 0; for (const data of input) v = Math.max(v, Math.abs(data[i] || 0));" +
    "    if (this.first !== null) { if (v < 1e-3) this.quiet++; else { this.gap = Math.max(this.gap, this.quiet); this.quiet = 0; } }" +
    "    this.peak = Math.max(this.peak, v); if (++this.n >= window) { this.peaks.push(this.peak); this.peak = 0; this.n = 0; } }" +
    "  return true; } });";
  const meterModule = URL.createObjectURL(new Blob([meterSource], { type: 'application/javascript' }));
  const audio = window.corvexAudio = {
    contexts: [], analysers: [], meters: [], recorders: [], tapes: [], generation: 0, loudest: 0,
    // Bytes of every AudioBuffer the browser decoded or the page made, decodes under way, buffer sources started
    // ({duration, loop, piece, stopped, ended}) and media elements routed into a context.
    decoded: 0, decoding: 0, sources: [], elements: [],
    // The page's frames so far, and what the main thread did for sound in which: {frame, kind: 'decoded' (bytes the
    // browser handed over) | 'element' (routed into a context) | 'release' (an element let go), bytes}.
    frame: 0, log: [],
    // A slow phone's resume: between holdResumes() and releaseResumes() a resume waits; pendingResumes counts the
    // ones on their way.
    held: null, pendingResumes: 0,
    holdResumes() { audio.held = audio.held || []; },
    releaseResumes() {
      const held = audio.held || [];
      audio.held = null;
      held.forEach((go) => go());
    },
    resetLoudest() {
      audio.generation += 1;
      audio.loudest = 0;
      for (const meter of audio.meters) meter.port.postMessage(audio.generation);
    },
  };
  const modules = new WeakMap();
  const moduleOf = (context) => {
    if (!modules.has(context)) modules.set(context, context.audioWorklet.addModule(meterModule));
    return modules.get(context);
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      const analyser = target.context.createAnalyser();
      connect.call(this, analyser);
      audio.analysers.push(analyser);
      moduleOf(target.context).then(() => {
        const meter = new AudioWorkletNode(target.context, 'corvex-peak');
        meter.port.onmessage = (e) => {
          if (e.data[0] === audio.generation) audio.loudest = Math.max(audio.loudest, e.data[1]);
        };
        meter.port.postMessage(audio.generation);
        connect.call(this, meter);
        connect.call(meter, target);  // pulled by the destination; it adds silence
        audio.meters.push(meter);
        const recorder = new AudioWorkletNode(target.context, 'corvex-runs');
        connect.call(this, recorder);
        connect.call(recorder, target);
        audio.recorders.push(recorder);
        const tape = new AudioWorkletNode(target.context, 'corvex-tape');
        connect.call(this, tape);
        connect.call(tape, target);
        audio.tapes.push(tape);
      });
    }
    return result;
  };
  window.AudioContext = function (...args) {
    const context = new Base(...args);
    audio.contexts.push(context);
    moduleOf(context);
    return context;
  };
  window.AudioContext.prototype = Base.prototype;
  const resume = Base.prototype.resume;
  Base.prototype.resume = function () {
    if (!audio.held) return resume.call(this);
    audio.pendingResumes += 1;
    return new Promise((go) => audio.held.push(go)).then(() => resume.call(this))
      .finally(() => { audio.pendingResumes -= 1; });
  };
  const tick = () => { audio.frame += 1; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const note = (kind, bytes = 0) => audio.log.push({ frame: audio.frame, kind, bytes });
  const decode = BaseAudioContext.prototype.decodeAudioData, counted = new WeakSet();
  const count = (buffer) => {
    if (buffer && !counted.has(buffer)) {
      counted.add(buffer);
      audio.decoded += buffer.length * buffer.numberOfChannels * 4;
      note('decoded', buffer.length * buffer.numberOfChannels * 4);
    }
    return buffer;
  };
  const createBuffer = BaseAudioContext.prototype.createBuffer, made = new WeakSet();
  BaseAudioContext.prototype.createBuffer = function (channels, length, rate) {
    audio.decoded += channels * length * 4;
    const buffer = createBuffer.call(this, channels, length, rate);
    made.add(buffer);
    return buffer;
  };
  const load = HTMLMediaElement.prototype.load;
  HTMLMediaElement.prototype.load = function () {
    if (audio.elements.includes(this)) note('release');
    return load.call(this);
  };
  BaseAudioContext.prototype.decodeAudioData = function (data, ok, fail) {
    audio.decoding += 1;
    let settled = false;
    const settle = () => { if (!settled) { settled = true; audio.decoding -= 1; } };
    const made = decode.call(this, data, (b) => { settle(); count(b); if (ok) ok(b); }, (e) => { settle(); if (fail) fail(e); });
    return made && made.then ? made.then((b) => { settle(); return count(b); }, (e) => { settle(); throw e; }) : made;
  };
  const start = AudioBufferSourceNode.prototype.start, stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.start = function (...args) {
    // piece: a buffer of at most a second the page filled itself, as streamed music is played.
    const played = { duration: this.buffer ? this.buffer.duration : 0, loop: this.loop, stopped: false, ended: false,
      piece: !!this.buffer && made.has(this.buffer) && this.buffer.duration <= 1.01 };
    this.corvexPlayed = played;
    this.addEventListener('ended', () => { played.ended = true; });
    audio.sources.push(played);
    return start.apply(this, args);
  };
  AudioBufferSourceNode.prototype.stop = function (...args) {
    if (this.corvexPlayed) this.corvexPlayed.stopped = true;
    return stop.apply(this, args);
  };
  // A stream starts as an element is routed into a context, or as one routed before is given a file again.
  const elementSource = AudioContext.prototype.createMediaElementSource;
  AudioContext.prototype.createMediaElementSource = function (element) {
    audio.elements.push(element);
    note('element');
    return elementSource.call(this, element);
  };
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
  Object.defineProperty(HTMLMediaElement.prototype, 'src', { ...src, set(value) {
    if (audio.elements.includes(this)) note('element');
    src.set.call(this, value);
  } });
  // The first context's tape: reset(), then report() gives what it heard since.
  audio.tape = {
    reset: () => audio.tapes[0].port.postMessage('reset'),
    report: () => new Promise((done) => {
      audio.tapes[0].port.onmessage = (e) => done(e.data);
      audio.tapes[0].port.postMessage('report');
    }),
  };
  // What every recorder has heard so far.
  audio.heard = () => Promise.all(audio.recorders.map((r) => new Promise((done) => {
    r.port.onmessage = (e) => done(e.data);
    r.port.postMessage('report');
  })));
})();`;

const routes = {
  '/__http/hello': (req, res) => { res.writeHead(200, { 'Content-Type': 'text/plain' }); res.end('hello http'); },
  '/__http/echo': (req, res, body) => { res.writeHead(200, { 'Content-Type': 'text/plain' }); res.end('echo ' + body); },
  // The mini game's stand-in: its page, its globals and a listing of the package's folders.
  '/__wx.html': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!DOCTYPE html><html><head><meta charset="utf-8"><style>body{margin:0}</style></head><body>' +
      '<script src="/__wx_standin.js"></script><script type="module" src="/game.js"></script></body></html>');
  },
  '/__wx_standin.js': (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    res.end(fs.readFileSync(path.join(here, 'wx_standin.js')));
  },
  '/__list': (req, res, body, url) => {
    const dir = path.join(config.root, url.searchParams.get('path'));
    if (!dir.startsWith(config.root) || !fs.existsSync(dir)) { res.writeHead(404); return res.end(); }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(fs.readdirSync(dir, { withFileTypes: true }).map((e) => ({ name: e.name, dir: e.isDirectory() }))));
  },
};

// Fixture layout (canvas pixels of the 400 x 300 game).
const sceneColour = [51, 102, 204];
const probes = [
  [200, 150, sceneColour, 'scene colour'], [380, 150, sceneColour, 'scene colour at the right'],
  [45, 45, [255, 0, 0], 'red texel'], [95, 45, [0, 255, 0], 'green texel'],
  [45, 95, [0, 0, 255], 'blue texel'], [95, 95, [255, 255, 255], 'white texel'],
  [320, 285, [77, 77, 77], 'ground'], [315, 245, [255, 128, 0], 'box resting on the ground'],
  [315, 115, sceneColour, 'where the box started'],
];

function checkPicture(image) {
  const wrong = probes.filter(([x, y, colour]) => !near(image.at(x, y), colour))
    .map(([x, y, colour, what]) => `${what} at (${x}, ${y}) is ${image.at(x, y)}, expected ${colour}`);
  // The label's box (150, 20, 200 x 60): black glyph pixels and the scene between them.
  let ink = 0, between = 0;
  for (let y = 20; y < 80; y++)
    for (let x = 150; x < 350; x++) {
      const p = image.at(x, y);
      if (near(p, [0, 0, 0], 40)) ink++;
      else if (near(p, sceneColour)) between++;
    }
  if (ink < 300 || between < 5000) wrong.push(`label: ${ink} glyph pixels and ${between} scene pixels in its box`);
  return wrong;
}

// With config.dataElsewhere the page's "Data/..." is sent from another origin that allows any page to read it; with
// "refuses", what a media element or a HEAD request asks for is sent from one that does not.
const cdn = config.dataElsewhere ? await serve(config.root, {}, { cors: config.dataElsewhere !== 'refuses' }) : null;
const elsewhere = (p, req) => p.startsWith('/Data/') && (config.dataElsewhere !== 'refuses' ||
  req.headers['sec-fetch-dest'] === 'audio' || req.method === 'HEAD');
const server = await serve(config.root, routes,
  cdn ? { redirect: (p, req) => (elsewhere(p, req) ? `http://127.0.0.1:${cdn.port}${p}` : null) } : {});
const browser = await launch(config.browserFlags || [],
  { gesture: config.checks.includes('sound') || config.checks.includes('gesturemusic') });
const base = `http://127.0.0.1:${server.port}/`;
const pageUrl = config.page === 'wx' ? base + '__wx.html' : base + (config.page || 'index.html');
const checks = new Set(config.checks);
// The touch check plays on a phone: its screen, touch events, and what became of each touch start.
const phone = async (client) => {
  await client.Emulation.setDeviceMetricsOverride({ width: 375, height: 667, deviceScaleFactor: 2, mobile: true });
  await client.Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
  if (config.userAgent) await client.Emulation.setUserAgentOverride({ userAgent: config.userAgent });
};
const touchProbe = `window.corvexTouchStarts = [];
  addEventListener('touchstart', (e) => window.corvexTouchStarts.push(e.defaultPrevented));`;
const tab = checks.has('touch') || checks.has('sound') || checks.has('soundshow') || checks.has('gesturemusic')
  ? await open(browser.port, pageUrl, audioProbe + touchProbe, phone)
  : await open(browser.port, pageUrl, audioProbe);
try {
  if (checks.has('touch')) {
    // tests/fixtures/web/touch (375 x 667) on a phone of that size: two taps, a drag and a swipe from the left edge
    // (where a phone's back gesture starts) each reach the game once, as a press, moves and a release at the finger's
    // place; a mouse click still does. The swipe leaves the page where it was, and the game drawing.
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000))) {
      report('touch', false, 'the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      throw new Error('stop');
    }
    const rect = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left, r.top, r.width / 375, r.height / 667]; })()`);
    const place = (x, y) => ({ x: rect[0] + x * rect[2], y: rect[1] + y * rect[3] });
    const pointer = () => tab.consoleLines.map((l) => /^ ?(press|move|release) (-?[\d.]+) (-?[\d.]+)$/.exec(l.text))
      .filter((m) => m).map((m) => [m[1], Number(m[2]), Number(m[3])]);
    const expected = [];
    // Sends, then waits until the game has logged as many lines as expected so far.
    const step = async (send, ...lines) => {
      await send();
      expected.push(...lines);
      await tab.until(() => pointer().length >= expected.length, 10000);
    };
    const { Input } = tab.client;
    const touch = (type, points) =>
      Input.dispatchTouchEvent({ type, touchPoints: points.map(([x, y]) => ({ ...place(x, y), id: 0 })) });
    // Taps near the page's top-left corner too, where the page's hidden text input lies.
    for (const [x, y] of [[60, 120], [300, 600], [1, 1], [3, 3], [8, 2]])
      await step(async () => { await touch('touchStart', [[x, y]]); await touch('touchEnd', []); },
        ['press', x, y], ['release', x, y]);
    const focusTaken = await tab.evaluate(`document.activeElement && document.activeElement.id === 'text-input'`);
    await step(() => touch('touchStart', [[40, 300]]), ['press', 40, 300]);
    await step(() => touch('touchMove', [[120, 340]]), ['move', 120, 340]);
    await step(() => touch('touchMove', [[200, 380]]), ['move', 200, 380]);
    await step(() => touch('touchEnd', []), ['release', 200, 380]);
    const where = 'JSON.stringify([location.href, history.length, scrollX, scrollY, visualViewport.scale])';
    const before = await tab.evaluate(where);
    await step(() => touch('touchStart', [[1, 400]]), ['press', 1, 400]);
    await step(() => touch('touchMove', [[100, 400]]), ['move', 100, 400]);
    await step(() => touch('touchMove', [[250, 400]]), ['move', 250, 400]);
    await step(() => touch('touchEnd', []), ['release', 250, 400]);
    // The page's frames, or -1 when the page is gone.
    const frames = () => tab.evaluate('typeof Module === "object" ? Module.frames : -1');
    const framesAfterSwipe = await frames();
    const drawing = framesAfterSwipe >= 0 && await tab.until(async () => (await frames()) > framesAfterSwipe + 5, 10000);
    const after = await tab.evaluate(where);
    await Input.dispatchMouseEvent({ type: 'mouseMoved', ...place(150, 200) });
    await step(async () => {
      for (const type of ['mousePressed', 'mouseReleased'])
        await Input.dispatchMouseEvent({ type, ...place(150, 200), button: 'left', clickCount: 1 });
    }, ['press', 150, 200], ['release', 150, 200]);
    const got = pointer();
    const same = got.length === expected.length && got.every((g, i) => g[0] === expected[i][0] &&
      Math.abs(g[1] - expected[i][1]) <= 1 && Math.abs(g[2] - expected[i][2]) <= 1);
    const prevented = await tab.evaluate('window.corvexTouchStarts || []');
    const show = (list) => list.map(([k, x, y]) => `${k} ${x},${y}`).join('; ');
    report('touch', same && before === after && !!drawing && prevented.length === 7 && prevented.every((p) => p) &&
      !focusTaken,
      `got ${show(got)}\nexpected ${show(expected)}\nbefore the swipe ${before}, after ${after}; ` +
      `the text input took the focus: ${focusTaken}; ` +
      `frames went on: ${!!drawing}; touch starts kept from the browser's gestures: ${JSON.stringify(prevented)}`);
    throw new Error('stop');
  }
  if (checks.has('sound')) {
    // Music from the start, a tone and an MP3 asked for while sound is held back: the first tap starts the music (from
    // where it is or from its start) and nothing else at once; the page said once, quietly, that a tap starts sound.
    const fail = (detail) => { report('sound', false, detail); throw new Error('stop'); };
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000)))
      fail('the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
    const states = () => tab.evaluate('JSON.stringify(window.corvexAudio.contexts.map((c) => c.state))');
    const running = async () => JSON.parse(await states()).every((s) => s === 'running');
    const statesBefore = await states();
    const hint = await tab.evaluate(`(() => { const h = document.getElementById('sound-hint'); return h ? h.textContent : null; })()`);
    const said = tab.consoleLines.filter((l) => /first tap/.test(l.text)).length;
    if (statesBefore !== '["suspended"]' || !hint || said !== 1)
      fail(`before a gesture: contexts ${statesBefore}, hint ${JSON.stringify(hint)}, said ${said} times`);
    const rect = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left, r.top, r.width / 375, r.height / 667]; })()`);
    const { Input } = tab.client;
    const point = { x: rect[0] + 100 * rect[2], y: rect[1] + 200 * rect[3], id: 0 };
    await tab.evaluate('window.corvexAudio.resetLoudest()');
    await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [point] });
    await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    if (!(await tab.until(running, 10000))) fail(`one tap left the sound ${await states()}`);
    // The first second of sound, then the music alone.
    const audioTime = () => tab.evaluate('window.corvexAudio.contexts[0].currentTime');
    const heardFor = async (seconds) => {
      const from = await audioTime();
      await tab.until(async () => (await audioTime()) > from + seconds, 20000);
      return tab.evaluate('window.corvexAudio.loudest');
    };
    const first = await heardFor(1);
    await tab.evaluate('window.corvexAudio.resetLoudest()');
    const music = await heardFor(0.5);
    const hintAfter = await tab.evaluate(`!!document.getElementById('sound-hint')`);
    if (!(music > 0.05 && first < 2 * music && !hintAfter))
      fail(`loudest in the first second ${first.toFixed(3)}, music alone ${music.toFixed(3)}; hint still shown: ${hintAfter}`);
    // Hidden behind another tab: the sound stops; shown again, the music goes on.
    const CDP = tab.cdp;
    const other = await CDP.New({ port: browser.port, host: '127.0.0.1', url: 'about:blank' });
    await CDP.Activate({ port: browser.port, host: '127.0.0.1', id: other.id });
    const hidden = await tab.until(() => tab.evaluate('document.visibilityState === "hidden"'), 10000);
    const silent = hidden && await tab.until(async () => JSON.parse(await states()).every((s) => s === 'suspended'), 10000);
    const statesHidden = await states();
    await CDP.Activate({ port: browser.port, host: '127.0.0.1', id: tab.targetId });
    await CDP.Close({ port: browser.port, host: '127.0.0.1', id: other.id });
    const back = await tab.until(running, 10000);
    await tab.evaluate('window.corvexAudio.resetLoudest()');
    const again = back ? await heardFor(0.5) : 0;
    report('sound', hidden && silent && back && again > 0.05,
      `hidden ${hidden}, contexts while hidden ${statesHidden}, back ${back} (${await states()}), music after ${again}`);
    throw new Error('stop');
  }
  if (checks.has('gesturemusic')) {
    // tests/fixtures/web/music on a phone whose browser lets media play only from a gesture (browserFlags,
    // config.userAgent): the music asked for at the first frame is heard within 0.5 s of the first tap.
    const fail = (detail) => { report('gesturemusic', false, detail); throw new Error('stop'); };
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000)))
      fail('the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
    await tab.until(() => tab.evaluate('window.corvexAudio.tapes.length > 0'), 10000);
    const rect = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left, r.top, r.width / 375, r.height / 667]; })()`);
    const point = { x: rect[0] + 100 * rect[2], y: rect[1] + 200 * rect[3], id: 0 };
    const audioTime = () => tab.evaluate('window.corvexAudio.contexts[0].currentTime');
    await tab.evaluate('window.corvexAudio.tape.reset()');
    await tab.client.Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [point] });
    await tab.client.Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    const tapped = await audioTime();
    const pressed = await tab.until(() => tab.consoleLines.some((l) => /^ ?press$/.test(l.text)), 10000);
    await tab.until(async () => (await audioTime()) > tapped + 1, 10000);
    const got = await tab.evaluate('window.corvexAudio.tape.report()');
    const late = got.first === null ? Infinity : got.first - tapped;
    const complaints = tab.consoleLines.filter((l) => /Failed to|Warning/.test(l.text)).map((l) => l.text);
    report('gesturemusic', !!pressed && late < 0.5 && complaints.length === 0,
      `tap taken ${!!pressed}; music first heard ${late.toFixed(3)} s after the tap ` +
      `(contexts ${await tab.evaluate('JSON.stringify(window.corvexAudio.contexts.map((c) => c.state))')}); ` +
      complaints.join(' | '));
    throw new Error('stop');
  }
  if (checks.has('soundgaps')) {
    // tests/fixtures/web/slowframes: busy frames, a level load and about 6 frames a second cut neither the music nor
    // the effect that follows it. What is heard is the music, unbroken from its start until it stops at 13 s, then
    // silence, then the 3 s effect, unbroken.
    const fail = (detail) => { report('soundgaps', false, detail); throw new Error('stop'); };
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?done$/.test(l.text)), 120000)))
      fail('the game did not finish: ' + tab.consoleLines.map((l) => l.text).join(' | '));
    const heard = await tab.evaluate('window.corvexAudio.heard()');
    const runs = heard.length === 1 ? heard[0] : [];
    const show = runs.map(([from, to]) => `${from.toFixed(2)}-${to.toFixed(2)}`).join(', ');
    const length = (run) => run[1] - run[0];
    const complaints = tab.consoleLines.filter((l) => /Failed to|Warning/.test(l.text)).map((l) => l.text);
    // The music streams and is heard within 0.5 s of its start, then unbroken until its stop.
    report('soundgaps', runs.length === 2 && length(runs[0]) >= 11.5 && Math.abs(length(runs[1]) - 3) < 0.15 &&
      complaints.length === 0,
    `${heard.length} recorders; sound heard at (s): ${show}; ${complaints.join(' | ')}`);
    throw new Error('stop');
  }
  if (checks.has('soundshow')) {
    // tests/fixtures/web/tapsound on a phone that takes its time to resume sound: a tap right after the page is shown
    // again is heard once the sound runs; after 20 quick hide/show pairs that end hidden the sound stays suspended,
    // and comes back when the page is shown.
    const fail = (detail) => { report('soundshow', false, detail); throw new Error('stop'); };
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000)))
      fail('the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
    const states = () => tab.evaluate('JSON.stringify(window.corvexAudio.contexts.map((c) => c.state))');
    const all = async (state) => JSON.parse(await states()).every((s) => s === state);
    const rect = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left, r.top, r.width / 375, r.height / 667]; })()`);
    const { Input } = tab.client;
    const point = { x: rect[0] + 100 * rect[2], y: rect[1] + 200 * rect[3], id: 0 };
    const presses = () => tab.consoleLines.filter((l) => /^ ?press$/.test(l.text)).length;
    const loudest = () => tab.evaluate('window.corvexAudio.loudest');
    // A tap whose click is heard within 10 s; the resumes held meanwhile go on once the game has taken the tap.
    const tapHeard = async () => {
      const before = presses();
      await tab.evaluate('window.corvexAudio.resetLoudest()');
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [point] });
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
      const pressed = await tab.until(() => presses() > before, 10000);
      await tab.evaluate('window.corvexAudio.releaseResumes()');
      return !!pressed && (await tab.until(async () => (await loudest()) > 0.05, 10000)) > 0.05;
    };
    const heardFirst = await tapHeard();
    const visible = (shown) => tab.until(() => tab.evaluate(`document.visibilityState === "${shown ? 'visible' : 'hidden'}"`), 10000);
    const at = { port: browser.port, host: '127.0.0.1' };
    const other = await tab.cdp.New({ ...at, url: 'about:blank' });
    const hide = () => tab.cdp.Activate({ ...at, id: other.id });
    const show = () => tab.cdp.Activate({ ...at, id: tab.targetId });
    await hide();
    const silent = (await visible(false)) && await tab.until(() => all('suspended'), 10000);
    await tab.evaluate('window.corvexAudio.holdResumes()');
    await show();
    const shown = await visible(true);
    const heardAfterShow = shown && await tapHeard();
    // The pairs' resumes end after the last hide.
    await tab.evaluate('window.corvexAudio.holdResumes()');
    for (let i = 0; i < 20; i++) {
      await hide();
      await show();
    }
    await hide();
    const hidden = await visible(false);
    await tab.evaluate('window.corvexAudio.releaseResumes()');
    const settled = await tab.until(() => tab.evaluate('window.corvexAudio.pendingResumes === 0'), 20000);
    // The sound may run for a moment after a late resume; it must end suspended.
    const restsHidden = settled && await tab.until(() => all('suspended'), 5000);
    const statesHidden = await states();
    await show();
    const back = await tab.until(() => all('running'), 10000);
    await tab.cdp.Close({ ...at, id: other.id });
    report('soundshow', heardFirst && silent && heardAfterShow && hidden && restsHidden && back,
      `click heard at first ${heardFirst}; silent while hidden ${silent}; click heard right after showing ` +
      `${heardAfterShow}; after 20 hide/show pairs ending hidden ${statesHidden} (settled ${settled}); ` +
      `running when shown again ${back}`);
    throw new Error('stop');
  }
  if (['musicstart', 'musicramp', 'voicerule', 'soundbound', 'truncated', 'burst', 'burstfirst', 'crossorigin',
    'loopgap', 'musicjunk', 'corsrefused'].some((c) => checks.has(c))) {
    // tests/fixtures/web/tapsound with the sound files the test made ("sound/*"), played from the page's Audio.
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000))) {
      report('sound player', false, 'the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      throw new Error('stop');
    }
    await tab.evaluate('window.corvexTest = new Module.Audio(); window.corvexTest.playSound("sound/shot.wav")');
    await tab.until(() => tab.evaluate('window.corvexAudio.tapes.length > 0'), 10000);
    const tape = () => tab.evaluate('window.corvexAudio.tape.report()');
    const now = () => tab.evaluate('window.corvexAudio.contexts[0].currentTime');
    const quiet = () => tab.until(async () => {
      await tab.evaluate('window.corvexAudio.tape.reset()');
      await new Promise((r) => setTimeout(r, 150));
      return (await tape()).first === null;
    }, 20000);
    const complaints = () => tab.consoleLines.filter((l) => /Failed to|Warning/.test(l.text)).map((l) => l.text);
    if (checks.has('musicstart')) {
      // Long tracks are heard within config.musicBound seconds of playMusic, one after the other.
      const delays = [];
      for (const file of config.musicFiles) {
        await quiet();
        const asked = await tab.evaluate(`(() => { const t = window.corvexAudio.contexts[0].currentTime;
          window.corvexTest.playMusic(${JSON.stringify(file)}); return t; })()`);
        const heard = await tab.until(async () => (await tape()).first, 60000);
        delays.push(heard ? heard - asked : Infinity);
        await tab.evaluate('window.corvexTest.stopMusic()');
      }
      report('musicstart', delays.every((d) => d < config.musicBound) && complaints().length === 0,
        `heard after (s): ${delays.map((d) => d.toFixed(2)).join(', ')} (bound ${config.musicBound}); ` +
        complaints().join(' | '));
    }
    if (checks.has('musicramp')) {
      // A sine at 0.485 as music, its volume toggled between 1 and 0.5 every 250 ms ten times: the level follows,
      // and no sample jumps off the curve (a step in the gain would).
      await quiet();
      await tab.evaluate('window.corvexTest.playMusic("sound/sine.wav")');
      await tab.until(async () => (await tape()).first, 20000);
      const from = await now();
      await tab.until(async () => (await now()) > from + 0.3, 10000);
      await tab.evaluate('window.corvexAudio.tape.reset()');
      await tab.evaluate(`new Promise((done) => {
        let n = 0;
        (function toggle() {
          window.corvexTest.setMusicVolume(n % 2 ? 1 : 0.5);
          if (++n < 10) setTimeout(toggle, 250); else setTimeout(done, 250);
        })();
      })`);
      const got = await tape();
      await tab.evaluate('window.corvexTest.stopMusic(); window.corvexTest.setMusicVolume(1)');
      const peaks = got.peaks.slice(1);
      const loud = Math.max(...peaks), soft = Math.min(...peaks);
      report('musicramp', got.step < 0.01 && loud > 0.4 && soft > 0.2 && soft < 0.3,
        `largest slope jump ${got.step.toFixed(4)}; level between ${soft.toFixed(3)} and ${loud.toFixed(3)}`);
    }
    // The loudest sample of each 10 ms over `seconds` from now, the lowest of them and the highest.
    const level = async (seconds) => {
      await tab.evaluate('window.corvexAudio.tape.reset()');
      const from = await now();
      await tab.until(async () => (await now()) > from + seconds, 10000);
      const peaks = (await tape()).peaks.slice(1);
      return peaks.length ? [Math.min(...peaks), Math.max(...peaks)] : [0, 0];
    };
    if (checks.has('crossorigin')) {
      // Data/ sent from another origin that allows it (config.dataElsewhere): music, and a long effect that streams,
      // are heard within 2 s of the call.
      const heardAfter = async (call) => {
        await quiet();
        const asked = await tab.evaluate(`(() => { const t = window.corvexAudio.contexts[0].currentTime; ${call};
          return t; })()`);
        await tab.until(async () => (await now()) > asked + 2, 10000);
        const got = await tape();
        return got.first === null ? Infinity : got.first - asked;
      };
      const music = await heardAfter('window.corvexTest.playMusic("sound/music.ogg")');
      const musicLevel = (await level(0.3))[0];
      await tab.evaluate('window.corvexTest.stopMusic()');
      const effect = await heardAfter('window.corvexTest.playSound("sound/long.ogg")');
      const effectLevel = (await level(0.3))[0];
      report('crossorigin', music < 2 && effect < 2 && musicLevel > 0.2 && effectLevel > 0.2 && complaints().length === 0,
        `music heard after ${music.toFixed(2)} s at ${musicLevel.toFixed(3)}, the long effect after ` +
        `${effect.toFixed(2)} s at ${effectLevel.toFixed(3)}; ${complaints().join(' | ')}`);
    }
    if (checks.has('corsrefused')) {
      // Data/ whose server does not let the page read it from an element (config.dataElsewhere "refuses"): a long
      // effect that streams says so, naming the file.
      const before = tab.consoleLines.length;
      await tab.evaluate('window.corvexTest.playSound("sound/long.ogg")');
      const said = () => tab.consoleLines.slice(before).map((l) => l.text)
        .filter((l) => /Data\/sound\/long\.ogg/.test(l) && /Access-Control-Allow-Origin/.test(l));
      await tab.until(() => said().length > 0, 20000);
      report('corsrefused', said().length === 1,
        `said ${JSON.stringify(said())}; console: ${tab.consoleLines.slice(before).map((l) => l.text).join(' | ')}`);
    }
    if (checks.has('loopgap')) {
      // A 30 s track looped as music: across its loop point no silence longer than 5 ms. Decoded by the page's music
      // worker, the main thread decoding none of it; or, with config.musicDecodedOn "page" (an export without the
      // worker), on the main thread.
      await quiet();
      await tab.evaluate(`(() => { const read = Module._corvex_audio_own_read; window.mainThreadReads = 0;
        Module._corvex_audio_own_read = function () { window.mainThreadReads++; return read.apply(this, arguments); }; })()`);
      const asked = await tab.evaluate(`(() => { const t = window.corvexAudio.contexts[0].currentTime;
        window.corvexTest.playMusic("sound/loop.ogg"); return t; })()`);
      const first = await tab.until(async () => (await tape()).first, 20000);
      await tab.until(async () => (await now()) > (first || asked) + 31, 60000);
      const got = await tape();
      await tab.evaluate('window.corvexTest.stopMusic()');
      const reads = await tab.evaluate('window.mainThreadReads');
      const onPage = config.musicDecodedOn === 'page';
      report('loopgap', first !== null && got.gap < 0.005 && complaints().length === 0 && (onPage ? reads > 0 : reads === 0),
        `heard from ${first === null ? 'never' : (first - asked).toFixed(2) + ' s'}; longest silence across the loop ` +
        `point ${(got.gap * 1000).toFixed(1)} ms; decoded on the main thread in ${reads} reads ` +
        `(expected on the ${onPage ? 'page' : 'worker'}); ${complaints().join(' | ')}`);
    }
    if (checks.has('burstfirst')) {
      // A 30 s ambience plays; 300 first plays of a click in one call (its file still decoding) take the click's
      // places, not the ambience's: it is heard as loud after the clicks as before.
      await quiet();
      await tab.evaluate('window.corvexTest.playSound("sound/ambient.ogg")');
      await tab.until(async () => (await tape()).first, 20000);
      const before = (await level(0.3))[0];
      await tab.evaluate(`for (let i = 0; i < 300; i++) window.corvexTest.playSound('sound/click2.wav')`);
      const from = await now();
      await tab.until(async () => (await now()) > from + 0.8, 10000);
      const after = (await level(0.3))[0];
      report('burstfirst', before > 0.2 && after > 0.8 * before,
        `the ambience at ${before.toFixed(3)} before the burst, ${after.toFixed(3)} after it`);
    }
    if (checks.has('voicerule')) {
      // Music and a 30 s effect play (each from its decoded file or streamed); then 300 plays of a short effect at 300
      // volumes in one call. At most the voice limit sounds at once; the plays past it take the places of the short
      // ones, never the long effect's or the music's.
      await tab.evaluate('window.corvexTest.playMusic("sound/sine.wav"); window.corvexTest.playSound("sound/ambient.ogg")');
      const playing = `(() => { const a = window.corvexAudio;
        const on = a.sources.filter((s) => !s.stopped && !s.ended);
        const streams = (name) => a.elements.filter((e) => !e.paused && e.src.includes(name)).length;
        return { sources: on.filter((s) => !s.loop && !s.piece).length,
          ambient: on.filter((s) => s.duration > 25 && !s.loop).length + streams('ambient.ogg'),
          music: streams('sine.wav') + Math.min(1, on.filter((s) => s.loop || s.piece).length) }; })()`;
      await tab.until(async () => { const p = await tab.evaluate(playing); return p.ambient === 1 && p.music === 1; },
        20000);
      const during = await tab.evaluate(`(() => {
        for (let i = 0; i < 300; i++) { window.corvexTest.setSoundVolume(0.2 + i / 1000); window.corvexTest.playSound('sound/shot.wav'); }
        window.corvexTest.setSoundVolume(1);
        return new Promise((done) => setTimeout(() => done(${playing}), 0));
      })()`);
      const from = await now();
      await tab.until(async () => (await now()) > from + 0.6, 10000);
      const after = await tab.evaluate(playing);
      await tab.evaluate('window.corvexTest.stopMusic()');
      report('voicerule', during.sources + during.music <= 224 && during.ambient === 1 && during.music === 1 &&
        after.ambient === 1 && after.music === 1,
      `in the burst: ${during.sources} sources, the long effect ${during.ambient}, music ${during.music}; ` +
        `after it: the long effect ${after.ambient}, music ${after.music}`);
    }
    if (checks.has('soundbound')) {
      // 24 distinct 24 s effects at once: all 24 play (the streams start one a frame), and the decoded samples stay
      // within the 64 MB the engine keeps, also while it keeps what it can of them; what does not fit streams.
      await tab.evaluate('window.corvexTest.stopMusic()');
      const before = await tab.evaluate('({ decoded: window.corvexAudio.decoded, sources: window.corvexAudio.sources.length })');
      await tab.evaluate('for (let i = 0; i < 24; i++) window.corvexTest.playSound("sound/long" + i + ".ogg")');
      const state = () => tab.evaluate(`(() => { const a = window.corvexAudio;
        return { decoded: a.decoded - ${before.decoded},
          sources: a.sources.slice(${before.sources}).filter((s) => s.duration > 20 && !s.stopped && !s.ended).length,
          streams: a.elements.filter((e) => !e.paused && e.currentTime > 0 && /long\\d+\\.ogg/.test(e.src)).length }; })()`);
      await tab.until(async () => { const s = await state(); return s.sources + s.streams === 24; }, 30000);
      const from = await now();
      await tab.until(async () => (await now()) > from + 3, 20000);
      const got = await state();
      report('soundbound', got.decoded <= 64 * 1024 * 1024 && got.sources + got.streams === 24 && complaints().length === 0,
        `decoded ${(got.decoded / 1048576).toFixed(1)} MB; ${got.sources} play decoded, ${got.streams} stream; ` +
        complaints().join(' | '));
    }
    if (checks.has('musicjunk')) {
      // A file no decoder reads, played as music: the desktop's line (config.desktopLines), nothing else.
      const named = (text) => text.trim().replace(/\S*\/Data\//, 'Data/');
      const expected = fs.readFileSync(config.desktopLines, 'utf8').split('\n').filter((l) => /Data\//.test(l)).map(named);
      const before = tab.consoleLines.length;
      await tab.evaluate('window.corvexTest.playMusic("sound/junk.mp3")');
      const lines = () => tab.consoleLines.slice(before).map((l) => l.text).filter((l) => /Data\//.test(l)).map(named);
      await tab.until(() => lines().length >= 1, 10000);
      const from = await now();
      await tab.until(async () => (await now()) > from + 1, 10000);
      report('musicjunk', expected.length === 1 && JSON.stringify(lines()) === JSON.stringify(expected),
        `desktop ${JSON.stringify(expected)}; page ${JSON.stringify(lines())}`);
    }
    if (checks.has('truncated')) {
      // Damaged Ogg files as the desktop takes them (config.desktopLines: what it printed for them): one cut short
      // plays what it holds, with the desktop's line; one cut inside its headers is refused with the desktop's reason.
      const named = (text) => text.trim().replace(/\S*\/Data\//, 'Data/');
      const expected = fs.readFileSync(config.desktopLines, 'utf8').split('\n').filter((l) => /Data\//.test(l)).map(named);
      await quiet();
      const before = tab.consoleLines.length;
      await tab.evaluate('window.corvexTest.playSound("sound/cut.ogg"); window.corvexTest.playSound("sound/broken.ogg")');
      const heard = await tab.until(async () => (await tape()).first, 20000);
      await tab.until(() => tab.consoleLines.slice(before).filter((l) => /Data\//.test(l.text)).length >= expected.length, 10000);
      const got = tab.consoleLines.slice(before).map((l) => l.text).filter((l) => /Data\//.test(l)).map(named);
      report('truncated', !!heard && expected.length === 2 && JSON.stringify(got.sort()) === JSON.stringify(expected.sort()),
        `the cut file heard ${!!heard}; desktop ${JSON.stringify(expected)}; page ${JSON.stringify(got)}`);
    }
    if (checks.has('burst')) {
      // Bursts of plays in one call, and what the page's main thread then does for them frame by frame: 300 plays of
      // a kept effect at 300 volumes sound as one source; 32 distinct new effects all play, the browser handing over
      // at most 2 MB of decoded sound a frame; 24 long effects and 300 plays of one of them stream, an element
      // starting or going at most once a frame, and none decoded whole by the browser.
      const log = (from) => tab.evaluate(`window.corvexAudio.log.slice(${from})`);
      const perFrame = (entries, kind) => {
        const frames = new Map();
        for (const e of entries.filter((x) => x.kind === kind)) frames.set(e.frame, (frames.get(e.frame) || 0) + (e.bytes || 1));
        return Math.max(0, ...frames.values());
      };
      await quiet();
      const kept = await tab.evaluate(`(() => { const from = window.corvexAudio.sources.length;
        for (let i = 0; i < 300; i++) { window.corvexTest.setSoundVolume(0.2 + i / 1000); window.corvexTest.playSound('sound/shot.wav'); }
        window.corvexTest.setSoundVolume(1);
        return new Promise((done) => setTimeout(() => done(window.corvexAudio.sources.length - from), 0)); })()`);
      const from = await tab.evaluate('window.corvexAudio.log.length');
      const sourcesBefore = await tab.evaluate('window.corvexAudio.sources.length');
      await tab.evaluate('for (let i = 0; i < 32; i++) window.corvexTest.playSound("sound/d" + i + ".ogg")');
      const distinct = await tab.until(() => tab.evaluate(`window.corvexAudio.sources.slice(${sourcesBefore})
        .filter((s) => Math.abs(s.duration - 1) < 0.05).length >= 32`), 30000);
      const decodedFrame = perFrame(await log(from), 'decoded');
      const streamsFrom = await tab.evaluate('window.corvexAudio.log.length');
      const started = () => tab.evaluate(`window.corvexAudio.elements.filter((e) => !e.paused && e.src.includes('long0.ogg')).length +
        window.corvexAudio.sources.filter((s) => s.duration > 20 && !s.stopped && !s.ended).length`);
      // Each long effect streams, or plays from its file the engine's own decoder kept since its last play.
      const count = async (kind) => (await log(streamsFrom)).filter((e) => e.kind === kind).length;
      const longFrom = await tab.evaluate('window.corvexAudio.sources.length');
      const kept24 = () => tab.evaluate(`window.corvexAudio.sources.slice(${longFrom}).filter((s) => s.duration > 20).length`);
      await tab.evaluate('for (let i = 0; i < 24; i++) window.corvexTest.playSound("sound/long" + i + ".ogg")');
      await tab.until(async () => (await count('element')) + (await kept24()) >= 24, 30000);
      const streams24 = await count('element');
      // Past the voice limit: the plays take the places of the long effects playing; the streams are let go.
      await tab.evaluate(`for (let i = 0; i < 300; i++) { window.corvexTest.setSoundVolume(0.2 + i / 1000); window.corvexTest.playSound('sound/long0.ogg'); }
        window.corvexTest.setSoundVolume(1)`);
      await tab.until(async () => (await count('release')) >= streams24 && (await started()) > 0, 30000);
      const streamed = await log(streamsFrom);
      // Elements let go of stream again: the 24 once more make no new one.
      const made = await tab.evaluate('window.corvexAudio.elements.length');
      const againFrom = await tab.evaluate('window.corvexAudio.log.length');
      const againKept = await tab.evaluate('window.corvexAudio.sources.length');
      await tab.evaluate('for (let i = 0; i < 24; i++) window.corvexTest.playSound("sound/long" + i + ".ogg")');
      await tab.until(async () => (await log(againFrom)).filter((e) => e.kind === 'element').length +
        await tab.evaluate(`window.corvexAudio.sources.slice(${againKept}).filter((s) => s.duration > 20).length`) >= 24, 30000);
      const madeAgain = await tab.evaluate('window.corvexAudio.elements.length') - made;
      const longDecoded = Math.max(0, ...streamed.filter((e) => e.kind === 'decoded').map((e) => e.bytes));
      const playingLong = await started();
      report('burst', kept === 1 && distinct && decodedFrame <= 2.1 * 1048576 && perFrame(streamed, 'element') <= 1 &&
        perFrame(streamed, 'release') <= 1 && longDecoded <= 2 * 1048576 && streams24 > 0 && playingLong > 0 &&
        madeAgain === 0,
      `300 plays of a kept effect: ${kept} sources; 32 distinct effects all played ${!!distinct}, at most ` +
        `${(decodedFrame / 1048576).toFixed(2)} MB handed over in a frame; long effects: at most ` +
        `${perFrame(streamed, 'element')} elements started and ${perFrame(streamed, 'release')} let go in a frame ` +
        `(${streamed.filter((e) => e.kind === 'element').length} started, ${streams24} by the 24, ` +
        `${streamed.filter((e) => e.kind === 'release').length} let go), largest browser decode ` +
        `${(longDecoded / 1048576).toFixed(2)} MB, ${playingLong} playing, ${madeAgain} elements made for the 24 again`);
    }
    throw new Error('stop');
  }
  if (checks.has('missing')) {
    const failed = await tab.until(() => tab.evaluate('window.corvexPage && window.corvexPage.state === "failed"'), 60000);
    const status = await tab.evaluate('document.getElementById("status").textContent');
    const named = tab.consoleLines.some((l) => l.type === 'error' && l.text.includes(config.missing));
    const frames = await tab.evaluate('typeof Module === "object" ? Module.frames || 0 : 0');
    report('missing', failed && status.includes(config.missing) && named && frames === 0,
      `state ${failed ? 'failed' : 'not failed'}, page says "${status}", console named it: ${named}, frames ${frames}`);
    throw new Error('stop');
  }
  if (checks.has('toperror')) {
    // A game whose top level throws, or whose script does not compile: the error (and a callback's error before it)
    // names the project's file and line as the desktop does, and nothing names the page's own scripts. The page
    // shows it and says it failed. Its text is config.desktop's (what the desktop printed), or begins with
    // config.prefix.
    const lines = () => tab.consoleLines.filter((l) => l.type === 'error').map((l) => l.text.replace(/\s+$/, ''));
    await tab.until(() => lines().some((l) => l.startsWith(config.where + ': ')), 60000);
    const got = lines();
    const shown = got.find((l) => l.startsWith(config.where + ': ')) || '';
    const expected = config.desktop ? fs.readFileSync(config.desktop, 'utf8').replace(/\s+$/, '') : null;
    await tab.until(() => tab.evaluate('window.corvexPage.state === "failed"'), 10000);
    const state = await tab.evaluate('window.corvexPage.state');
    const status = await tab.evaluate('document.getElementById("status").textContent');
    const own = /runjs\.js|corvex\.js|start\.js/;
    report('toperror', (!config.callbackError || got.includes(config.callbackError)) &&
      (expected !== null ? shown === expected : shown.startsWith(config.prefix)) &&
      state === 'failed' && status === shown && !tab.consoleLines.some((l) => own.test(l.text)),
    `state ${state}; page says ${JSON.stringify(status)}; desktop says ${JSON.stringify(expected)}; console: ` +
      tab.consoleLines.map((l) => l.text).join(' | '));
    throw new Error('stop');
  }
  if (checks.has('ready')) {
    // The game starts and draws ("ready"), and the page has no error.
    const started = () => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text));
    const failed = 'window.corvexPage !== undefined && window.corvexPage.state === "failed"';
    await tab.until(async () => started() || await tab.evaluate(failed), 60000);
    const page = JSON.parse(await tab.evaluate('JSON.stringify(window.corvexPage || { errors: ["no page"] })'));
    report('ready', started() && page.errors.length === 0,
      `page ${page.state}, errors: ${page.errors.join(' | ')}; console: ${tab.consoleLines.map((l) => l.text).join(' | ')}`);
    throw new Error('stop');
  }
  if (checks.has('wheel')) {
    // tests/fixtures/web/wheel: a wheel notch (100 pixels, as Chromium gives one) moves the scroll view by one step
    // the way the desktop's wheel does: down and right make the offsets grow, within the content.
    const values = (name) => tab.consoleLines.map((l) => new RegExp('^ ?' + name + '=(-?[\\d.]+)$').exec(l.text))
      .filter((m) => m).map((m) => Number(m[1]));
    const last = (name) => values(name).slice(-1)[0];
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000))) {
      report('wheel', false, 'the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      throw new Error('stop');
    }
    const box = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top]; })()`);
    const at = { x: box[0] + 150, y: box[1] + 50 };
    const { Input } = tab.client;
    await Input.dispatchMouseEvent({ type: 'mouseMoved', ...at });
    const wheel = async (deltaX, deltaY, times) => {
      for (let i = 0; i < times; i++) await Input.dispatchMouseEvent({ type: 'mouseWheel', ...at, deltaX, deltaY });
    };
    await wheel(0, 100, 3);
    const down = await tab.until(() => last('offy') === 3, 10000);
    await wheel(0, -100, 5);
    const up = await tab.until(() => last('offy') === 0, 10000);
    await wheel(100, 0, 2);
    const right = await tab.until(() => last('offx') === 2, 10000);
    const offy = values('offy');
    report('wheel', down && up && right && Math.max(...offy) === 3 && Math.min(...offy) === 0,
      `offy ${JSON.stringify(offy)}, offx ${JSON.stringify(values('offx'))}`);
    throw new Error('stop');
  }
  if (checks.has('arrows')) {
    // tests/fixtures/web/arrows: at the browser's frame rate the game updates once per animation frame, its key
    // handler gets every key event in the order it happened, and the square stops once its arrow key is released.
    const ticks = () => tab.consoleLines.map((l) => /^ ?tick (\d+) frames (\d+) x (-?[\d.]+) vx (-?\d+)$/.exec(l.text))
      .filter((m) => m).map((m) => ({ updates: +m[1], frames: +m[2], x: +m[3], vx: +m[4] }));
    const keys = () => tab.consoleLines.map((l) => /^ ?key (\d+,\d)$/.exec(l.text)).filter((m) => m).map((m) => m[1]);
    const tickAfter = async (count) => {
      const seen = ticks().length;
      await tab.until(() => ticks().length >= seen + count, 30000);
      return ticks().slice(-1)[0];
    };
    if (!(await tab.until(() => ticks().length > 0, 60000))) {
      report('arrows', false, 'the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      throw new Error('stop');
    }
    const from = ticks().slice(-1)[0];
    const to = await tickAfter(12);
    const perFrame = (to.updates - from.updates) / (to.frames - from.frames);
    report('pace', perFrame >= 0.95, `${to.updates - from.updates} updates in ${to.frames - from.frames} animation frames`);

    const { Input } = tab.client;
    const arrow = { ArrowLeft: 37, ArrowRight: 39 };
    const event = (type, key, autoRepeat = false) =>
      ({ type, key, code: key, windowsVirtualKeyCode: arrow[key], nativeVirtualKeyCode: arrow[key], autoRepeat });
    // Sent back to back, so that several land in one animation frame.
    const send = (events) => Promise.all(events.map((e) => Input.dispatchKeyEvent(e)));
    // Right held for a while (repeats between frames), then a repeat with the release right after it; then a roll
    // from Left to Right.
    await send([event('keyDown', 'ArrowRight')]);
    for (let i = 0; i < 3; i++) {
      await tickAfter(1);
      await send([event('keyDown', 'ArrowRight', true)]);
    }
    await send([event('keyDown', 'ArrowRight', true), event('keyUp', 'ArrowRight')]);
    await send([event('keyDown', 'ArrowLeft'), event('keyDown', 'ArrowRight'), event('keyUp', 'ArrowLeft')]);
    await tickAfter(2);
    const rolled = ticks().slice(-1)[0];
    await send([event('keyUp', 'ArrowRight')]);
    const expected = ['39,1', '39,2', '39,2', '39,2', '39,2', '39,0', '37,1', '39,1', '37,0', '39,0'];
    await tab.until(() => keys().length >= expected.length, 10000);
    const got = keys();
    await tickAfter(1);
    const stopped = await tickAfter(3);
    const still = ticks().slice(-3);
    report('arrows', JSON.stringify(got) === JSON.stringify(expected) && rolled.vx === 200 && stopped.vx === 0 &&
      still.every((t) => t.x === stopped.x),
    `keys ${JSON.stringify(got)}; while Right was held after the roll vx ${rolled.vx}; after the release ` +
      JSON.stringify(still));
    throw new Error('stop');
  }
  if (checks.has('nowebgl')) {
    // A browser without WebGL 2: the page says the game needs it, and nothing unreadable reaches the console.
    const failed = await tab.until(() => tab.evaluate('window.corvexPage && window.corvexPage.state === "failed"'), 30000);
    const status = await tab.evaluate('document.getElementById("status").textContent');
    const console = tab.consoleLines.map((l) => l.text).join(' | ');
    report('nowebgl', failed && /needs WebGL 2/.test(status) && /browser or this machine does not offer/.test(status) &&
      !/\[object Object\]/.test(console), `page says "${status}"; console: ${console}`);
    throw new Error('stop');
  }
  if (checks.has('clip')) {
    // tests/fixtures/web/clip: label text stays inside every clipping ancestor (yellow text on grey).
    if (!(await tab.until(() => tab.consoleLines.some((l) => /^ ?ready$/.test(l.text)), 60000))) {
      report('clip', false, 'the game did not start: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      throw new Error('stop');
    }
    const image = await tab.canvasPixels();
    const yellow = (x0, x1, y0, y1) => {
      let n = 0;
      for (let y = y0; y <= y1; y++)
        for (let x = x0; x <= x1; x++) {
          const [r, g, b] = image.at(x, y);
          n += r > 150 && g > 150 && b < 80;
        }
      return n;
    };
    const counts = [yellow(20, 219, 20, 119), yellow(0, 399, 120, 299), yellow(250, 349, 20, 69), yellow(350, 399, 0, 119)];
    // The nested widgets' thumbs and bar where the widgets are.
    const parts = [[40, 180, [0, 0, 255]], [100, 180, [255, 255, 255]], [310, 175, [255, 0, 0]], [310, 220, [255, 255, 255]],
      [290, 200, [0, 153, 0]]];
    const misplaced = parts.filter(([x, y, rgb]) => !near(image.at(x, y), rgb)).map(([x, y]) => `${x},${y}: ${image.at(x, y)}`);
    report('clip', counts[0] > 50 && counts[1] === 0 && counts[2] > 50 && counts[3] === 0 && misplaced.length === 0,
      `yellow in the view ${counts[0]}, below it ${counts[1]}, in the parent's parent ${counts[2]}, right of it ${counts[3]}; ` +
      `nested widgets' parts: ${misplaced.join('; ')}`);
    throw new Error('stop');
  }
  const started = Date.now();
  // The mini game keeps its Module to itself: its frames are counted by the game's own line.
  const running = await tab.until(() => tab.consoleLines.some((l) => /^ ?frames 60, box at /.test(l.text)), 90000);
  const errors = tab.consoleLines.filter((l) => l.type === 'error' || l.type === 'exception').map((l) => l.text);
  if (!running) {
    const status = await tab.evaluate('(document.getElementById("status") || {}).textContent || ""');
    report('game', false, `no frames after ${Date.now() - started} ms; page says "${status}"; console: ${errors.join(' | ')}`);
    throw new Error('stop');
  }
  if (checks.has('game')) {
    const fell = tab.consoleLines.find((l) => /^ ?frames 60, box at /.test(l.text));
    report('frames', / 230$/.test(fell.text), fell.text);
    let image = null, wrong = [];
    await tab.until(async () => {
      image = await tab.canvasPixels();
      wrong = checkPicture(image);
      return wrong.length === 0;
    }, 30000);
    report('picture', wrong.length === 0 && image.width === 400 && image.height === 300,
      `canvas ${image.width} x ${image.height}; ` + wrong.join('; '));
    report('no errors', errors.length === 0, errors.join(' | '));
  }
  if (checks.has('parity')) {
    const catalogue = JSON.parse(fs.readFileSync(config.catalogue, 'utf8'));
    const missing = await tab.evaluate(`(() => {
      const catalogue = ${JSON.stringify(catalogue)};
      const missing = [];
      for (const name of catalogue.classarr) {
        const ctor = Module[name] || (['Window', 'Textrue', 'Resource', 'Vec2', 'Vec4'].includes(name) && globalThis[name]);
        if (typeof ctor !== 'function') { missing.push(name); continue; }
        for (const method of catalogue.fangfa[name]) {
          let found = typeof ctor[method] === 'function';
          for (let p = ctor.prototype; p && !found; p = Object.getPrototypeOf(p)) found = typeof p[method] === 'function';
          if (!found) missing.push(name + '.' + method);
        }
      }
      return missing;
    })()`);
    report('parity', catalogue.classarr.length > 20 && missing.length === 0, 'missing: ' + missing.join(', '));
  }
  if (checks.has('args')) {
    const calls = fs.readFileSync(config.argCalls, 'utf8');
    const names = JSON.parse(fs.readFileSync(config.catalogue, 'utf8')).classarr;
    const got = await tab.evaluate(`(() => {
      ${names.map((n) => `var ${n} = Module.${n};`).join(' ')}
      var out = [];
      var log = function (text) { out.push(String(text)); };
      ${calls}
      return out;
    })()`);
    const expected = fs.readFileSync(config.argExpected, 'utf8').split('\n').map((l) => l.replace(/^ /, '')).filter((l) => l);
    const differ = expected.map((line, i) => (line === got[i] ? null : `desktop "${line}", page "${got[i]}"`)).filter((d) => d);
    report('args', expected.length > 10 && got.length === expected.length && differ.length === 0,
      `${got.length} of ${expected.length} lines; ` + differ.join('; '));
  }
  if (checks.has('http')) {
    const order = await tab.evaluate(`new Promise((resolve) => {
      const order = [];
      const h = new Module.Http();
      h.get('${base}__http/hello', (text) => order.push('get ' + text));
      order.push('get returned');
      h.post('${base}__http/echo', 'a=1&b=中', (text) => order.push('post ' + text));
      order.push('post returned');
      const end = Date.now() + 10000;
      (function wait() { if (order.length >= 4 || Date.now() > end) resolve(order); else setTimeout(wait, 20); })();
    })`);
    report('http', JSON.stringify(order) === JSON.stringify(['get hello http', 'get returned', 'post echo a=1&b=中', 'post returned']),
      JSON.stringify(order));
  }
  if (checks.has('wxhttp')) {
    // The mini game's Http over the stand-in's wx.request, whose replies are held back until the game has drawn
    // frames meanwhile; they arrive in any order.
    const got = await tab.evaluate(`new Promise((resolve) => {
      const Module = window.corvexWxModule, wxs = window.corvexWx, order = [];
      const h = new Module.Http();
      wxs.hold();
      order.push('sync ' + JSON.stringify(h.get('${base}__http/hello')));
      order.push('get returned ' + typeof h.get('${base}__http/hello', (text) => order.push('get ' + text)));
      order.push('post returned ' + typeof h.post('${base}__http/echo', 'a=1&b=中', (text) => order.push('post ' + text)));
      h.get('${base}__http/missing', (text) => order.push('missing ' + JSON.stringify(text)));
      h.get('${base}__http/hello', () => { order.push('thrower'); throw new Error('thrown in the reply'); });
      const frames = Module.frames, end = Date.now() + 20000;
      (function wait() {
        if (Module.frames < frames + 10 && Date.now() < end) return setTimeout(wait, 20);
        order.push('frames meanwhile ' + (Module.frames - frames >= 10));
        wxs.release();
        (function replies() {
          if (order.length >= 8 || Date.now() > end) resolve({ order, requests: wxs.requests, frames: Module.frames });
          else setTimeout(replies, 20);
        })();
      })();
    })`);
    // The frame loop goes on after the replies (a throwing callback included).
    const framesAfter = () => tab.evaluate('window.corvexWxModule.frames');
    const goesOn = await tab.until(async () => (await framesAfter()) > got.frames + 10, 10000);
    const first = got.order.slice(0, 4), replies = got.order.slice(4).sort();
    const sent = got.requests.map((r) => `${r.method} ${r.url.replace(base, '/')} ${JSON.stringify(r.header)} ${r.data}`);
    const thrown = tab.consoleLines.some((l) => l.text.includes('回调异常') && l.text.includes('thrown in the reply'));
    report('wxhttp',
      JSON.stringify(first) ===
        JSON.stringify(['sync ""', 'get returned undefined', 'post returned undefined', 'frames meanwhile true']) &&
      JSON.stringify(replies) === JSON.stringify(['get hello http', 'missing ""', 'post echo a=1&b=中', 'thrower']) &&
      JSON.stringify(sent) === JSON.stringify(['GET /__http/hello {} undefined', 'GET /__http/hello {} undefined',
        'POST /__http/echo {"content-type":"application/json"} a=1&b=中', 'GET /__http/missing {} undefined',
        'GET /__http/hello {} undefined']) && thrown && goesOn,
      `order ${JSON.stringify(got.order)}; requests ${JSON.stringify(sent)}; the throw reported: ${thrown}; ` +
      `frames ${got.frames} at the last reply, ${await framesAfter()} now`);
  }
  if (checks.has('socketio')) {
    const got = await tab.evaluate(`new Promise((resolve) => {
      const events = [], typed = [], lone = [];
      const io = new Module.SocketIO();
      io.on('connect', () => events.push('connect'));
      io.on('echoed', (text) => events.push('echoed ' + text + ' ' + io.isOpened()));
      io.on('typed', (text) => typed.push(text));
      io.on('lone', (text) => lone.push(text));
      io.initIO();
      io.connectIO('http://127.0.0.1:${config.sioPort}', 'from=page');
      io.emitMsg('echo', '你好 page');
      io.emitMsg('types', '');
      io.emitMsg('lone', '');
      const end = Date.now() + 20000;
      (function wait() {
        if ((events.length >= 2 && typed.length >= 14 && lone.length >= 2) || Date.now() > end)
          resolve({ events, typed, lone });
        else setTimeout(wait, 50);
      })();
    })`);
    // The server's nested, quoted object: every value a string, and the text JSON at every depth, as on the desktop.
    const nested = JSON.stringify({ f: '2.500000', n: '42', nested: JSON.stringify({ a: JSON.stringify(['1', 'x']) }),
      ok: '1', q: 'he said "hi"\tand\nleft \\' });
    const structured = got.typed.filter((t) => /^[[{]/.test(t));
    const parses = structured.every((t) => { try { JSON.parse(t); return true; } catch (e) { return false; } });
    report('socketio', got.events.includes('connect') && got.events.includes('echoed 你好 page true') &&
      got.typed.includes(nested) && structured.length >= 4 && parses &&
      JSON.stringify(got.lone) === JSON.stringify(['{"s":"\ufffdx"}', '\ufffdy']), JSON.stringify(got));
  }
  if (checks.has('audio')) {
    // Each format in turn, named as the desktop names sounds: relative to the data folder.
    const loudness = `(() => {
      const a = window.corvexAudio;
      if (!a || !a.contexts.some((c) => c.state === 'running')) return 0;
      const samples = new Float32Array(2048);
      return Math.max(0, ...a.analysers.map((n) => { n.getFloatTimeDomainData(samples); return Math.max(...samples.map(Math.abs)); }));
    })()`;
    // The loudest level since the sound started, kept by the page itself.
    const loudest = `(() => {
      const a = window.corvexAudio;
      return a && a.contexts.some((c) => c.state === 'running') ? a.loudest : 0;
    })()`;
    const failed = [];
    for (const file of ['sound/beep.wav', 'sound/beep.ogg', 'sound/beep.mp3']) {
      await tab.until(async () => (await tab.evaluate(loudness)) < 0.01, 10000);
      await tab.evaluate(`window.corvexAudio && window.corvexAudio.resetLoudest(); new Module.Audio().playSound('${file}')`);
      if (!(await tab.until(async () => (await tab.evaluate(loudest)) > 0.05, 10000))) failed.push(file);
    }
    const state = await tab.evaluate(`JSON.stringify(window.corvexAudio ? window.corvexAudio.contexts.map((c) => c.state) : null)`);
    const complaints = tab.consoleLines.filter((l) => /Failed to|OpenAL/.test(l.text)).map((l) => l.text);
    report('audio', failed.length === 0 && complaints.length === 0,
      `contexts ${state}, nothing heard from ${failed.join(', ')}; ${complaints.join(' | ')}`);
  }
  if (checks.has('ime')) {
    // A click into the edit box with no pointer move before it (as a tap gives), then text committed by an input
    // method.
    const box = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top]; })()`);
    const { Input } = tab.client;
    for (const type of ['mousePressed', 'mouseReleased'])
      await Input.dispatchMouseEvent({ type, x: box[0] + 100, y: box[1] + 225, button: 'left', clickCount: 1 });
    const focused = await tab.until(() => tab.evaluate(`document.activeElement && document.activeElement.id === 'text-input'`), 10000);
    await Input.imeSetComposition({ text: 'zhong', selectionStart: 5, selectionEnd: 5 });
    await Input.insertText({ text: '中文' });
    await Input.dispatchKeyEvent({ type: 'keyDown', key: 'a', code: 'KeyA', text: 'a', windowsVirtualKeyCode: 65 });
    await Input.dispatchKeyEvent({ type: 'keyUp', key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65 });
    const typed = await tab.until(() => tab.consoleLines.find((l) => /^ ?edit 中文a$/.test(l.text)), 10000);
    report('ime', !!typed, (focused ? '' : 'the page\'s input element did not take the focus; ') +
      (tab.consoleLines.filter((l) => /edit /.test(l.text)).map((l) => l.text).join(' | ') || 'no edit text'));
  }
  if (checks.has('compare')) {
    const desktop = readPpm(config.desktopPpm);
    const image = await tab.canvasPixels();
    let total = 0, worst = 0, off = 0;
    for (let y = 0; y < desktop.height; y++)
      for (let x = 0; x < desktop.width; x++) {
        const a = desktop.at(x, y), b = image.at(x, y);
        const d = Math.max(...a.map((v, i) => Math.abs(v - b[i])));
        total += d;
        worst = Math.max(worst, d);
        if (d > 48) off++;
      }
    const mean = total / (desktop.width * desktop.height);
    // Glyph edges and texture filtering may differ by a little; 1 % of the pixels may differ more.
    report('compare', desktop.width === image.width && desktop.height === image.height && mean < 2 &&
      off < desktop.width * desktop.height / 100,
    `desktop ${desktop.width} x ${desktop.height}, page ${image.width} x ${image.height}; mean difference ${mean.toFixed(2)}, ` +
      `${off} pixels off by more than 48, worst ${worst}`);
  }
  if (checks.has('callbackerror')) {
    // Errors in callbacks name the project's file and line, as on the desktop: JSON.parse's error the line that
    // called it.
    const before = tab.consoleLines.length;
    await tab.evaluate(`window.corvexFailInCallback('${base}__http/hello')`);
    const shown = () => tab.consoleLines.slice(before).filter((l) => l.text.includes('回调异常')).map((l) => l.text.trim());
    await tab.until(() => shown().length >= 2, 10000);
    const lines = shown();
    report('callbackerror', lines.length === 2 && /^回调异常: webgame\/main\.js:58: SyntaxError: /.test(lines[0]) &&
      lines[1] === '回调异常: webgame/main.js:61: ReferenceError: missing is not defined', lines.join(' | '));
  }
} catch (error) {
  if (error.message !== 'stop') report('harness', false, error.stack);
} finally {
  await tab.close().catch(() => {});
  await browser.close();
  server.close();
  if (cdn) cdn.close();
}
