// Binding pieces the services share.
//
// BindEvent: a fw::Event member as a managed event of the class that holds it: add_ subscribes
// the module's delegate (keyed by it, so that an equal delegate's -= removes it), remove_ takes
// out the last such subscription. `fire` calls the delegate with the event's arguments in their
// managed form; by default they marshal as the binding layer marshals them.
//
//   fw::BindEvent(binder, "Loaded", &PreferenceStore::Loaded, "PreferenceStoreHandler",
//                 [](const rt::Ref<rt::Delegate>& d, const PreferenceStore& s) { ... });
//
// BindSingleton: the static Instance, IsCreated and IsDestroying of a SingletonBehaviour<T>.
//
//   fw::BindSingleton(binder);
#pragma once

#include <string>
#include <utility>

#include "engine/bindings.h"
#include "framework/event.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"

namespace fw {

template <typename C, typename... Args, typename Fire>
void BindEvent(rt::ClassBinder<C>& binder, std::string name, Event<Args...> C::*event,
               rt::TypeRef handler_type, Fire fire) {
  binder.Event(
      std::move(name),
      [event, fire](C& c, rt::Ref<rt::Delegate> handler) {
        if (!handler) return;
        (c.*event).Add([handler, fire](Args... args) { fire(handler, args...); }, handler);
      },
      [event](C& c, rt::Ref<rt::Delegate> handler) {
        if (handler) (c.*event).RemoveLast(*handler);
      },
      std::move(handler_type));
}

template <typename C, typename... Args>
void BindEvent(rt::ClassBinder<C>& binder, std::string name, Event<Args...> C::*event,
               rt::TypeRef handler_type) {
  BindEvent(binder, std::move(name), event, std::move(handler_type),
            [](const rt::Ref<rt::Delegate>& handler, Args... args) {
              rt::InvokeDelegate<void>(handler, args...);
            });
}

template <typename T>
void BindSingleton(rt::ClassBinder<T>& binder) {
  binder.StaticProperty("Instance", [] { return T::Instance(); })
      .StaticProperty("IsCreated", [] { return T::IsCreated(); })
      .StaticProperty("IsDestroying", [] { return T::IsDestroying(); });
}

}  // namespace fw
