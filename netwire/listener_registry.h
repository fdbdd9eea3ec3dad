// Listeners per event type and their dispatch. Listeners of one type run in the order they were
// added; a listener's fault stops the rest and reaches the caller wrapped in a GeneralFault that
// names the event and carries the fault as its nested exception.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netwire/client_event.h"

namespace wire {

using EventListener = std::function<void(ClientEventBase&)>;

// No lock: listeners are added on one thread before events flow, and each registry dispatches on
// the thread that raises its events.
class ListenerRegistry {
 public:
  // The owner becomes each dispatched event's target; it is not owned.
  explicit ListenerRegistry(rt::Object* owner) : owner_(owner) {}

  // Adding the same listener twice makes it run twice.
  void AddListener(std::string_view type, EventListener listener);
  // A null event is an ArgumentFault; an event without listeners is dropped.
  void Dispatch(const rt::Ref<ClientEventBase>& event);
  void RemoveAll() { listeners_.clear(); }

 private:
  rt::Object* owner_;
  std::unordered_map<std::string, std::vector<EventListener>> listeners_;
};

}  // namespace wire
