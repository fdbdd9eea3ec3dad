// The legacy client's configuration document, as a deployment writes it:
//   <config>
//     <host>10.0.0.5</host> <port>9339</port> <zone>cards</zone>
//     <tunnelHost>10.0.0.6</tunnelHost> <tunnelPort>8080</tunnelPort> <httpPort>8080</httpPort>
//     <debug>true</debug> <tunnelFallback>1</tunnelFallback>
//     <pollInterval>750</pollInterval> <delimiter>%</delimiter>
//   </config>
// host, port and zone are required; the others apply only when present.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace legacy::config_texts {

inline constexpr std::string_view kHostPath = "/config/host/text()";
inline constexpr std::string_view kPortPath = "/config/port/text()";
inline constexpr std::string_view kZonePath = "/config/zone/text()";
inline constexpr std::string_view kTunnelHostPath = "/config/tunnelHost/text()";
inline constexpr std::string_view kTunnelPortPath = "/config/tunnelPort/text()";
inline constexpr std::string_view kDebugPath = "/config/debug/text()";
inline constexpr std::string_view kTunnelFallbackPath = "/config/tunnelFallback/text()";
inline constexpr std::string_view kHttpPortPath = "/config/httpPort/text()";
inline constexpr std::string_view kPollIntervalPath = "/config/pollInterval/text()";
inline constexpr std::string_view kDelimiterPath = "/config/delimiter/text()";

// In the order they are applied.
inline constexpr std::array<std::string_view, 10> kPaths = {
    kHostPath,  kPortPath,           kZonePath,     kTunnelHostPath,   kTunnelPortPath,
    kDebugPath, kTunnelFallbackPath, kHttpPortPath, kPollIntervalPath, kDelimiterPath};

// The longest configuration document read.
inline constexpr size_t kMaxDocumentBytes = size_t{1} << 20;

}  // namespace legacy::config_texts
