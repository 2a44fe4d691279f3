// The browser half of web_bench: plays an exported sprite page in headless Chromium (WebGL 2 in software, the
// browser's default frame pacing: at most one frame per display refresh, 60 Hz headless) and prints "load <ms from navigation to the first update>" and "fps <figure>"; with
// "sizes", prints the engine files' sizes instead: "<file> <bytes> <gzipped bytes>".
//   node web_sprite_page.mjs <page folder> [timeout seconds]
//   node web_sprite_page.mjs sizes <folder>
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
const { launch, open, serve } = await import(path.join(here, '..', 'tests', 'runtime', 'web', 'browser.mjs'));

if (process.argv[2] === 'sizes') {
  for (const file of ['corvex.wasm', 'corvex.js']) {
    const bytes = fs.readFileSync(path.join(process.argv[3], file));
    console.log(`${file} ${bytes.length} ${zlib.gzipSync(bytes, { level: 9 }).length}`);
  }
  process.exit(0);
}

const root = path.resolve(process.argv[2]);
const timeout = Number(process.argv[3] || 120) * 1000;
const server = await serve(root);
// No --disable-frame-rate-limit: it makes the compositor spin and takes the page's cores.
const browser = await launch();
let status = 1;
try {
  const tab = await open(browser.port, `http://127.0.0.1:${server.port}/index.html`);
  const line = (re) => tab.consoleLines.map((l) => re.exec(l.text)).find((m) => m);
  await tab.until(() => line(/fps ([\d.]+)/) || tab.consoleLines.some((l) => l.type === 'error'), timeout);
  const first = line(/first frame (\d+)/);
  const fps = line(/fps ([\d.]+)/);
  if (first && fps) {
    const origin = await tab.evaluate('performance.timeOrigin');
    console.log(`load ${(Number(first[1]) - origin).toFixed(0)}`);
    console.log(`fps ${fps[1]}`);
    status = 0;
  } else {
    console.error('the page gave no figure: ' + tab.consoleLines.map((l) => l.text).join(' | '));
  }
  await tab.close().catch(() => {});
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
