// Stand-in DevTools front end for inspector_bench: attaches to the URL in argv[2] (a front-end URL
// with "ws=" or a plain ws:// URL), runs the script into its first pause, times Runtime.evaluate
// round trips while paused (and the time to the first message after each request: every evaluation
// is announced by Debugger.scriptParsed ahead of its reply), resumes and detaches. Writes one JSON line to $INSPECTOR_BENCH_OUT.
// Times are process.hrtime (CLOCK_MONOTONIC) in nanoseconds, comparable with the bench's steady_clock.
'use strict';
const up = process.hrtime.bigint();
const fs = require('fs');
const path = require('path');
const WebSocket = require(path.join(process.env.CORVEX_PEERS, 'ws'));

const outFile = process.env.INSPECTOR_BENCH_OUT;
const evals = Number(process.env.INSPECTOR_BENCH_EVALS || 200);
const arg = process.argv[2] || '';
const inUrl = /[?&]ws=([^&]+)/.exec(arg);
const target = inUrl ? 'ws://' + inUrl[1] : arg;

const finish = (result) => {
  fs.writeFileSync(outFile + '.tmp', JSON.stringify(result) + '\n');
  fs.renameSync(outFile + '.tmp', outFile);
};
setTimeout(() => { finish({error: 'timeout'}); process.exit(2); }, 20000).unref();

const ws = new WebSocket(target, {perMessageDeflate: false});
let nextId = 1;
const pending = new Map();
const events = new Map();
const call = (method, params) => new Promise((resolve, reject) => {
  const id = nextId++;
  pending.set(id, {resolve, reject});
  ws.send(JSON.stringify({id, method, params}));
});
const once = (method) => new Promise((resolve) => events.set(method, resolve));

let firstMessage = null;  // arrival of the first message after a request went out
ws.on('message', (data) => {
  if (firstMessage === null) firstMessage = process.hrtime.bigint();
  const message = JSON.parse(data.toString());
  if (message.id !== undefined) {
    const waiter = pending.get(message.id);
    pending.delete(message.id);
    if (message.error) waiter.reject(new Error(JSON.stringify(message.error)));
    else waiter.resolve(message.result);
  } else if (events.has(message.method)) {
    const wake = events.get(message.method);
    events.delete(message.method);
    wake(message.params);
  }
});
ws.on('error', (error) => { finish({error: error.message}); process.exit(1); });

ws.on('open', async () => {
  try {
    const connected = process.hrtime.bigint();
    const paused = once('Debugger.paused');
    // Sent together, as a front end does: nothing is answered before the run request arrives.
    await Promise.all([call('Runtime.enable'), call('Debugger.enable'), call('Runtime.runIfWaitingForDebugger')]);
    const pause = await paused;
    const pausedAt = process.hrtime.bigint();
    const rtts = [];
    const firsts = [];
    for (let i = 0; i < evals; ++i) {
      firstMessage = null;
      const sent = process.hrtime.bigint();
      const reply = await call('Runtime.evaluate', {expression: '40 + 2'});
      rtts.push(Number(process.hrtime.bigint() - sent) / 1e6);
      firsts.push(Number(firstMessage - sent) / 1e6);
      if (reply.result.value !== 42) throw new Error('evaluate gave ' + JSON.stringify(reply));
    }
    const resumed = once('Debugger.resumed');
    await call('Debugger.resume');
    await resumed;
    finish({up: String(up), connected: String(connected), paused: String(pausedAt), reason: pause.reason, rtts, firsts});
    ws.close();
  } catch (error) {
    finish({error: error.message});
    process.exit(1);
  }
});
ws.on('close', () => process.exit(0));
