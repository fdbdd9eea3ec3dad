// LegacyServerClient::LoadConfig: the document is read whole (a local file, or an http(s)
// address through libcurl with connect and stall limits), then its keys are applied in a fixed
// order. The debug key switches only the client's debug events, whose lines are always masked.
#include "legacynet/legacy_config.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "legacynet/legacy_server_client.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"

namespace legacy {

namespace {

namespace ct = config_texts;

// Loads the client's settings from a location string, keeping the reading apart from the applying.
// The location's scheme picks a file read or a web fetch, and each gives the whole text or throws;
// LoadConfig turns that exception into a configuration-error event. Text that was read but does
// not parse, or whose host is not numeric, throws a FormatFault to the caller instead. Once the
// keys are applied, the load ends in a connection attempt or in the configuration-loaded event, as
// the caller asked.
constexpr long kConnectTimeoutMs = 15000;
// Fewer than one byte a second for this long is a stalled transfer.
constexpr long kStallSeconds = 30;
constexpr long kMaxRedirects = 5;

std::string ReadFile(const std::string& path) {
  std::error_code error;
  // A directory may open without error on POSIX systems and fail only when read, so it is refused
  // first. A missing path passes this test and fails at the open, where errno gives the reason.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) {
    throw std::runtime_error("Cannot read " + path + ": not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
  std::string text;
  char buffer[4096];
  // The last block is usually short: read fails on it, yet gcount still holds its bytes, so both
  // are tested. A 5000-byte file arrives as 4096 and then 904 bytes, and the next gcount of 0 ends
  // the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > ct::kMaxDocumentBytes) {
      throw std::runtime_error(path + " is longer than " + std::to_string(ct::kMaxDocumentBytes) +
                               " bytes");
    }
  }
  if (in.bad()) throw std::runtime_error("Cannot read " + path);
  return text;
}

// libcurl calls this repeatedly with pieces that have no terminator, so the length comes from size
// times count alone.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  auto* text = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  // Returning less than was given makes libcurl fail the transfer.
  if (text->size() + bytes > ct::kMaxDocumentBytes) return 0;
  text->append(data, bytes);
  return bytes;
}

std::string Fetch(const std::string& url) {
  static std::once_flag once;
  // Global setup is not thread-safe in every libcurl build, so the first fetch runs it and
  // concurrent ones wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("Cannot start a web request");
  std::string text;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes, so a web address cannot lead on to a local file.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A status of 400 or above becomes a failure, so an error page is not parsed as the
  // configuration.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // libcurl keeps this pointer and the one to text, so both locals must outlive the perform call.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    std::string reason = error[0] ? error : curl_easy_strerror(code);
    // This is how libcurl reports the refusal by Collect; its own wording would not mention the
    // size limit.
    if (code == CURLE_WRITE_ERROR) {
      reason = "longer than " + std::to_string(ct::kMaxDocumentBytes) + " bytes";
    }
    throw std::runtime_error("Cannot read " + url + ": " + reason);
  }
  return text;
}

// A path, a file: URL of this machine, or an http(s) address.
std::string ReadLocation(const std::string& location) {
  constexpr std::string_view kFileScheme = "file://";
  if (location.starts_with("http://") || location.starts_with("https://")) return Fetch(location);
  if (location.starts_with(kFileScheme)) {
    std::string rest = location.substr(kFileScheme.size());
    if (rest.starts_with("localhost/")) rest.erase(0, std::string_view("localhost").size());
    if (!rest.starts_with("/")) throw std::runtime_error("Not a local file: " + location);
    return ReadFile(rest);
  }
  if (location.find("://") != std::string::npos) {
    throw std::runtime_error("Cannot open " + location + ": not a file or web address");
  }
  return ReadFile(location);
}

// The address's own text form (an IPv6 address in its short form), or a FormatFault.
std::string NumericAddress(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  // Blank text becomes empty, which neither parser accepts, so it ends in the FormatFault like a
  // host name does.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    inet_ntop(AF_INET, &v4, out, sizeof out);
  } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    inet_ntop(AF_INET6, &v6, out, sizeof out);
  } else {
    throw wire::FormatFault("The configured host is not a numeric IP address: '{}'.",
                            text.substr(0, 64));
  }
  return out;
}

}  // namespace

void LegacyServerClient::LoadConfig(const std::string& location, bool connect_after_load) {
  // Stored before the read, so it keeps the new value even when the load fails.
  connect_after_config_ = connect_after_load;
  std::string text;
  try {
    text = ReadLocation(location);
  } catch (const std::exception& e) {
    RaiseEvent(LegacyServerEvent(
        std::string(legacy_events::kConfigurationError),
        std::make_shared<const LegacyServerEvent::Params>(LegacyServerEvent::Params{
            {std::string(texts::keys::kMessage), std::string(e.what())}})));
    return;
  }
  pugi::xml_document document;
  std::string error;
  if (!LegacyServerXmlHelpers::Parse(text, document, &error)) {
    throw wire::FormatFault("The configuration is not an XML document: {}", error);
  }
  using H = LegacyServerXmlHelpers;
  // A fault here comes before the assignment and keeps the old address. Later keys are applied one
  // by one, so an exception partway leaves the earlier ones in force.
  server_address_ = NumericAddress(H::GetText(document, ct::kHostPath));
  // The tunnel follows the server unless its own key is present; that key's text is taken without
  // the numeric check.
  tunnel_host = server_address_;
  port_ = H::GetInt(document, ct::kPortPath);
  zone_ = H::GetText(document, ct::kZonePath);
  if (H::Has(document, ct::kTunnelHostPath))
    tunnel_host = H::GetText(document, ct::kTunnelHostPath);
  if (H::Has(document, ct::kTunnelPortPath)) tunnel_port = H::GetInt(document, ct::kTunnelPortPath);
  if (H::Has(document, ct::kDebugPath)) debug = H::GetBool(document, ct::kDebugPath);
  if (H::Has(document, ct::kTunnelFallbackPath)) {
    tunnel_fallback = H::GetBool(document, ct::kTunnelFallbackPath);
  }
  if (H::Has(document, ct::kHttpPortPath)) http_port_ = H::GetInt(document, ct::kHttpPortPath);
  // Out of range (a negative value too) keeps the old interval.
  if (H::Has(document, ct::kPollIntervalPath)) {
    SetPollInterval(H::GetInt(document, ct::kPollIntervalPath));
  }
  // The XML and JSON markers are refused and keep the old delimiter.
  if (H::Has(document, ct::kDelimiterPath)) {
    SetMessageDelimiter(H::GetText(document, ct::kDelimiterPath));
  }

  if (connect_after_load) {
    ConnectAddress(server_address_, port_);
  } else {
    RaiseEvent(LegacyServerEvent(std::string(legacy_events::kConfigurationLoaded)));
  }
}

}  // namespace legacy
