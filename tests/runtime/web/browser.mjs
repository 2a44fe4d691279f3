// Headless Chromium with WebGL 2 in software, a loopback file server and the pieces the page checks share: console
// capture, bounded polling, canvas screenshots decoded to RGB.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const peers = process.env.CORVEX_PEERS || path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'peers');
const CDP = createRequire(path.join(peers, 'package.json'))('chrome-remote-interface');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8', '.json': 'application/json', '.png': 'image/png', '.wav': 'audio/wav',
};

// Serves `root` on 127.0.0.1; `routes` maps a path to a handler (req, res, body) for the tests' own answers.
// `cors`: every file says any page may read it (Access-Control-Allow-Origin: *). `redirect(path, request)`: where a
// file is served from instead, or null.
export async function serve(root, routes = {}, { cors = false, redirect = null } = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const route = routes[url.pathname];
      if (route) return route(req, res, Buffer.concat(chunks), url);
      const elsewhere = redirect && redirect(url.pathname, req);
      if (elsewhere) {
        res.writeHead(302, { Location: elsewhere });
        return res.end();
      }
      const file = path.join(root, decodeURIComponent(url.pathname));
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404);
        return res.end('not found');
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        ...(cors ? { 'Access-Control-Allow-Origin': '*' } : {}) });
      res.end(fs.readFileSync(file));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, port: server.address().port, close: () => server.close() };
}

// `flags`: more command-line switches for Chromium. `gesture`: sound waits for a user gesture, as a browser's default
// is (the tests' own default lets pages play at once).
export async function launch(flags = [], { gesture = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-chromium-'));
  const chrome = spawn(process.env.CHROMIUM || 'chromium', [
    '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    ...(gesture ? [] : ['--autoplay-policy=no-user-gesture-required']), '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
    `--user-data-dir=${profile}`, '--window-size=1000,800', '--no-first-run', '--no-default-browser-check',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding', ...flags, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Chromium did not start:\n' + text)), 30000);
    chrome.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    chrome.on('exit', () => reject(new Error('Chromium ended:\n' + text)));
  });
  chrome.stderr.resume();
  const close = async () => {
    try {
      const browser = await CDP({ port, host: '127.0.0.1' });
      await browser.Browser.close();
    } catch (e) { /* already gone */ }
    await new Promise((resolve) => {
      if (chrome.exitCode !== null) return resolve();
      const t = setTimeout(resolve, 5000);
      chrome.on('exit', () => { clearTimeout(t); resolve(); });
    });
    // Chromium runs in a process group of its own; helpers that outlive the browser would keep writing into the
    // profile, so the whole group ends before the profile goes.
    const groupAlive = () => { try { process.kill(-chrome.pid, 0); return true; } catch (e) { return false; } };
    try { process.kill(-chrome.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    for (let i = 0; i < 100 && groupAlive(); i++) await new Promise((r) => setTimeout(r, 50));
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  return { port, close, pid: chrome.pid };
}

// A fresh tab on url: its console lines, uncaught exceptions, and helpers. `beforeLoad` is script run in the page
// before any of its own; `prepare(client)` runs before the page is loaded (device emulation, for one).
export async function open(browserPort, url, beforeLoad = '', prepare = null) {
  const target = await CDP.New({ port: browserPort, host: '127.0.0.1' });
  const client = await CDP({ port: browserPort, host: '127.0.0.1', target });
  const { Page, Runtime } = client;
  const consoleLines = [];
  Runtime.consoleAPICalled(({ type, args }) => {
    consoleLines.push({ type, text: args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ') });
  });
  Runtime.exceptionThrown(({ exceptionDetails }) => {
    const e = exceptionDetails;
    consoleLines.push({ type: 'exception', text: (e.exception && e.exception.description) || e.text });
  });
  await Promise.all([Page.enable(), Runtime.enable()]);
  if (beforeLoad) await Page.addScriptToEvaluateOnNewDocument({ source: beforeLoad });
  if (prepare) await prepare(client);
  await Page.navigate({ url });
  const tab = {
    client,
    cdp: CDP,
    targetId: target.id,
    consoleLines,
    logged: (text) => consoleLines.some((l) => l.text === text),
    async evaluate(expression) {
      const r = await Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails)
        throw new Error((r.exceptionDetails.exception && r.exceptionDetails.exception.description) || r.exceptionDetails.text);
      return r.result.value;
    },
    // Polls until check() is truthy (bounded); returns its last value.
    async until(check, timeoutMs = 60000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await check();
        if (value || Date.now() > end) return value;
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    // The canvas as {width, height, at(x, y) -> [r, g, b]}.
    async canvasPixels(selector = 'canvas') {
      const box = await tab.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
      const shot = await Page.captureScreenshot({ format: 'png', clip: { ...box, scale: 1 } });
      return decodePng(Buffer.from(shot.data, 'base64'));
    },
    close: () => client.close().then(() => CDP.Close({ port: browserPort, host: '127.0.0.1', id: target.id })),
  };
  return tab;
}

// 8-bit RGB or RGBA, not interlaced: what Chromium's screenshots are.
export function decodePng(bytes) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('unexpected PNG format');
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return rgbImage(width, height, out);
}

export function rgbImage(width, height, rgb) {
  return {
    width, height, rgb,
    at(x, y) {
      if (x < 0 || y < 0 || x >= width || y >= height) return [0, 0, 0];
      const i = (y * width + x) * 3;
      return [rgb[i], rgb[i + 1], rgb[i + 2]];
    },
  };
}

// Binary PPM (P6), as the desktop side writes its window snapshots.
export function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  if (!header) throw new Error(file + ' is not a PPM image');
  return rgbImage(Number(header[1]), Number(header[2]), bytes.subarray(header[0].length));
}

export function near(actual, expected, tolerance = 8) {
  return actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}
