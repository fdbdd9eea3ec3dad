// WebSocket addresses: what is taken apart and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "netwire/websocket_client.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace wire {
namespace {

// Checks WebSocketUrl::Parse from both sides, with tables of addresses that must be split into
// parts and addresses that must be refused. Each row runs under its own trace, so a failure names
// the address. A missing port comes from the scheme, 80 or 443, and a missing path becomes "/".
TEST(WebSocketUrlTest, TakesAddressesApart) {
  struct Case {
    const char* text;
    bool secure;
    const char* host;
    uint16_t port;
    const char* target;
    const char* host_header;
  } cases[] = {
      {"ws://example.org", false, "example.org", 80, "/", "example.org"},
      {"WSS://example.org/live", true, "example.org", 443, "/live", "example.org"},
      {"ws://127.0.0.1:8080/socket.io/?EIO=4&transport=websocket", false, "127.0.0.1", 8080,
       "/socket.io/?EIO=4&transport=websocket", "127.0.0.1:8080"},
      {"ws://host:9?q=1#frag", false, "host", 9, "/?q=1", "host:9"},
      {"wss://[::1]:4443/a%20b", true, "::1", 4443, "/a%20b", "[::1]:4443"},
      {"ws://h:80/x", false, "h", 80, "/x", "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WebSocketUrl url = WebSocketUrl::Parse(c.text);
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.HostHeader(), c.host_header);
  }
}

TEST(WebSocketUrlTest, RefusesWhatIsNoWebSocketAddress) {
  // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535.
  const char* bad[] = {"",
                       "example.org",
                       "http://example.org/",
                       "ws://",
                       "ws://:80/",
                       "ws://host:0/",
                       "ws://host:65536/",
                       "ws://host:8a/",
                       "ws://user@host/",
                       "ws://ho st/",
                       "ws://host/a b",
                       "ws://host/\r\nX: y",
                       "ws://[::1/",
                       "ws://[::g]/",
                       "ws://host/evil\x01"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      WebSocketUrl::Parse(text);
      // A non-fatal failure, so the remaining addresses are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const rt::ManagedException& fault) {
      EXPECT_EQ(fault.Object()->GetType()->FullName(), "System.FormatException");
    }
  }
}

}  // namespace
}  // namespace wire
