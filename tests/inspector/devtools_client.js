// Stands in for the browser's DevTools front end: started with the front-end URL, it
// attaches with chrome-remote-interface, walks through a debugging session and logs what it saw.
'use strict';
const CDP = require('chrome-remote-interface');
const fs = require('fs');

const url = process.argv[2] || '';
const logFile = process.env.DEVTOOLS_CLIENT_LOG;
const log = (line) => fs.appendFileSync(logFile, line + '\n');

log('url ' + url);
// Never outlive a test that went wrong.
setTimeout(() => { log('timeout'); process.exit(2); }, 50000).unref();
const ws = /[?&]ws=([^&]+)/.exec(url);

(async () => {
  const client = await CDP({target: 'ws://' + ws[1], local: true});
  const {Debugger, Runtime} = client;
  const pauses = [];
  let wake = null;
  client.on('Debugger.paused', (params) => {
    pauses.push(params);
    if (wake) wake();
  });
  const scriptUrls = {};
  client.on('Debugger.scriptParsed', (params) => {
    scriptUrls[params.scriptId] = params.url;
  });
  client.on('Runtime.consoleAPICalled', (params) => {
    log('console ' + params.type + ' ' + params.args.map((a) => a.value).join(' '));
  });
  client.on('disconnect', () => {
    log('disconnected');
    process.exit(0);
  });
  const nextPause = () => new Promise((resolve) => {
    const take = () => {
      if (pauses.length) {
        wake = null;
        resolve(pauses.shift());
      }
    };
    wake = take;
    take();
  });

  // The run request goes out without waiting: nothing is answered before it arrives.
  await Promise.all([Runtime.enable(), Debugger.enable(), Runtime.runIfWaitingForDebugger()]);
  let paused = await nextPause();
  let frame = paused.callFrames[0];
  log(`paused ${paused.reason} ${scriptUrls[frame.location.scriptId]} ${frame.location.lineNumber}`);
  if (process.env.DEVTOOLS_CLIENT_SCRIPT_ID_FILE) {
    fs.writeFileSync(process.env.DEVTOOLS_CLIENT_SCRIPT_ID_FILE, frame.location.scriptId);
  }
  const {scriptSource} = await Debugger.getScriptSource({scriptId: frame.location.scriptId});
  const lines = scriptSource.split('\n');
  const returnLine = lines.findIndex((line) => line.includes('return sum'));

  await Debugger.stepOver();
  paused = await nextPause();
  log('step ' + lines[paused.callFrames[0].location.lineNumber].trim());

  const breakpoint = await Debugger.setBreakpointByUrl({url: 'zvjs.js', lineNumber: returnLine});
  log('breakpoint ' + breakpoint.locations.length);
  await Debugger.resume();
  paused = await nextPause();
  frame = paused.callFrames[0];
  log(`hit ${paused.hitBreakpoints.includes(breakpoint.breakpointId)} ${frame.location.lineNumber === returnLine}`);
  const value = await Debugger.evaluateOnCallFrame({callFrameId: frame.callFrameId, expression: 'sum * 10'});
  log('evaluated ' + value.result.value);
  await Debugger.resume();
})().catch((error) => {
  log('error ' + error.message);
  process.exit(1);
});
