// A loopback legacy game server for the client's tests. It listens on 127.0.0.1 (the system
// picks the port), serves one connection at a time, reads messages up to each 0 byte, records
// them, and answers each with what the test's script returns. It speaks the client's own
// protocol texts (protocol_texts.h). Every call is safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace legacy::testing {

class LegacyServerPeer {
 public:
  static constexpr std::chrono::seconds kWait{10};

  // Messages to send back (each followed by a 0 byte) for one received message.
  using Script = std::function<std::vector<std::string>(const std::string& message)>;

  // Accepts the version check and answers nothing else.
  static Script AcceptVersion();
  // The system message the server sends: <msg t='sys'><body action='A' r='R'>BODY</body></msg>
  static std::string SystemMessage(std::string_view action, int room_id, std::string_view body);

  explicit LegacyServerPeer(Script script = AcceptVersion());
  ~LegacyServerPeer();

  int Port() const { return port_; }
  // Waits until at least count messages arrived; returns all received so far.
  std::vector<std::string> WaitForMessages(size_t count, std::chrono::milliseconds timeout = kWait);
  std::vector<std::string> Messages() const;
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = kWait);
  // Waits until the client closed the current connection.
  bool WaitForClientClose(std::chrono::milliseconds timeout = kWait);
  // Sends bytes as they are, in one write.
  void SendRaw(const std::string& bytes);
  // Sends a message and its 0 byte.
  void Send(const std::string& message) { SendRaw(message + std::string(1, '\0')); }
  // Closes the current connection from the server's side.
  void CloseConnection();

 private:
  void Serve();

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  int connection_ = -1;
  // Shut down by CloseConnection; the serving thread closes it.
  int closed_by_server_ = -1;
  int connections_ = 0;
  bool client_closed_ = false;
  std::vector<std::string> messages_;
};

// A loopback port on which nothing listens: connecting to it is refused.
int RefusedPort();

}  // namespace legacy::testing
