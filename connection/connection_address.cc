// The components' address pattern, with every value escaped or checked.
#include "connection/connection_address.h"

#include <cctype>
#include <cstdio>

#include "runtime/exception.h"

namespace conn {

namespace {

[[noreturn]] void Refuse(const char* what, const std::string& value) {
  rt::Throw(rt::ExceptionKind::kFormat,
            std::string("Invalid URI: a bad ") + what + ": '" + value + "'");
}

// The characters that a URI may carry unescaped. The parameter is unsigned because std::isalnum is
// undefined for negative values.
bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string ConnectionAddress(const std::string& host, const std::string& port,
                              const std::string& path) {
  std::string host_part = host;
  // A colon selects the IPv6 rules: "::1" becomes "[::1]", while "localhost:80" is refused at its
  // first letter.
  if (host.find(':') != std::string::npos) {
    // An IPv6 literal.
    for (unsigned char c : host) {
      if (!std::isxdigit(c) && c != ':' && c != '.') Refuse("host", host);
    }
    host_part = "[" + host + "]";
  } else {
    for (unsigned char c : host) {
      if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') Refuse("host", host);
    }
  }
  // An empty host passes the loop above untouched, so it needs its own test.
  if (host.empty()) Refuse("host", host);
  if (port.empty() || port.size() > 5) Refuse("port", port);
  for (unsigned char c : port) {
    if (!std::isdigit(c)) Refuse("port", port);
  }
  std::string address = "ws://" + host_part + ":" + port + "/";
  // One leading slash is skipped because the address already ends in one.
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  for (size_t i = start; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (Unreserved(c) || c == '/') {
      address += static_cast<char>(c);
    } else {
      char escaped[4];
      // Three characters and the terminator fill the buffer exactly. A space becomes "%20", and a
      // percent sign becomes "%25", so a path that was escaped beforehand is escaped again.
      std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
      address += escaped;
    }
  }
  return address;
}

}  // namespace conn
