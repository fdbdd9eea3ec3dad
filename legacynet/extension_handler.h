// The handler of the answers to extension requests, in any of the three payload kinds: an XML
// answer's data becomes a data object, a JSON answer's data member a JSON value, a delimited
// answer stays its text. Each raises the client's extension-response event with the data and
// the payload type.
//
//   <msg t='xt'><body action='extensionResponse' r='3'><dataObj><![CDATA[<dataObj>...
//   </dataObj>]]></dataObj></body></msg>
//   {"t":"xt","b":{"o":{"seat":2}}}
//   %xt%dealt%AS%KD%
#pragma once

#include <string_view>

#include "legacynet/legacy_server_client.h"

namespace legacy {

class LegacyServerExtensionHandler : public ILegacyMessageHandler {
 public:
  // The client owns the handler.
  explicit LegacyServerExtensionHandler(LegacyServerClient* client) : client_(client) {}

  // A message of another kind than its payload type says is an InvalidCastFault; an XML
  // answer with another action, or an unknown payload type, raises nothing.
  void HandleMessage(const LegacyMessage& message, std::string_view payload_type) override;

 private:
  LegacyServerClient* client_;
};

}  // namespace legacy
