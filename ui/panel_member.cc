// Owning-panel lookup, sends, the levelled log, tree walks and the keyed lookup cache.
#include "ui/panel_member.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "runtime/string.h"
#include "ui/generic_panel_base.h"

namespace ui {

// Links a component to the panel that owns it and finds other components for it. Panel finds the
// owner and remembers it weakly; sends and log lines go through it and are dropped when there is
// none. The lookups search the object itself, its parents, its children or the whole scene for the
// first component a LookupType matches. The cached variants share one table per member: each tries
// the live entry under its key first, then searches and stores the result. A key therefore has to
// stand for one target across all these methods.
LookupType LookupType::Managed(rt::Type* type) {
  if (!type) rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.");
  return LookupType([type](const rt::Object* o) { return type->IsInstanceOfType(o); }, type);
}

rt::Ref<rt::Object> LookupType::Cast(rt::Ref<rt::Object> o) const {
  // None passes as a valid value of any type, so a failed lookup does not throw here.
  if (!o || Matches(o.get())) return o;
  if (managed_) rt::ThrowInvalidCast(o->GetType(), managed_);
  rt::Throw(rt::ExceptionKind::kInvalidCast, "Specified cast is not valid.");
}

bool IsLive(const rt::Object* o) {
  if (!o) return false;
  auto* engine_object = dynamic_cast<const engine::Object*>(o);
  // An engine object can be destroyed while references to it remain, so a non-null pointer is not
  // enough; any other object counts as live while it is referenced.
  return !engine_object || !engine_object->IsDestroyed();
}

CacheEntry::CacheEntry(rt::Ref<rt::Object> value) {
  // Engine objects are held weakly so that the cache does not keep them alive. Other values are
  // held strongly, since the cache may be their only holder.
  if (dynamic_cast<engine::Object*>(value.get())) {
    weak_ = value;
  } else {
    strong_ = std::move(value);
  }
}

rt::Ref<rt::Object> CacheEntry::Get() const { return strong_ ? strong_ : weak_.Lock(); }

rt::Ref<rt::Array> ObjectArray(std::initializer_list<rt::Ref<rt::Object>> elements) {
  auto array = rt::Array::New(rt::Core().Object, static_cast<int64_t>(elements.size()));
  int64_t i = 0;
  for (auto& e : elements) array->SetValue(i++, e);
  return array;
}

rt::Ref<GenericPanelBase> PanelMember::Panel() {
  rt::Ref<GenericPanelBase> cached = cached_panel_.Lock();
  if (IsLive(cached.get())) return cached;
  // At this point cached is none or destroyed, so it cannot be returned as the reference and the
  // search really runs.
  cached =
      CastTo<GenericPanelBase>(FindOwningPanel(LookupType::Of<GenericPanelBase>(), cached, true));
  cached_panel_ = cached;
  return cached;
}

void PanelMember::SendToPanel(const std::string& name, rt::Ref<rt::Array> args) {
  auto panel = Panel();
  if (IsLive(panel.get())) panel->Broadcast(name, rt::Ref<rt::Object>(this), args);
}

void PanelMember::SendToPanelDelayed(const std::string& name, rt::Ref<rt::Array> args,
                                     float delay) {
  auto panel = Panel();
  // The panel is checked when the send is scheduled, not when the delay ends.
  if (IsLive(panel.get())) {
    panel->BroadcastDelayed(name, rt::Ref<rt::Object>(this), std::move(args), delay);
  }
}

std::string PanelMember::TypeName() const { return GetType()->Name(); }

void PanelMember::Log(std::string_view text, int level) {
  auto panel = Panel();
  // A line is written when the panel's level is at least the line's: level 2 is dropped at panel
  // level 1 and written at 2.
  if (!panel || panel->LogLevel() < level) return;
  engine::Debug::Log(TypeName() + kLogSeparator + std::string(text));
}

void PanelMember::Walk(const Visitor& visitor) { WalkHierarchy(GetTransform().get(), visitor); }

void PanelMember::WalkHierarchy(engine::Transform* t, const Visitor& visitor) {
  if (!IsLive(t)) return;
  // Holds the transform for the whole visit, even if the visitor drops other references to it.
  rt::Ref<engine::Transform> keep(t);
  // Returning false skips this transform's children; the walk goes on with its siblings.
  if (!visitor(*t)) return;
  for (int i = 0; i < t->ChildCount(); ++i) WalkHierarchy(t->GetChild(i).get(), visitor);
}

namespace {

rt::Ref<rt::Object> FirstOn(const engine::GameObject& go, const LookupType& type) {
  for (auto& c : go.Components()) {
    if (IsLive(c.get()) && type.Matches(c.get())) return c;
  }
  return nullptr;
}

rt::Ref<rt::Object> FirstInChildren(const engine::GameObject& go, const LookupType& type) {
  // An inactive object ends the search for its whole subtree. Otherwise the order is depth first,
  // with the object itself before its children.
  if (!go.ActiveInHierarchy()) return nullptr;
  if (auto found = FirstOn(go, type)) return found;
  engine::Transform* t = go.TransformPtr();
  for (int i = 0; i < t->ChildCount(); ++i) {
    if (auto found = FirstInChildren(*t->GetChild(i)->Owner(), type)) return found;
  }
  return nullptr;
}

rt::Ref<rt::Object> FirstInScene(const LookupType& type) {
  for (auto& c : engine::Object::ActiveComponents()) {
    if (type.Matches(c.get())) return c;
  }
  return nullptr;
}

}  // namespace

rt::Ref<rt::Object> PanelMember::LookUpFromHere(const LookupType& type) {
  // The climb starts at the member's own object and, unlike the search in children, also looks on
  // inactive objects.
  for (auto t = GetTransform(); t; t = t->Parent()) {
    if (auto found = FirstOn(*t->Owner(), type)) return found;
  }
  return nullptr;
}

rt::Ref<rt::Object> PanelMember::LookUpOnObject(const LookupType& type) {
  return Owner() ? FirstOn(*Owner(), type) : nullptr;
}

rt::Ref<rt::Object> PanelMember::LookUpInChildren(const LookupType& type) {
  return Owner() ? FirstInChildren(*Owner(), type) : nullptr;
}

rt::Ref<rt::Object> PanelMember::ResolveLink(const LookupType& type,
                                             const rt::Ref<rt::Object>& reference,
                                             bool search_all) {
  if (IsLive(reference.get())) return reference;
  return search_all ? FirstInScene(type) : LookUpFromHere(type);
}

rt::Ref<rt::Object> PanelMember::FindOwningPanel(const LookupType& type,
                                                 const rt::Ref<rt::Object>& reference,
                                                 bool search_all) {
  if (search_all && Owner() && Owner()->ActiveInHierarchy()) {
    // A candidate qualifies when this member lies in its subtree on an active object; the
    // engine's list only holds components of active objects.
    engine::Transform* mine = Owner()->TransformPtr();
    for (auto& c : engine::Object::ActiveComponents()) {
      if (!type.Matches(c.get())) continue;
      // The first match in the engine's list wins, which need not be the nearest enclosing one.
      if (mine->IsChildOf(*c->Owner()->TransformPtr())) return c;
    }
  }
  // Reached when no candidate encloses this member or its object is inactive: a live reference is
  // used, else the scene or the parents are searched.
  return ResolveLink(type, reference, search_all);
}

std::unordered_map<std::string, CacheEntry>& PanelMember::Cache() {
  if (!cache_) cache_ = std::make_unique<std::unordered_map<std::string, CacheEntry>>();
  return *cache_;
}

// A destroyed (or none) entry counts as missing, so the lookup runs again and the new result
// replaces it.
rt::Ref<rt::Object> PanelMember::LiveEntry(const std::string& key) {
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it == cache.end()) return nullptr;
  rt::Ref<rt::Object> value = it->second.Get();
  return IsLive(value.get()) ? value : nullptr;
}

rt::Ref<rt::Object> PanelMember::CachedLookup(const LookupType& type, const std::string& key,
                                              bool search_all) {
  // The key alone selects the entry, so a hit of another type makes the cast throw instead of
  // starting a new search.
  if (auto hit = LiveEntry(key)) return type.Cast(hit);
  auto found = search_all ? FirstInScene(type) : LookUpFromHere(type);
  // A failed search is stored as none, which LiveEntry treats as missing, so the next call
  // searches again.
  Cache()[key] = CacheEntry(found);
  return found;
}

rt::Ref<rt::Object> PanelMember::CacheOrStore(const LookupType& type, const std::string& key,
                                              rt::Ref<rt::Object> value) {
  if (auto hit = LiveEntry(key)) return type.Cast(hit);
  // The check comes before the store, so a value of the wrong type throws and does not enter the
  // cache.
  type.Cast(value);
  Cache()[key] = CacheEntry(value);
  return value;
}

rt::Ref<rt::Object> PanelMember::CachedChild(const LookupType& type, const std::string& key) {
  if (auto hit = LiveEntry(key)) return type.Cast(hit);
  // The key doubles as the dotted child path.
  auto found = FindChildComponent(type, key);
  Cache()[key] = CacheEntry(found);
  return found;
}

rt::Ref<rt::Object> PanelMember::CachedComponentA(const LookupType& type, const std::string& key) {
  if (auto hit = LiveEntry(key)) return type.Cast(hit);
  auto found = LookUpOnObject(type);
  Cache()[key] = CacheEntry(found);
  return found;
}

rt::Ref<rt::Object> PanelMember::CachedComponentB(const LookupType& type, const std::string& key) {
  if (auto hit = LiveEntry(key)) return type.Cast(hit);
  auto found = LookUpInChildren(type);
  Cache()[key] = CacheEntry(found);
  return found;
}

rt::Ref<rt::Object> PanelMember::CachedOrFoundA(const LookupType& type, rt::Ref<rt::Object> current,
                                                const std::string& key) {
  // An empty key bypasses the cache for both reading and storing. With a key, a live entry wins
  // even over a live current value.
  if (!key.empty()) {
    if (auto hit = LiveEntry(key)) return type.Cast(hit);
  }
  if (!IsLive(current.get())) current = LookUpOnObject(type);
  type.Cast(current);
  if (!key.empty()) Cache()[key] = CacheEntry(current);
  return current;
}

rt::Ref<rt::Object> PanelMember::CachedOrFoundB(const LookupType& type, rt::Ref<rt::Object> current,
                                                const std::string& key) {
  if (!key.empty()) {
    if (auto hit = LiveEntry(key)) return type.Cast(hit);
  }
  // Differs from CachedOrFoundA only in this search, which covers the active children as well as
  // the object itself.
  if (!IsLive(current.get())) current = LookUpInChildren(type);
  type.Cast(current);
  if (!key.empty()) Cache()[key] = CacheEntry(current);
  return current;
}

rt::Ref<rt::Object> PanelMember::FindChildComponent(const LookupType& type, std::string_view path) {
  engine::Transform* t = GetTransform().get();
  if (!IsLive(t)) return nullptr;
  size_t start = 0;
  while (true) {
    // One path segment per round: "Header.Title" first gives "Header" with the dot at 6, then
    // "Title" from position 7, where no dot is left and the loop ends. A dot always separates, so
    // a child whose own name contains one cannot be reached.
    size_t dot = path.find('.', start);
    std::string_view segment =
        path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    engine::Transform* next = nullptr;
    // Looks at direct children only and takes the first with the name; a missing segment ends the
    // whole lookup with none.
    for (int i = 0; i < t->ChildCount() && !next; ++i) {
      engine::Transform* child = t->GetChild(i).get();
      if (child->Owner()->Name() == segment) next = child;
    }
    if (!next) return nullptr;
    t = next;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return FirstOn(*t->Owner(), type);
}

void PanelMember::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  engine::MonoBehaviour::VisitReferences(visit);
  if (cache_) {
    for (auto& [key, entry] : *cache_) {
      // Engine objects are left out because the cache holds them weakly; reporting them would
      // present them as owned references.
      if (auto value = entry.Get(); value && !dynamic_cast<engine::Object*>(value.get())) {
        visit(value.get());
      }
    }
  }
}

// Accepts any message and does nothing with it.
void MessageReceiver::OnMessage(const std::string&, const rt::Ref<rt::Object>&,
                                const rt::Ref<rt::Array>&) {}

}  // namespace ui
