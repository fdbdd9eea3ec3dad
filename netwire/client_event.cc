// Event records and the listener registry.
#include "netwire/client_event.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "netwire/faults.h"
#include "netwire/listener_registry.h"

namespace wire {

namespace {

std::string Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the release through std::free. If it
  // fails, the raw name is returned.
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

// A null argument set is replaced by a new empty one, so arguments_ is not null after
// construction.
ClientEventBase::ClientEventBase(std::string type, std::shared_ptr<Arguments> arguments)
    : type_(std::move(type)),
      arguments_(arguments ? std::move(arguments) : std::make_shared<Arguments>()) {}

std::string ClientEventBase::Text() const {
  return fmt::format("{} [target: {}]", type_,
                     target_ ? target_->ToString()->ToUtf8() : std::string("none"));
}

rt::Ref<rt::String> ClientEventBase::ToString() const { return rt::String::FromUtf8(Text()); }

void ListenerRegistry::AddListener(std::string_view type, EventListener listener) {
  // Listeners are kept in the order they were added, without a check for duplicates: one added
  // twice runs twice.
  listeners_[std::string(type)].push_back(std::move(listener));
}

void ListenerRegistry::Dispatch(const rt::Ref<ClientEventBase>& event) {
  if (!event) throw ArgumentFault("cannot dispatch a null event");
  auto it = listeners_.find(event->Type());
  // Without listeners the event is left untouched, its target included.
  if (it == listeners_.end() || it->second.empty()) return;
  event->SetTarget(owner_);
  // A snapshot, as a combined delegate is: listeners added while dispatching run next time.
  std::vector<EventListener> listeners = it->second;
  for (const EventListener& listener : listeners) {
    try {
      listener(*event);
    } catch (const std::exception& fault) {
      // The first failing listener ends the dispatch, and those after it do not run. The original
      // exception stays nested in the GeneralFault.
      std::throw_with_nested(GeneralFault("a listener of event '{}' failed: {}; fault kind: {}",
                                          event->Type(), fault.what(),
                                          Demangle(typeid(fault).name())));
    } catch (...) {
      // Catches thrown values not derived from std::exception, so callers see a GeneralFault in
      // this case too.
      std::throw_with_nested(GeneralFault(
          "a listener of event '{}' failed: a fault that is not an exception", event->Type()));
    }
  }
}

}  // namespace wire
