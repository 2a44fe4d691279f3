// The browser half of audio_bench: plays an exported page in headless Chromium and prints the game's
// "audio_bench ..." lines once it says "audio_bench end". Then, from the page's Audio, as a player hears it through a
// tap on the audio thread: the time from playMusic to the first sample heard for each track named (stopped again
// before the next), the tab's resident memory (its renderer processes) before and 3 s after playMusic of each of
// the five-track list at once, the longest silence over the first loop point of the loop track played as music, and,
// in a browser that lets media play only from a gesture (as iOS Safari does), the time from the first tap to the first
// sample of the music the game asked for before it.
//   node web_audio_page.mjs <page folder> <timeout seconds> <first-sound tracks, comma-separated> <five tracks, ...>
//     [loop track:its seconds]
// With --long, the page of audio_bench's long game: the time from its first frame to the first sample of the music it
// asks for there, and with minutes, the tab's memory floor (the least of its renderers' resident memory, read every
// second) at the game's start and over each of its minutes.
//   node web_audio_page.mjs --long <page folder> <timeout seconds> <minutes>
import fs from 'node:fs';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const { launch, open, serve } = await import(path.join(here, '..', 'tests', 'runtime', 'web', 'browser.mjs'));

const long = process.argv[2] === '--long';
const args = process.argv.slice(long ? 3 : 2);
const root = path.resolve(args[0]);
const timeout = Number(args[1] || 120) * 1000;
const firstTracks = long ? [] : (args[2] || '').split(',').filter((t) => t);
const fiveTracks = long ? [] : (args[3] || '').split(',').filter((t) => t);
const [loopTrack, loopSeconds] = (long ? ':0' : args[4] || ':0').split(':').map((v, i) => (i ? Number(v) : v));

// Every context's output also feeds a processor that notes when sound is first heard after its last reset, and the
// longest silence after that (benchFirst('gap'), in seconds).
const tap = `(() => {
  const source = "registerProcessor('bench-first', class extends AudioWorkletProcessor {" +
    "constructor() { super(); this.first = null; this.quiet = 0; this.gap = 0; this.port.onmessage = (e) => {" +
    "  if (e.data === 'reset') { this.first = null; this.quiet = 0; this.gap = 0; }" +
    "  else this.port.postMessage(e.data === 'gap' ? this.gap / sampleRate : this.first); }; }" +
    "process(inputs) { const input = inputs[0] || [], n = input.length ? input[0].length : 0;" +
    "  for (let i = 0; i < n; i++) { let v = 0; for (const channel of input) v = Math.max(v, Math.abs(channel[i]));" +
    "    if (this.first === null && v > 0.01) this.first = currentTime + i / sampleRate;" +
    "    if (this.first === null) continue;" +
    "    if (v < 1e-3) this.quiet++; else { this.gap = Math.max(this.gap, this.quiet); this.quiet = 0; } }" +
    "  return true; } });";
  const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
  const taps = window.benchTaps = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode)
      target.context.audioWorklet.addModule(url).then(() => {
        const node = new AudioWorkletNode(target.context, 'bench-first');
        connect.call(this, node);
        connect.call(node, target);
        taps.push(node);
      });
    return result;
  };
  window.benchFirst = (message) => new Promise((done) => {
    benchTaps[0].port.onmessage = (e) => done(e.data);
    benchTaps[0].port.postMessage(message);
    if (message === 'reset') done(null);
  });
})();`;

// Resident memory of the browser's renderer processes (its process group's, started with --type=renderer), in MB.
function rendererMemory(group) {
  let kb = 0;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) !== group) continue;
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch (e) { /* gone meanwhile */ }
  }
  return kb / 1024;
}

const server = await serve(root);
if (long) {
  const status = await longGame(Number(args[2] || 0));
  server.close();
  process.exit(status);
}
const browser = await launch();
let status = 1;
try {
  const tab = await open(browser.port, `http://127.0.0.1:${server.port}/index.html`, tap);
  const ended = () => tab.consoleLines.some((l) => /audio_bench end/.test(l.text));
  // The junk file's line is expected; any other error ends the run.
  const failed = () => tab.consoleLines.some((l) => l.type === 'error' && !/^Failed to play .*junk\.mp3/.test(l.text));
  // The tab's memory as the game says so: before the 24 long effects, and with both plays of each under way.
  const tabMemory = {};
  await tab.until(() => {
    for (const m of tab.consoleLines.map((l) => /audio_bench tab (\w+)/.exec(l.text)).filter((m) => m))
      if (!(m[1] in tabMemory)) tabMemory[m[1]] = rendererMemory(browser.pid);
    return ended() || failed();
  }, timeout);
  if (ended()) {
    for (const l of tab.consoleLines) if (/audio_bench/.test(l.text) && !/audio_bench tab/.test(l.text)) console.log(l.text.trim());
    if (tabMemory.before24 && tabMemory.with48)
      console.log(`audio_bench long24 memory ${tabMemory.before24.toFixed(0)} ${tabMemory.with48.toFixed(0)}`);
    status = 0;
    await tab.evaluate('window.benchAudio = new Module.Audio(); 0');
    await tab.until(() => tab.evaluate('benchTaps.length > 0'), 10000);
    const now = () => tab.evaluate('benchTaps[0].context.currentTime');
    // Each from silence.
    const quiet = () => tab.until(async () => {
      await tab.evaluate('benchFirst("reset")');
      const from = await now();
      await tab.until(async () => (await now()) > from + 0.2, 5000);
      return (await tab.evaluate('benchFirst("report")')) === null;
    }, 30000);
    for (const track of firstTracks) {
      await quiet();
      await tab.evaluate('benchFirst("reset")');
      const asked = await tab.evaluate(`(() => { const t = benchTaps[0].context.currentTime;
        benchAudio.playMusic(${JSON.stringify(track)}); return t; })()`);
      const heard = await tab.until(() => tab.evaluate('benchFirst("report")'), 60000);
      await tab.evaluate('benchAudio.stopMusic()');
      // Music handed to the audio clock at once may be heard from the render quantum under way as it was asked.
      if (heard) console.log(`audio_bench firstsound ${track} ${(Math.max(0, heard - asked) * 1000).toFixed(0)}`);
      else status = 1;
    }
    if (fiveTracks.length) {
      const before = rendererMemory(browser.pid);
      await tab.evaluate(`${JSON.stringify(fiveTracks)}.forEach((t) => benchAudio.playMusic(t))`);
      const from = await now();
      await tab.until(async () => (await now()) > from + 3, 20000);
      const after = rendererMemory(browser.pid);
      await tab.evaluate('benchAudio.stopMusic()');
      console.log(`audio_bench tracks ${fiveTracks.length} ${before.toFixed(0)} ${after.toFixed(0)}`);
    }
    if (loopTrack) {
      // From its first sample to past its first loop point.
      await quiet();
      await tab.evaluate('benchFirst("reset")');
      await tab.evaluate(`benchAudio.playMusic(${JSON.stringify(loopTrack)})`);
      const first = await tab.until(() => tab.evaluate('benchFirst("report")'), 20000);
      await tab.until(async () => (await now()) > first + loopSeconds + 1, 60000);
      const gap = await tab.evaluate('benchFirst("gap")');
      await tab.evaluate('benchAudio.stopMusic()');
      if (first) console.log(`audio_bench loopgap ${loopTrack} ${(gap * 1000).toFixed(1)}`);
      else status = 1;
    }
    const errors = tab.consoleLines.filter((l) => l.type === 'error' && !/junk\.mp3/.test(l.text));
    if (errors.length) {
      console.error('the page complained: ' + errors.map((l) => l.text).join(' | '));
      status = 1;
    }
  } else {
    console.error('the page gave no figure: ' + tab.consoleLines.map((l) => l.text).join(' | '));
  }
  await tab.close().catch(() => {});
  if (status === 0 && firstTracks.length) status = await firstTap();
} finally {
  await browser.close();
  server.close();
}

// In a browser that lets media play only from a gesture: the game's run, then music asked for, then the page's first
// tap (a click on the canvas); the time from the tap to the music's first sample (0 when it was heard before).
async function firstTap() {
  const strict = await launch(['--autoplay-policy=user-gesture-required'], { gesture: true });
  try {
    const tab = await open(strict.port, `http://127.0.0.1:${server.port}/index.html`, tap);
    await tab.until(() => tab.consoleLines.some((l) => /audio_bench end/.test(l.text)), timeout);
    await tab.evaluate('window.benchAudio = new Module.Audio(); 0');
    await tab.until(() => tab.evaluate('benchTaps.length > 0'), 10000);
    const now = () => tab.evaluate('benchTaps[0].context.currentTime');
    await tab.evaluate(`benchAudio.playMusic(${JSON.stringify(firstTracks[0])})`);
    const asked = await now();
    await tab.until(async () => (await now()) > asked + 0.5, 10000);
    await tab.evaluate('benchFirst("reset")');
    const box = await tab.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    for (const type of ['mousePressed', 'mouseReleased'])
      await tab.client.Input.dispatchMouseEvent({ type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
    const tapped = await now();
    const heard = await tab.until(() => tab.evaluate('benchFirst("report")'), 20000);
    await tab.evaluate('benchAudio.stopMusic()');
    await tab.close().catch(() => {});
    if (!heard) {
      console.error('under the stricter autoplay rule the music was not heard after the first tap');
      return 1;
    }
    console.log(`audio_bench firsttap ${firstTracks[0]} ${(Math.max(0, heard - tapped) * 1000).toFixed(0)}`);
    return 0;
  } finally {
    await strict.close();
  }
}
process.exit(status);

async function longGame(minutes) {
  const browser = await launch();
  try {
    const tab = await open(browser.port, `http://127.0.0.1:${server.port}/index.html`, tap);
    const lines = (pattern) => tab.consoleLines.map((l) => pattern.exec(l.text)).filter((m) => m);
    const frame = await tab.until(() => lines(/audio_bench first frame (\d+)/)[0], timeout);
    const heard = frame && await tab.until(() => tab.evaluate('benchTaps.length > 0 && benchFirst("report")'), 20000);
    if (!heard) {
      console.error('the music asked at the first frame was not heard: ' + tab.consoleLines.map((l) => l.text).join(' | '));
      return 1;
    }
    // The audio clock against the page's.
    const [clock, now] = await tab.evaluate('[benchTaps[0].context.currentTime, performance.timeOrigin + performance.now()]');
    console.log(`audio_bench firstframe ${Math.max(0, now + (heard - clock) * 1000 - Number(frame[1])).toFixed(0)}`);
    if (minutes > 0) {
      let low = Infinity, seen = 0, read = 0;
      const ended = await tab.until(async () => {
        if (Date.now() - read >= 1000) {
          read = Date.now();
          low = Math.min(low, rendererMemory(browser.pid));
        }
        for (const m of lines(/audio_bench minute (\d+)/).slice(seen)) {
          seen++;
          console.log(`audio_bench floor ${m[1]} ${(m[1] === '0' ? rendererMemory(browser.pid) : low).toFixed(1)}`);
          low = Infinity;
        }
        return tab.consoleLines.some((l) => /audio_bench long end/.test(l.text)) && seen === minutes + 1;
      }, minutes * 90000);
      if (!ended) {
        console.error('the long game did not end: ' + tab.consoleLines.slice(-5).map((l) => l.text).join(' | '));
        return 1;
      }
    }
    const errors = tab.consoleLines.filter((l) => l.type === 'error' || l.type === 'exception');
    if (errors.length) {
      console.error('the page complained: ' + errors.map((l) => l.text).join(' | '));
      return 1;
    }
    await tab.close().catch(() => {});
    return 0;
  } finally {
    await browser.close();
  }
}
