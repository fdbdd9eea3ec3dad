// The extension handler's three payload kinds.
#include "legacynet/extension_handler.h"

#include "legacynet/json_value.h"
#include "legacynet/object_serializer.h"
#include "legacynet/protocol_texts.h"
#include "legacynet/xml_helpers.h"
#include "netwire/faults.h"
#include "runtime/string.h"

namespace legacy {

namespace {

namespace keys = texts::keys;
using X = LegacyServerXmlHelpers;

// Wraps the data and its payload type in shared, immutable event parameters. The payload is taken
// by value and moved in, so callers hand over what they built.
void Raise(LegacyServerClient& client, LegacyPayload data, std::string_view payload_type) {
  client.RaiseEvent(LegacyServerEvent(
      std::string(legacy_events::kExtensionResponse),
      std::make_shared<const LegacyServerEvent::Params>(LegacyServerEvent::Params{
          {std::string(keys::kExtensionData), std::move(data)},
          {std::string(keys::kExtensionPayloadType), std::string(payload_type)}})));
}

}  // namespace

// The payload type chooses the branch, and the message variant must then hold the matching kind.
void LegacyServerExtensionHandler::HandleMessage(const LegacyMessage& message,
                                                 std::string_view payload_type) {
  if (payload_type == texts::kXmlType) {
    const auto* document = std::get_if<const pugi::xml_document*>(&message);
    // Two tests are needed: get_if gives null when the variant holds another kind, and the
    // document pointer it finds may itself be null.
    if (!document || !*document) {
      throw wire::InvalidCastFault("An XML extension answer must be an XML document.");
    }
    const pugi::xml_node body = X::SelectNode(**document, texts::kBodyPath).node();
    if (X::GetText(body, texts::kActionPath) != texts::actions::kExtensionResponse) return;
    // The data element's text is itself a serialized object, so it is extracted first and then
    // parsed on its own by the serializer.
    const std::string data = X::GetElementText(body, texts::paths::kDataText);
    Raise(*client_, LegacyServerObjectSerializer::Instance().Deserialize(data), payload_type);
  } else if (payload_type == texts::kJsonType) {
    const auto* json = std::get_if<const nlohmann::ordered_json*>(&message);
    if (!json || !*json) {
      throw wire::InvalidCastFault("A JSON extension answer must be a JSON value.");
    }
    // Stays default-constructed when the answer is not a JSON object or lacks the data member; the
    // event is still raised. A member that is present but null does get wrapped in a JSON value.
    LegacyPayload data;
    if ((*json)->is_object()) {
      auto member = (*json)->find(texts::kJsonDataKey);
      if (member != (*json)->end()) data = rt::MakeRef<LegacyJsonValue>(*member);
    }
    Raise(*client_, std::move(data), payload_type);
  } else if (payload_type == texts::kStringType) {
    const auto* text = std::get_if<std::string_view>(&message);
    // The text is held in the variant by value, so one test is enough here.
    if (!text) throw wire::InvalidCastFault("A delimited extension answer must be a text.");
    Raise(*client_, rt::String::FromUtf8(*text), payload_type);
  }
}

}  // namespace legacy
