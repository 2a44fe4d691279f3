// Runs the page template's start.js against stand-ins for the browser and prints, one a line, every URL it fetched
// for the given assets.txt text (the engine never loads here, so the page stops after fetching the data).
//   node page_asset_fetches.mjs <start.js> <assets.txt>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const [startJs, assetsFile] = process.argv.slice(2);
const assets = readFileSync(assetsFile, 'utf8');
const fetched = [];

function element() {
  return {
    style: {},
    setAttribute() {},
    addEventListener() {},
    focus() {},
    getContext: () => ({}),  // a browser with WebGL 2
  };
}

const context = {
  console: { log() {}, warn() {}, error() {} },
  document: {
    getElementById: () => element(),
    createElement: () => element(),
    body: { appendChild() {} },  // scripts never load: the engine stays away
  },
  fetch(url) {
    fetched.push(url);
    if (url === 'assets.txt')
      return Promise.resolve({ ok: true, status: 200, text: () => Promise.resolve(assets) });
    return Promise.resolve({ ok: true, status: 200, arrayBuffer: () => Promise.resolve(new ArrayBuffer(1)) });
  },
  requestAnimationFrame() {},
  Promise,
  JSON,
  encodeURIComponent,
  Uint8Array,
};
context.window = context;
context.addEventListener = () => {};
vm.createContext(context);
vm.runInContext(readFileSync(startJs, 'utf8'), context, { filename: startJs });
// The stand-ins resolve at once, so the fetches chain through microtasks only: the next turn sees all of them.
setImmediate(() => {
  for (const url of fetched) console.log(url);
});
