// A loopback WebSocket server for the tests: echoes every message, and takes a few commands as
// text messages. Prints "port N" once listening; exits when its standard input closes or after
// a minute, whichever comes first.
//   node ws_peer.js [--port N] [--tls CERT KEY] [--say FILE]
// With --say, each line of FILE is sent as a text message on connection instead of the greeting.
//   "close:CODE:REASON"  the server closes with that code and reason
//   "big:N"              the server sends a text message of N bytes
//   "drop"               the server ends the TCP connection without a close frame
//   "flood:N:SIZE"       the server sends N text messages "i:" + padding, SIZE bytes each
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
let port = 0;
let tls = null;
let say = null;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--port') port = Number(args[++i]);
  else if (args[i] === '--say') say = fs.readFileSync(args[++i], 'utf8').split('\n').filter((l) => l.length);
  else if (args[i] === '--tls') tls = { cert: fs.readFileSync(args[++i]), key: fs.readFileSync(args[++i]) };
}

const server = tls ? https.createServer(tls) : http.createServer();
const wss = new WebSocketServer({ server });
wss.on('connection', (socket, request) => {
  if (say) say.forEach((line) => socket.send(line));
  else socket.send('path ' + request.url);
  socket.on('message', (data, isBinary) => {
    const text = isBinary ? null : data.toString();
    if (text && text.startsWith('close:')) {
      const [, code, reason] = text.split(':');
      socket.close(Number(code), reason);
    } else if (text && text.startsWith('big:')) {
      socket.send('x'.repeat(Number(text.slice(4))));
    } else if (text && text.startsWith('flood:')) {
      const [, count, size] = text.split(':').map(Number);
      for (let i = 0; i < count; i++) socket.send((i + ':').padEnd(size, 'f'));
    } else if (text === 'drop') {
      socket.terminate();
    } else {
      socket.send(data, { binary: isBinary });
    }
  });
});
server.listen(port, '127.0.0.1', () => console.log('port ' + server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 60000).unref();
