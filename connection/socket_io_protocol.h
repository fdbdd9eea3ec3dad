// The socket.io protocol's texts in one place: Engine.IO 4 packets carried one to a WebSocket
// text message, and the Socket.IO 5 packets inside Engine.IO's message packets.
//
//   engine packet   <type digit><data>        0 open (JSON), 1 close, 2 ping, 3 pong, 4 message
//   socket packet   <type digit>[<attachments>-][<namespace>,][<id>][<JSON>]
//                   0 connect, 1 disconnect, 2 event, 3 ack, 4 connect error,
//                   5 binary event, 6 binary ack
#pragma once

namespace conn::socketio {

// Appended to the server address: protocol 4 straight over the WebSocket transport.
inline constexpr const char* kQuery = "EIO=4&transport=websocket";

inline constexpr char kEngineOpen = '0';
inline constexpr char kEngineClose = '1';
inline constexpr char kEnginePing = '2';
inline constexpr char kEnginePong = '3';
inline constexpr char kEngineMessage = '4';
inline constexpr char kEngineUpgrade = '5';
inline constexpr char kEngineNoop = '6';

inline constexpr char kConnect = '0';
inline constexpr char kDisconnect = '1';
inline constexpr char kEvent = '2';
inline constexpr char kAck = '3';
inline constexpr char kConnectError = '4';
inline constexpr char kBinaryEvent = '5';
inline constexpr char kBinaryAck = '6';

// The open packet's keys.
inline constexpr const char* kSid = "sid";
inline constexpr const char* kPingInterval = "pingInterval";
inline constexpr const char* kPingTimeout = "pingTimeout";
// A connect error's key.
inline constexpr const char* kMessage = "message";

// Disconnect reasons, as socket.io clients name them.
inline constexpr const char* kServerDisconnect = "io server disconnect";
inline constexpr const char* kClientDisconnect = "io client disconnect";
inline constexpr const char* kPingTimeoutReason = "ping timeout";
inline constexpr const char* kTransportClose = "transport close";
inline constexpr const char* kTransportError = "transport error";

// What the client sends.
inline constexpr const char* kConnectPacket = "40";
inline constexpr const char* kDisconnectPacket = "41";
inline constexpr const char* kEventPrefix = "42";
inline constexpr const char* kPongPacket = "3";

}  // namespace conn::socketio
