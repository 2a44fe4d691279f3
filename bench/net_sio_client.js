// Node's official socket.io-client on the same test server, for comparison:
// node net_sio_client.js URL EVENTS ROUND_TRIPS
const path = require('path');
const peers = process.env.CORVEX_PEERS;
const { io } = require(path.join(peers, 'node_modules', 'socket.io-client'));

const [url, events, roundTrips] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const socket = io(url, { transports: ['websocket'] });

function measureRoundTrips() {
  const samples = [];
  let sent;
  const send = () => { sent = process.hrtime.bigint(); socket.emit('echo', 'ping'); };
  socket.on('echoed', () => {
    samples.push(Number(process.hrtime.bigint() - sent) / 1e6);
    if (samples.length < roundTrips) return send();
    samples.sort((a, b) => a - b);
    console.log('RTT_MEDIAN_MS ' + samples[samples.length >> 1]);
    socket.close();
    process.exit(0);
  });
  send();
}

socket.once('connect', () => {
  let got = 0;
  const start = process.hrtime.bigint();
  socket.on('item', () => {
    if (++got !== events) return;
    console.log('EVENTS_PER_SEC ' + events / (Number(process.hrtime.bigint() - start) / 1e9));
    measureRoundTrips();
  });
  socket.emit('flood', String(events));
});
