// Panel members: every component that takes part in a panel's message traffic. A member finds
// its owning panel by itself (cached), sends named messages to it, logs through the panel's
// level, walks object trees, and keeps a keyed cache of the objects the game module looks up
// through it. Message receivers are the members the panel delivers its messages to.
//
//   member->SendToPanel("Hud.Click", args);          // the panel delivers to every receiver
//   member->SendToPanelDelayed("Hud.Later", args, 0.5f);
//   auto label = member->CachedChild<engine::Text>("Header.Title");
//   member->Log("shown", 3);                         // when the panel's LogLevel is 3 or more
//
// The lookups take the type they look for as a LookupType: a C++ class (the templates below) or
// a managed type (the module's generic calls). A lookup that starts at the member's own transform
// searches the member's object and its parents; variant A of the cached component lookups takes
// the member's own object, variant B its object and children. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/component.h"
#include "engine/transform.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace ui {

class GenericPanelBase;

// The type a lookup looks for: a C++ class or a managed type.
class LookupType {
 public:
  template <typename T>
  static LookupType Of() {
    return LookupType([](const rt::Object* o) { return dynamic_cast<const T*>(o) != nullptr; },
                      nullptr);
  }
  static LookupType Managed(rt::Type* type);

  bool Matches(const rt::Object* o) const { return o && test_(o); }
  // The object as this type: none stays none, another type fails with InvalidCastException.
  rt::Ref<rt::Object> Cast(rt::Ref<rt::Object> o) const;

 private:
  LookupType(std::function<bool(const rt::Object*)> test, rt::Type* managed)
      : test_(std::move(test)), managed_(managed) {}
  std::function<bool(const rt::Object*)> test_;
  rt::Type* managed_;
};

// The object as T: none stays none, another type fails with InvalidCastException.
template <typename T>
rt::Ref<T> CastTo(const rt::Ref<rt::Object>& o) {
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<T*>(o.get())) return rt::Ref<T>(t);
  rt::Throw(rt::ExceptionKind::kInvalidCast, "Specified cast is not valid.");
}

// True when o is a live engine object, or any other object that is not none.
bool IsLive(const rt::Object* o);

// One value of the lookup cache. Engine objects are held weakly (the engine's tree owns them,
// and a member caching its own panel or an ancestor would otherwise close a cycle); other values
// strongly.
class CacheEntry {
 public:
  CacheEntry() = default;
  explicit CacheEntry(rt::Ref<rt::Object> value);
  rt::Ref<rt::Object> Get() const;

 private:
  rt::Ref<rt::Object> strong_;
  rt::WeakRef<rt::Object> weak_;
};

class PanelMember : public engine::MonoBehaviour {
 public:
  using Visitor = std::function<bool(engine::Transform&)>;

  static constexpr const char* kLogSeparator = ": ";

  // The owning panel (cached while it lives): the first panel the engine lists whose active
  // subtree holds this member, else any panel of the scene; none without one.
  rt::Ref<GenericPanelBase> Panel();
  void SendToPanel(const std::string& name, rt::Ref<rt::Array> args);
  void SendToPanelDelayed(const std::string& name, rt::Ref<rt::Array> args, float delay);
  void Log(std::string_view text, int level);
  void Walk(const Visitor& visitor);
  // Visits t (when it lives) and, unless the visitor returns false, its subtree; the child count
  // is read afresh at each step.
  static void WalkHierarchy(engine::Transform* t, const Visitor& visitor);

  // The generic lookups (the module's PanelMember.ResolveLink<T> and the others).
  rt::Ref<rt::Object> ResolveLink(const LookupType& type, const rt::Ref<rt::Object>& reference,
                                  bool search_all);
  rt::Ref<rt::Object> FindOwningPanel(const LookupType& type, const rt::Ref<rt::Object>& reference,
                                      bool search_all);
  rt::Ref<rt::Object> CachedLookup(const LookupType& type, const std::string& key, bool search_all);
  rt::Ref<rt::Object> CacheOrStore(const LookupType& type, const std::string& key,
                                   rt::Ref<rt::Object> value);
  rt::Ref<rt::Object> CachedChild(const LookupType& type, const std::string& key);
  rt::Ref<rt::Object> CachedComponentA(const LookupType& type, const std::string& key);
  rt::Ref<rt::Object> CachedComponentB(const LookupType& type, const std::string& key);
  rt::Ref<rt::Object> CachedOrFoundA(const LookupType& type, rt::Ref<rt::Object> current,
                                     const std::string& key);
  rt::Ref<rt::Object> CachedOrFoundB(const LookupType& type, rt::Ref<rt::Object> current,
                                     const std::string& key);
  rt::Ref<rt::Object> FindChildComponent(const LookupType& type, std::string_view path);

  template <typename T>
  rt::Ref<T> CachedLookup(const std::string& key, bool search_all) {
    return CastTo<T>(CachedLookup(LookupType::Of<T>(), key, search_all));
  }
  template <typename T>
  rt::Ref<T> CacheOrStore(const std::string& key, rt::Ref<T> value) {
    return CastTo<T>(CacheOrStore(LookupType::Of<T>(), key, std::move(value)));
  }
  template <typename T>
  rt::Ref<T> CachedChild(const std::string& key) {
    return CastTo<T>(CachedChild(LookupType::Of<T>(), key));
  }
  template <typename T>
  rt::Ref<T> CachedComponentA(const std::string& key) {
    return CastTo<T>(CachedComponentA(LookupType::Of<T>(), key));
  }
  template <typename T>
  rt::Ref<T> CachedComponentB(const std::string& key) {
    return CastTo<T>(CachedComponentB(LookupType::Of<T>(), key));
  }
  template <typename T>
  rt::Ref<T> CachedOrFoundA(rt::Ref<T> current, const std::string& key) {
    return CastTo<T>(CachedOrFoundA(LookupType::Of<T>(), std::move(current), key));
  }
  template <typename T>
  rt::Ref<T> CachedOrFoundB(rt::Ref<T> current, const std::string& key) {
    return CastTo<T>(CachedOrFoundB(LookupType::Of<T>(), std::move(current), key));
  }
  template <typename T>
  rt::Ref<T> FindChildComponent(std::string_view path) {
    return CastTo<T>(FindChildComponent(LookupType::Of<T>(), path));
  }
  template <typename T>
  rt::Ref<T> As() {
    return CastTo<T>(rt::Ref<rt::Object>(this));
  }
  template <typename T>
  static bool IsOfType(const rt::Object* o) {
    return dynamic_cast<const T*>(o) != nullptr;
  }

  // The lookup cache, created on first use.
  std::unordered_map<std::string, CacheEntry>& Cache();

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 protected:
  // The name log lines start with: the managed type's name.
  std::string TypeName() const;

 private:
  // One engine component lookup from the member's own transform: the object and its parents.
  rt::Ref<rt::Object> LookUpFromHere(const LookupType& type);
  rt::Ref<rt::Object> LookUpOnObject(const LookupType& type);
  rt::Ref<rt::Object> LookUpInChildren(const LookupType& type);
  // The cached value under key when it is a live object; none otherwise.
  rt::Ref<rt::Object> LiveEntry(const std::string& key);

  rt::WeakRef<GenericPanelBase> cached_panel_;
  std::unique_ptr<std::unordered_map<std::string, CacheEntry>> cache_;
};

// A member the panel delivers messages to.
class MessageReceiver : public PanelMember {
 public:
  virtual void OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                         const rt::Ref<rt::Array>& args);
};

// A member with no behaviour of its own.
class PanelComponent : public PanelMember {};

// A new object array of the given elements.
rt::Ref<rt::Array> ObjectArray(std::initializer_list<rt::Ref<rt::Object>> elements = {});

namespace generic {

// The generic forms add only the owning panel typed as the game's panel class.
template <typename T>
class PanelMember : public ui::PanelMember {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};

template <typename T>
class MessageReceiver : public ui::MessageReceiver {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};

template <typename T>
class PanelComponent : public ui::PanelComponent {
 public:
  rt::Ref<T> TypedPanel() { return CastTo<T>(Panel()); }
};

}  // namespace generic

}  // namespace ui
