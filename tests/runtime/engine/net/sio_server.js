// Socket.IO 4 peer for the client tests: node sio_server.js [port]
// Prints "PORT n" once listening, and one line per thing the tests look for.
const path = require('path');
const http = require('http');
const peers = process.env.CORVEX_PEERS || path.join(__dirname, '..', 'peers');
const { Server } = require(path.join(peers, 'node_modules', 'socket.io'));

const port = Number(process.argv[2] || 0);
const fs = require('fs');
const https = require('https');
// SIO_CERT and SIO_KEY switch the server to TLS.
const server = process.env.SIO_CERT
  ? https.createServer({ cert: fs.readFileSync(process.env.SIO_CERT), key: fs.readFileSync(process.env.SIO_KEY) })
  : http.createServer();
const io = new Server(server, {
  pingInterval: Number(process.env.SIO_PING_INTERVAL || 25000),
  pingTimeout: Number(process.env.SIO_PING_TIMEOUT || 20000),
  maxHttpBufferSize: 1e8,
});

// Nesting and quotes inside an object: the game's text of it must still be JSON.
const nestedAndQuoted = { n: 42, f: 2.5, ok: true, nested: { a: [1, 'x'] }, q: 'he said "hi"\tand\nleft \\' };
// One value per kind for the payload-text table, in the order the tests expect.
const typedValues = [42, -7, 2.5, 'plain "text"', true, false, [1, 'a'], { b: 1, a: 'x', '': 'gone' },
  Buffer.from([1, 2, 3]), null, [[1, 2], { k: 'v' }], nestedAndQuoted, '中文'];

function handle(socket) {
  console.log('CONNECT ' + socket.nsp.name + ' ' + JSON.stringify(socket.handshake.query));
  socket.conn.on('packet', (p) => { if (p.type === 'pong') console.log('PONG'); });
  socket.on('burst', () => { socket.emit('A', 'a'); socket.emit('B', 'b'); socket.emit('C', 'c'); });
  socket.on('echo', (text) => { console.log('ECHO ' + text); socket.emit('echoed', text); });
  socket.on('types', () => { for (const v of typedValues) socket.emit('typed', v); socket.emit('typed'); });
  socket.on('flood', (count) => {
    const n = Number(count);
    for (let i = 0; i < n; i++) socket.emit('item', String(i));
  });
  // Lone surrogates, which UTF-8 cannot hold.
  socket.on('lone', () => { socket.emit('lone', { s: '\ud800x' }); socket.emit('lone', '\udc00y'); });
  socket.on('kick', () => socket.disconnect(true));
  socket.on('disconnect', (reason) => console.log('DISCONNECT ' + reason));
}
io.on('connection', handle);
io.of('/room').on('connection', handle);

server.listen(port, '127.0.0.1', () => console.log('PORT ' + server.address().port));
process.on('SIGTERM', () => process.exit(0));
