// A WebSocket front for the scripted game server: it accepts WebSocket connections on 127.0.0.1
// (port chosen by the system) and relays each to a new TCP connection to the game server, so
// the client's end-to-end flows run over the WebSocket transport against the same script.
// In frame form every binary message from the client goes to the server as it is, and every
// frame the server writes goes back as one binary message; in JSON form the client's text
// messages are envelopes as JSON, turned into frames, and the server's frames go back as the
// JSON of their envelopes. When either side closes, the bridge closes the other.
// All calls are safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

class WebSocketBridge {
 public:
  enum class Form { kFrames, kJson };

  WebSocketBridge(int server_port, Form form);
  ~WebSocketBridge();
  WebSocketBridge(const WebSocketBridge&) = delete;
  WebSocketBridge& operator=(const WebSocketBridge&) = delete;

  int Port() const;
  // To the current client connection, bypassing the server: what the server cannot produce.
  void SendBinary(std::vector<uint8_t> bytes);
  void SendText(std::string text);
  // Closes the current client connection with a close frame.
  void Close(uint16_t code, std::string reason);
  // WebSocket connections accepted so far.
  int Accepted() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace client::testing
