// The HTTP tunnel of the binary client: every frame travels Base64-encoded in a POST request,
// and received frames come back in the replies to a loop of poll requests.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "netwire/byte_buffer.h"
#include "netwire/client_transport.h"
#include "netwire/listener_registry.h"

namespace wire {

class ClientLog;
class OneShotTimer;
class TransportClient;

struct HttpTunnelEventNames {
  static constexpr const char* kConnect = "tunnelConnect";
  static constexpr const char* kDisconnect = "tunnelDisconnect";
  static constexpr const char* kData = "tunnelData";
  static constexpr const char* kError = "tunnelError";
  static constexpr const char* kSecurityError = "tunnelSecurityError";
  // The parameter key of the data event (TransportEventKeys::kData) is also the data command.
};

class HttpTunnelClient : public rt::Object {
 public:
  // Texts of the tunnel protocol; the legacy client's tunnel uses the connect, poll and data
  // texts as well.
  static constexpr const char* kConnectCommand = "connect";
  static constexpr const char* kPollCommand = "poll";
  static constexpr std::string_view kDataCommand = TransportEventKeys::kData;
  static constexpr const char* kDisconnectReply = "disconnect";
  static constexpr const char* kNullMarker = "null";
  static constexpr const char* kFormKey = "tunnel";
  static constexpr const char* kPath = "/tunnel";
  static constexpr int kDefaultPollInterval = 300;

  explicit HttpTunnelClient(TransportClient& transport);
  ~HttpTunnelClient() override;

  void Connect(const std::string& host, int port);
  void SendCommand(const std::string& command);
  // The outbound transfer thread's way of sending a frame in tunnel mode.
  void SendData(const ByteBuffer& frame);
  void Close(bool raise_event = true);
  void Poll();
  // 50..5000 ms is stored, anything else stores 300.
  void SetPollInterval(int milliseconds);
  int PollInterval() const { return poll_interval_.load(); }
  bool IsConnected() const { return connected_.load(); }
  std::optional<std::string> SessionId() const;

  void AddListener(const std::string& type, EventListener listener);
  void Dispatch(const rt::Ref<ClientEventBase>& event);

  static rt::Ref<ByteBuffer> DecodeBase64(const std::string& text);
  static std::string EncodeBase64(const std::vector<uint8_t>& bytes);
  // The request text: session id | command | data, with the null marker for what is missing.
  std::string RequestText(const std::string& command, const ByteBuffer* data) const;
  // What the debug log shows of a request: no session id, no frame bytes.
  static std::string DebugText(const std::string& command, const ByteBuffer* data);

 private:
  void PostRequest(const std::string& command, const ByteBuffer* data);
  void OnResponse(bool error, const std::string& reply);
  void Raise(const char* type, std::shared_ptr<EventArguments> arguments = nullptr);

  TransportClient& transport_;
  ClientLog& log_;
  bool debug_;
  std::atomic<bool> connected_{false};
  std::atomic<int> poll_interval_{kDefaultPollInterval};
  mutable std::mutex mutex_;  // guards host, port, URL, session id and the timer
  std::string host_ = "127.0.0.1";
  int port_ = 8080;
  std::string url_;
  std::optional<std::string> session_id_;
  std::unique_ptr<OneShotTimer> poll_timer_;
  ListenerRegistry dispatcher_;
};

}  // namespace wire
