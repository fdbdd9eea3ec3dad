// Fuzzes the legacy client's receive path: the byte stream is cut into messages, each routed by
// its first character to the client's own system and extension handlers (and, under the type
// "dump", to a handler that dumps and reads the document). Nothing may crash, hang or grow
// without bound.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "legacynet/legacy_server_client.h"
#include "legacynet/message_splitter.h"
#include "legacynet/object_serializer.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"

namespace {

using legacy::LegacyServerXmlHelpers;
namespace texts = legacy::texts;

class ReadingHandler : public legacy::ILegacyMessageHandler {
 public:
  void HandleMessage(const legacy::LegacyMessage& message, std::string_view) override {
    if (const auto* document = std::get_if<const pugi::xml_document*>(&message)) {
      pugi::xml_node body = LegacyServerXmlHelpers::SelectNode(**document, texts::kBodyPath).node();
      LegacyServerXmlHelpers::GetText(body, texts::kActionPath);
      LegacyServerXmlHelpers::GetBool(body, "@f");
      for (const auto& entry : LegacyServerXmlHelpers::SelectNodes(body, "vars/var")) {
        LegacyServerXmlHelpers::GetText(entry.node(), "@n");
      }
      std::ostringstream dump;
      LegacyServerXmlHelpers::DumpNode(**document, 0, dump);
      legacy::LegacyServerObjectSerializer::Instance().Deserialize(body.child_value());
      LegacyServerXmlHelpers::GetInt(body, texts::kRoomIdPath);
    } else if (const auto* json = std::get_if<const nlohmann::ordered_json*>(&message)) {
      (*json)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
};

legacy::LegacyServerClient& Client() {
  static legacy::LegacyServerClient* client = [] {
    auto* made = new legacy::LegacyServerClient(false);
    auto handler = std::make_shared<ReadingHandler>();
    made->RegisterHandler("dump", handler);
    made->queued_mode = true;
    return made;
  }();
  return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  legacy::LegacyMessageSplitter splitter(64 * 1024);
  std::vector<std::string> messages;
  try {
    splitter.Feed(reinterpret_cast<const char*>(data), size, messages);
  } catch (const std::exception&) {
    return 0;
  }
  for (const std::string& message : messages) Client().HandleMessage(message);
  // What the splitter keeps is handled too, as if the stream had ended with a 0 byte.
  Client().HandleMessage(std::string(reinterpret_cast<const char*>(data), size));
  Client().ProcessEventQueue();
  return 0;
}
