// A loopback game-server peer for the transport tests: listens on 127.0.0.1 (port chosen by the
// system), cuts what the client sends into frames by its own reading of the layout, writes
// frames or raw bytes back, and misbehaves on command (split writes, mid-frame close, refusing
// connections, going away and coming back on the same port, echoing, not reading).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wire::testing {

class FramePeer {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr std::chrono::seconds kWait{10};

  FramePeer();
  ~FramePeer();

  int Port() const { return port_; }

  // A frame around a body: header 0x80 plus the given flags, 2-byte length or 4-byte when big.
  static Bytes Frame(const Bytes& body, bool compress = false, bool big = false);

  // Writes to the current connection, in chunks of the given size (0: all at once), each chunk
  // its own write.
  void Send(const Bytes& bytes, size_t chunk = 0);
  // Closes the current connection (the listener stays).
  void CloseConnection();
  // Closes the listener and any connection: connects are refused until ComeBack.
  void GoAway();
  // Listens again on the same port.
  void ComeBack();
  // Echo every received byte straight back.
  void SetEcho(bool echo);
  // Stop (or resume) reading from the connection, so the client's writes back up.
  void SetReading(bool reading);

  // Waits until that many connections have been accepted in all.
  bool WaitAccepted(int count, std::chrono::milliseconds wait = kWait);
  // Waits until the current connection has been closed by the client.
  bool WaitClientClosed(std::chrono::milliseconds wait = kWait);
  // Waits for that many complete frames in all (bodies inflated when the compressed bit is set).
  bool WaitFrames(size_t count, std::chrono::milliseconds wait = kWait);
  std::vector<Bytes> Bodies();
  std::vector<uint8_t> Headers();
  // Every byte received on all connections, in order.
  Bytes Captured();
  int Accepted();

 private:
  void Run();
  // Runs the action on the peer's thread and waits for it.
  void Do(std::function<void()> action);
  void Listen();
  void DropClient();
  void Received(const uint8_t* data, size_t size);
  void ParseFrames();

  int port_ = 0;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  int wake_fd_ = -1;
  bool quit_ = false;
  bool echo_ = false;
  bool reading_ = true;
  bool client_closed_ = false;
  int accepted_ = 0;
  Bytes captured_;
  Bytes pending_;
  std::vector<Bytes> bodies_;
  std::vector<uint8_t> headers_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> actions_;
  std::thread thread_;
};

}  // namespace wire::testing
