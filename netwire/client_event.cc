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

constexpr std::string_view kTargetBefore = " [target: ";
constexpr std::string_view kNoTarget = "none";
constexpr std::string_view kTargetAfter = "]";
constexpr std::string_view kListenerFaultBefore = "a listener of event '";
constexpr std::string_view kListenerFaultMiddle = "' failed: ";
constexpr std::string_view kListenerFaultTrace = "; fault kind: ";
constexpr std::string_view kUnknownFault = "a fault that is not an exception";
constexpr std::string_view kNullEvent = "cannot dispatch a null event";

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

ClientEventBase::ClientEventBase(std::string type, std::shared_ptr<Arguments> arguments)
    : type_(std::move(type)),
      arguments_(arguments ? std::move(arguments) : std::make_shared<Arguments>()) {}

std::string ClientEventBase::Text() const {
  std::string out = type_;
  out.append(kTargetBefore);
  out.append(target_ ? target_->ToString()->ToUtf8() : std::string(kNoTarget));
  out.append(kTargetAfter);
  return out;
}

rt::Ref<rt::String> ClientEventBase::ToString() const { return rt::String::FromUtf8(Text()); }

void ListenerRegistry::AddListener(std::string_view type, EventListener listener) {
  listeners_[std::string(type)].push_back(std::move(listener));
}

void ListenerRegistry::Dispatch(const rt::Ref<ClientEventBase>& event) {
  if (!event) throw ArgumentFault(std::string(kNullEvent));
  auto it = listeners_.find(event->Type());
  if (it == listeners_.end() || it->second.empty()) return;
  event->SetTarget(owner_);
  // A snapshot, as a combined delegate is: listeners added while dispatching run next time.
  std::vector<EventListener> listeners = it->second;
  for (const EventListener& listener : listeners) {
    try {
      listener(*event);
    } catch (const std::exception& fault) {
      std::string message(kListenerFaultBefore);
      message.append(event->Type());
      message.append(kListenerFaultMiddle);
      message.append(fault.what());
      message.append(kListenerFaultTrace);
      message.append(Demangle(typeid(fault).name()));
      std::throw_with_nested(GeneralFault(message));
    } catch (...) {
      std::string message(kListenerFaultBefore);
      message.append(event->Type());
      message.append(kListenerFaultMiddle);
      message.append(kUnknownFault);
      std::throw_with_nested(GeneralFault(message));
    }
  }
}

}  // namespace wire
