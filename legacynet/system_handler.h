// The handler of the server's system messages: reads the message's action, brings the client's
// state up to date (connection and login, own user, active room, the room table with its users
// and variables, the buddy list) and raises the client's event for it. It runs on the thread
// that received the message; every event goes through the client's RaiseEvent, so in queued
// mode only the queue crosses to the owner's thread.
//
//   <msg t='sys'><body action='joinAccepted' r='3'>...</body></msg>
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string_view>

#include "legacynet/legacy_event.h"
#include "legacynet/legacy_server_client.h"
#include "legacynet/records.h"

namespace legacy {

class LegacyServerSystemHandler : public ILegacyMessageHandler {
 public:
  // The client owns the handler.
  explicit LegacyServerSystemHandler(LegacyServerClient* client) : client_(client) {}

  // message must be an XML document (anything else is an InvalidCastFault). A value that does
  // not parse where a number is needed ends the message with a FormatFault.
  void HandleMessage(const LegacyMessage& message, std::string_view payload_type) override;

  // Reads the variable entries under node into table: flags, numbers (invariant form) and
  // texts are stored, the null tag removes the name. Each name read is recorded once in
  // changed, when given.
  static void PopulateVariables(LegacyVariableTable& table, const pugi::xml_node& node,
                                LegacyChangedNames* changed = nullptr);

  // The connection-lost event, without a parameter table.
  void RaiseConnectionLost();

  // The action's index 0..31, or -1 for a text that is none of them.
  static int ActionIndex(std::string_view action);

 private:
  void Run(int action, const pugi::xml_node& body);

  LegacyServerClient* client_;
};

}  // namespace legacy
