// The browser half of audio_bench: plays an exported page in headless Chromium and prints the game's
// "playMusic interval ..." line.
//   node web_audio_page.mjs <page folder> [timeout seconds]
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const { launch, open, serve } = await import(path.join(here, '..', 'tests', 'runtime', 'web', 'browser.mjs'));

const root = path.resolve(process.argv[2]);
const timeout = Number(process.argv[3] || 120) * 1000;
const server = await serve(root);
const browser = await launch();
let status = 1;
try {
  const tab = await open(browser.port, `http://127.0.0.1:${server.port}/index.html`);
  const line = () => tab.consoleLines.find((l) => /playMusic interval/.test(l.text));
  await tab.until(() => line() || tab.consoleLines.some((l) => l.type === 'error'), timeout);
  if (line()) {
    console.log(line().text.trim());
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
