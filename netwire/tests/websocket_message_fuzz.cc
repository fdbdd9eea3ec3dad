// Fuzzes the WebSocket frame handler with whole received messages: the first byte picks a binary
// frame or a JSON text, the rest is the message. Nothing may crash or hang; a bad message ends
// only in a fault, which the transport turns into a data error.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "netwire/byte_buffer.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/websocket_frame_handler.h"
#include "netwire/websocket_transport.h"

namespace {

class Discard : public wire::IResponseController {
 public:
  void Handle(wire::WireMessage&) override {}
};

struct Reader {
  wire::testing::TestFacade facade;
  wire::WebSocketTransport transport{&facade, true, false};
  wire::WebSocketFrameHandler* handler;

  Reader() {
    auto owned = std::make_unique<wire::WebSocketFrameHandler>(transport);
    handler = owned.get();
    transport.SetFrameHandler(std::move(owned));
    transport.Init([](wire::IClientTransport&) {
      return wire::ResponseControllers{std::make_shared<Discard>(), std::make_shared<Discard>()};
    });
    transport.SetFrameLengthCap(1 << 20);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Reader* reader = new Reader();
  if (size == 0) return 0;
  try {
    if (data[0] & 1) {
      reader->handler->HandleIncomingText(std::string(data + 1, data + size));
    } else {
      wire::ByteBuffer buffer(std::vector<uint8_t>(data + 1, data + size));
      reader->handler->HandleIncoming(buffer);
    }
  } catch (const std::exception&) {
    // a data error of the transport
  }
  return 0;
}
