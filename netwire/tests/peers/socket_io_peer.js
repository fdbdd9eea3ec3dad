// A loopback socket.io server for the tests (Engine.IO 4, Socket.IO 5), with short ping times so a
// client that does not answer pings is dropped within a second. Prints "port N" once listening;
// exits when its standard input closes or after a minute. Events the client emits:
//   "ask"    the server emits "question" ("ready?") asking for an acknowledgement
//   "bye"    the server disconnects the client's socket
//   anything else: the server emits "echo" with (name, the arguments as an array)
// On connection the server emits "welcome" ("hi", 42, 2.5, true, null, {"a": [1, "b"]}).
//   node socket_io_peer.js [--port N]
'use strict';
const http = require('http');
const { Server } = require('socket.io');

const args = process.argv.slice(2);
let port = 0;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--port') port = Number(args[++i]);
}

const server = http.createServer();
const io = new Server(server, { pingInterval: 300, pingTimeout: 400, transports: ['websocket'] });
io.on('connection', (socket) => {
  socket.emit('welcome', 'hi', 42, 2.5, true, null, { a: [1, 'b'] });
  socket.onAny((name, ...rest) => {
    if (name === 'ask') socket.emit('question', 'ready?', () => {});
    else if (name === 'bye') socket.disconnect(true);
    else socket.emit('echo', name, rest);
  });
});
server.listen(port, '127.0.0.1', () => console.log('port ' + server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 60000).unref();
