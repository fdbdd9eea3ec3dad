// Connection defaults of the binary game-server client, and the packet cipher's key holder. The
// facade creates one settings record on its first connect; afterwards the record is only read,
// from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

class ClientSettings {
 public:
  static constexpr std::string_view kDefaultHost = "127.0.0.1";
  static constexpr int32_t kDefaultPort = 9933;

  const std::string& Host() const { return host_; }
  int32_t Port() const { return port_; }
  const std::string& UdpHost() const { return udp_host_; }
  int32_t UdpPort() const { return udp_port_; }
  // None unless the game configures one.
  const std::optional<std::string>& Zone() const { return zone_; }
  bool Debug() const { return debug_; }
  int32_t HttpPort() const { return http_port_; }
  int32_t HttpsPort() const { return https_port_; }
  bool UseHttpTunnel() const { return use_http_tunnel_; }
  int32_t TunnelPollingRate() const { return tunnel_polling_rate_; }
  bool TcpNoDelay() const { return tcp_no_delay_; }

  void SetDebug(bool debug) { debug_ = debug; }
  void SetUseHttpTunnel(bool use) { use_http_tunnel_ = use; }

 private:
  std::string host_{kDefaultHost};
  int32_t port_ = kDefaultPort;
  std::string udp_host_{kDefaultHost};
  int32_t udp_port_ = kDefaultPort;
  std::optional<std::string> zone_;
  bool debug_ = false;
  int32_t http_port_ = 8080;
  int32_t https_port_ = 8443;
  bool use_http_tunnel_ = true;
  int32_t tunnel_polling_rate_ = 750;
  bool tcp_no_delay_ = false;
};

// Key and initialisation vector of the packet cipher. Nothing in the client fills one, so the
// transport's holder stays empty and no packet is encrypted.
class SessionKeyHolder {
 public:
  SessionKeyHolder() = default;
  SessionKeyHolder(std::vector<uint8_t> key, std::vector<uint8_t> iv)
      : key_(std::move(key)), iv_(std::move(iv)) {}
  const std::vector<uint8_t>& Key() const { return key_; }
  const std::vector<uint8_t>& Iv() const { return iv_; }

 private:
  std::vector<uint8_t> key_;
  std::vector<uint8_t> iv_;
};

}  // namespace wire
