// Fuzzes the frame reader: arbitrary bytes, cut into chunks by the input itself, must never
// crash it; malformed frames end only in the faults the transport reports.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "netwire/faults.h"
#include "netwire/socket_frame_handler.h"
#include "netwire/tests/transport_test_support.h"
#include "netwire/transport_client.h"

namespace {

class Discard : public wire::IResponseController {
 public:
  void Handle(wire::WireMessage&) override {}
};

struct Reader {
  wire::testing::TestFacade facade;
  wire::TransportClient transport{&facade};
  wire::SocketFrameHandler* handler;

  Reader() {
    auto owned = std::make_unique<wire::SocketFrameHandler>(transport);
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
  reader->handler->Reset();
  // The first byte picks the chunk size, so splits land everywhere.
  size_t chunk = size > 0 ? data[0] % 64 + 1 : 1;
  for (size_t at = 1; at < size; at += chunk) {
    std::vector<uint8_t> bytes(data + at, data + std::min(size, at + chunk));
    wire::ByteBuffer buffer(bytes);
    try {
      reader->handler->OnData(buffer);
    } catch (const wire::ClientFault&) {
      // a bad length: the transport closes the connection here
    }
  }
  return 0;
}
