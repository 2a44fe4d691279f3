// Stands in for Chrome in debug runs. Like Chrome with --remote-debugging-pipe it reads protocol
// commands from descriptor 3 and answers on descriptor 4, each message ending with a NUL byte, and it
// ends when that pipe closes. It answers Target.createTarget and then "opens" the page: the URL goes
// to FAKE_BROWSER_URL_FILE, and the Node script FAKE_BROWSER_CLIENT, when set, is started with the
// URL as its argument (a stand-in front end).
'use strict';
const childProcess = require('child_process');
const fs = require('fs');

const writeAtomically = (file, text) => {
  fs.writeFileSync(file + '.tmp', text);
  fs.renameSync(file + '.tmp', file);
};
let pending = Buffer.alloc(0);
const commands = fs.createReadStream(null, {fd: 3});
commands.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  let end;
  while ((end = pending.indexOf(0)) >= 0) {
    const command = JSON.parse(pending.subarray(0, end).toString());
    pending = pending.subarray(end + 1);
    if (command.method !== 'Target.createTarget') {
      fs.writeSync(4, JSON.stringify({id: command.id, error: {code: -32601, message: 'not here'}}) + '\0');
      continue;
    }
    fs.writeSync(4, JSON.stringify({id: command.id, result: {targetId: 'fake'}}) + '\0');
    const url = command.params.url;
    if (process.env.FAKE_BROWSER_URL_FILE) writeAtomically(process.env.FAKE_BROWSER_URL_FILE, url);
    if (process.env.FAKE_BROWSER_CLIENT) {
      childProcess.spawn(process.execPath, [process.env.FAKE_BROWSER_CLIENT, url], {stdio: 'ignore'});
    }
  }
});
// Corvex has ended (or closed us): so do we.
commands.on('end', () => process.exit(0));
commands.on('error', () => process.exit(0));
