// The delegate types of the connection manager's eighteen server events, and the multicast list
// each event is.
//
//   ServerEvent<bool, std::string> on_connection;
//   auto id = on_connection.Add(handler);   // handlers run in the order they were added
//   on_connection.Raise(true, "");          // no handlers: nothing happens
//   on_connection.Remove(id);
//   on_connection.Add(handler, delegate);   // keyed: the module's -= removes it by an equal key
//   on_connection.RemoveLast(*delegate);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "netwire/typed_data.h"
#include "runtime/object.h"

namespace conn {

class ServerConnectionManager;

// Payloads whose classes live with the protocol clients (rooms, legacy data objects, JSON values)
// travel as plain runtime objects.
using ServerPayload = rt::Ref<rt::Object>;

using ServerEvent01Handler = std::function<void(bool success, const std::string& error)>;
using ServerEvent02Handler = std::function<void(const std::string& reason)>;
using ServerEvent03Handler = std::function<void(ServerConnectionManager& manager)>;
using ServerEvent04Handler = std::function<void(bool success, const std::string& error,
                                                int32_t error_code, int32_t room_id)>;
using ServerEvent05Handler =
    std::function<void(bool success, const std::string& user_name, const ServerPayload& data,
                       const std::string& error)>;
using ServerEvent06Handler = std::function<void()>;
using ServerEvent07Handler =
    std::function<void(bool success, int32_t room_id, const std::string& user_name)>;
using ServerEvent08Handler = std::function<void(
    const std::string& message, const std::string& sender, const ServerPayload& data)>;
using ServerEvent09Handler =
    std::function<void(const std::string& message, const std::string& sender, int32_t room_id,
                       const ServerPayload& data)>;
using ServerEvent10Handler = std::function<void(const std::string& key)>;
using ServerEvent11Handler = std::function<void(const ServerPayload& json)>;
using ServerEvent12Handler = std::function<void(const ServerPayload& data_object)>;
using ServerEvent13Handler = std::function<void(const std::string& payload)>;
using ServerEvent14Handler =
    std::function<void(const std::string& command, const ServerPayload& room,
                       const rt::Ref<wire::TypedObject>& parameters, int64_t packet_id)>;
using ServerEvent15Handler =
    std::function<void(bool success, int32_t room_id, const std::string& user_name)>;
using ServerEvent16Handler =
    std::function<void(int32_t room_id, int32_t user_count, int32_t spectator_count)>;
using ServerEvent17Handler =
    std::function<void(int32_t room_id, const std::string& user_name, bool is_own_user)>;
using ServerEvent18Handler =
    std::function<void(int32_t room_id, const std::string& user_name, bool is_own_user)>;

template <typename... Args>
class ServerEvent {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = uint64_t;

  // An empty handler is not added; its id removes nothing. The key is what a script subscribed
  // (its delegate), kept so that an equal delegate unsubscribes it.
  Id Add(Handler handler, rt::Ref<rt::Object> key = nullptr) {
    if (!handler) return 0;
    entries_.push_back({++last_id_, std::move(handler), std::move(key)});
    return last_id_;
  }
  // Unknown ids are ignored.
  void Remove(Id id) {
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
  }
  // Removes the handler added last under a key equal to this one; none such is ignored.
  void RemoveLast(const rt::Object& key) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->key && it->key->Equals(&key)) {
        entries_.erase(std::next(it).base());
        return;
      }
    }
  }
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  void VisitKeys(const std::function<void(rt::Object*)>& visit) const {
    for (const Entry& entry : entries_) {
      if (entry.key) visit(entry.key.get());
    }
  }

  // Runs over a copy, so a handler may add or remove handlers of this event.
  template <typename... Values>
  void Raise(Values&&... values) const {
    auto entries = entries_;
    for (auto& entry : entries) entry.handler(values...);
  }

 private:
  struct Entry {
    Id id;
    Handler handler;
    rt::Ref<rt::Object> key;
  };
  std::vector<Entry> entries_;
  Id last_id_ = 0;
};

}  // namespace conn
