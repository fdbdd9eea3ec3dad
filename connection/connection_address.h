// What the socket.io and WebSocket components share: their default host, port and path, and the
// address they fill from the three. The host must be a host name or an IP address and the port
// a number; the path is percent-encoded segment by segment, so no value can change another part
// of the address. A bad host or port raises the managed format fault.
#pragma once

#include <string>

namespace conn {

inline constexpr const char* kDefaultConnectionHost = "127.0.0.1";
inline constexpr const char* kDefaultConnectionPort = "3000";
inline constexpr const char* kDefaultConnectionPath = "socket.io/";

// "ws://<host>:<port>/<path>"
std::string ConnectionAddress(const std::string& host, const std::string& port,
                              const std::string& path);

}  // namespace conn
