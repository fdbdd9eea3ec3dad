// The TCP socket channel: connects on a thread of its own, reads on a read thread per
// connection and hands received bytes and error reports to the inbound transfer thread, so the
// transport sees them there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "netwire/socket_channel.h"

namespace wire {

class ClientLog;
class TransferThreads;

// What every socket channel shares: the connection state.
class SocketChannelBase : public ISocketChannel {
 public:
  bool IsConnected() const override { return State() == SocketState::kConnected; }
  SocketState State() const { return state_.load(); }

 protected:
  // Moves along NextSocketState; a transition the current state does not take changes nothing.
  // Returns the state after the step.
  SocketState Transition(SocketTransition transition);

 private:
  std::atomic<SocketState> state_{SocketState::kDisconnected};
};

// Made with std::make_shared: the items it queues hold it weakly, so a layer dropped by its
// transport is never called through a queued item.
class StreamSocketLayer : public SocketChannelBase,
                          public std::enable_shared_from_this<StreamSocketLayer> {
 public:
  static constexpr size_t kReadBufferSize = 4096;

  // The no-delay source is asked on every connect (the facade's settings may come later).
  StreamSocketLayer(ClientLog& log, TransferThreads& transfer, std::function<bool()> tcp_no_delay);
  // Shuts the layer down (see Shutdown).
  ~StreamSocketLayer() override;
  StreamSocketLayer(const StreamSocketLayer&) = delete;
  StreamSocketLayer& operator=(const StreamSocketLayer&) = delete;

  void Connect(const std::string& host, int port) override;
  void Disconnect(std::optional<std::string> reason = std::nullopt) override;
  uint64_t Generation() const override;
  void Write(const std::vector<uint8_t>& bytes, uint64_t generation) override;
  void WriteText(const std::string& text) override;
  // Cancels a pending connect, closes the socket and joins the connect and read threads, so no
  // handler runs after it returns; the layer connects no more. Its owner calls it before letting
  // go: a handler still running on one of those threads may hold the layer, and the last holder
  // would otherwise destroy it on the very thread it has to join.
  void Shutdown();

  SocketNotifyCallback& OnConnect() override { return on_connect_; }
  SocketNotifyCallback& OnDisconnect() override { return on_disconnect_; }
  SocketBytesCallback& OnData() override { return on_data_; }
  SocketFailureCallback& OnError() override { return on_error_; }

  // Counts connect threads in the process; each names itself with the value it found.
  static int ConnectThreadCount() { return connect_thread_counter_.load(); }

 private:
  void ConnectThread(uint64_t generation, std::string host, int port);
  // A connected descriptor, or -1 after reporting the failure (or on cancellation).
  int OpenConnection(uint64_t generation, const std::string& host, int port);
  void ReadLoop(uint64_t generation);
  void ReportError(uint64_t generation, std::string message, int code);
  void OnErrorQueued(uint64_t generation, const std::string& message, int code);
  // Shuts the socket down (waking a blocked read or write), waits for them, then closes it.
  void CloseSocket();
  void JoinThreads();

  static std::atomic<int> connect_thread_counter_;

  ClientLog& log_;
  TransferThreads& transfer_;
  std::function<bool()> tcp_no_delay_;

  mutable std::mutex mutex_;  // guards generation_, fd_, host, port and the thread objects
  uint64_t generation_ = 0;
  int fd_ = -1;
  std::string host_;
  int port_ = 0;
  std::thread connect_thread_;
  std::thread read_thread_;
  std::vector<std::thread> retired_;

  std::mutex close_mutex_;      // one closer at a time
  std::shared_mutex io_mutex_;  // shared while a read or write uses the descriptor
  int wake_fd_ = -1;            // signalled to cancel a pending connect
  std::atomic<bool> quitting_{false};

  SocketNotifyCallback on_connect_;
  SocketNotifyCallback on_disconnect_;
  SocketBytesCallback on_data_;
  SocketFailureCallback on_error_;
};

}  // namespace wire
