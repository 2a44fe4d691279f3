// The browser half of audio_bench: plays an exported page in headless Chromium and prints the game's
// "audio_bench ..." lines once it says "audio_bench end".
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
  const ended = () => tab.consoleLines.some((l) => /audio_bench end/.test(l.text));
  // The junk file's line is expected; any other error ends the run.
  const failed = () => tab.consoleLines.some((l) => l.type === 'error' && !/^Failed to play .*junk\.mp3/.test(l.text));
  await tab.until(() => ended() || failed(), timeout);
  if (ended()) {
    for (const l of tab.consoleLines) if (/audio_bench/.test(l.text)) console.log(l.text.trim());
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
