// Registration of the UI components under their managed names.
#include "ui/bindings.h"

#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "runtime/binding.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/script_bindings.h"
#include "ui/generic_panel_base.h"
#include "ui/panel_member.h"

namespace ui {
namespace {

using rt::ClassBinder;
using rt::Ref;
using rt::Type;

constexpr const char* kAssembly = "GameUI";
constexpr const char* kGamePanelName =
    "GenericPanelBase`3[[UnityEngine.Canvas],[UnityEngine.CanvasGroup],[ScriptBehaviourBridge]]";
constexpr const char* kVisitorType = "System.Func`2[[UnityEngine.Transform],[System.Boolean]]";

Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The lookup cache takes no none key.
std::string Key(const Ref<rt::String>& key) {
  if (!key)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: key");
  return key->ToUtf8();
}

PanelMember::Visitor ToVisitor(Ref<rt::Delegate> d) {
  if (!d)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: visitor");
  return
      [d](engine::Transform& t) { return rt::InvokeDelegate<bool>(d, Ref<engine::Transform>(&t)); };
}

void BindPanelBase(rt::TypeRegistry& r) {
  const rt::MemberOptions visitor{.parameters = {kVisitorType}, .result = {}};
  const rt::MemberOptions walk{.parameters = {"UnityEngine.Transform", kVisitorType}, .result = {}};
  auto binder =
      ClassBinder<PanelMember>(r, Class("PanelMember", "UnityEngine.MonoBehaviour"))
          .Constructor<>()
          .Property("Panel", &PanelMember::Panel)
          .Method("SendToPanel", &PanelMember::SendToPanel)
          .Method("SendToPanelDelayed", &PanelMember::SendToPanelDelayed)
          .Method("Log",
                  [](PanelMember& m, std::string text, int32_t level) { m.Log(text, level); })
          .Method(
              "Walk", [](PanelMember& m, Ref<rt::Delegate> d) { m.Walk(ToVisitor(d)); }, visitor)
          .StaticMethod(
              "WalkHierarchy",
              [](Ref<engine::Transform> t, Ref<rt::Delegate> d) {
                PanelMember::WalkHierarchy(t.get(), ToVisitor(d));
              },
              walk);

  // The generic lookups: T is the type argument, as a lookup type and as the result.
  binder
      .GenericMethod("ResolveLink", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "ResolveLink",
                           [t](PanelMember& m, Ref<rt::Object> reference, bool search_all) {
                             return m.ResolveLink(LookupType::Managed(t), reference, search_all);
                           },
                           {.parameters = {t, "System.Boolean"}, .result = t});
                     })
      .GenericMethod("FindOwningPanel", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "FindOwningPanel",
                           [t](PanelMember& m, Ref<rt::Object> reference, bool search_all) {
                             return m.FindOwningPanel(LookupType::Managed(t), reference,
                                                      search_all);
                           },
                           {.parameters = {t, "System.Boolean"}, .result = t});
                     })
      .GenericMethod("CachedLookup", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedLookup",
                           [t](PanelMember& m, Ref<rt::String> key, bool search_all) {
                             return m.CachedLookup(LookupType::Managed(t), Key(key), search_all);
                           },
                           {.parameters = {"System.String", "System.Boolean"}, .result = t});
                     })
      .GenericMethod("CacheOrStore", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CacheOrStore",
                           [t](PanelMember& m, Ref<rt::String> key, Ref<rt::Object> value) {
                             return m.CacheOrStore(LookupType::Managed(t), Key(key), value);
                           },
                           {.parameters = {"System.String", t}, .result = t});
                     })
      .GenericMethod("CachedChild", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedChild",
                           [t](PanelMember& m, Ref<rt::String> key) {
                             return m.CachedChild(LookupType::Managed(t), Key(key));
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .GenericMethod("CachedComponentA", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedComponentA",
                           [t](PanelMember& m, Ref<rt::String> key) {
                             return m.CachedComponentA(LookupType::Managed(t), Key(key));
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .GenericMethod("CachedComponentB", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedComponentB",
                           [t](PanelMember& m, Ref<rt::String> key) {
                             return m.CachedComponentB(LookupType::Managed(t), Key(key));
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .GenericMethod("CachedOrFoundA", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedOrFoundA",
                           [t](PanelMember& m, Ref<rt::Object> current, Ref<rt::String> key) {
                             return m.CachedOrFoundA(LookupType::Managed(t), current, Key(key));
                           },
                           {.parameters = {t, "System.String"}, .result = t});
                     })
      .GenericMethod("CachedOrFoundB", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "CachedOrFoundB",
                           [t](PanelMember& m, Ref<rt::Object> current, Ref<rt::String> key) {
                             return m.CachedOrFoundB(LookupType::Managed(t), current, Key(key));
                           },
                           {.parameters = {t, "System.String"}, .result = t});
                     })
      .GenericMethod("FindChildComponent", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "FindChildComponent",
                           [t](PanelMember& m, std::string path) {
                             return m.FindChildComponent(LookupType::Managed(t), path);
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .GenericMethod(
          "As", 1, false,
          [](std::span<Type* const> a) {
            Type* t = a[0];
            return rt::BindInstanceMethod<PanelMember>(
                "As",
                [t](PanelMember& m) { return LookupType::Managed(t).Cast(Ref<rt::Object>(&m)); },
                {.parameters = {}, .result = t});
          })
      .GenericMethod("IsOfType", 1, true, [](std::span<Type* const> a) {
        Type* t = a[0];
        return rt::BindStaticMethod(
            "IsOfType", [t](Ref<rt::Object> o) { return LookupType::Managed(t).Matches(o.get()); },
            {.parameters = {"System.Object"}, .result = {}});
      });

  ClassBinder<MessageReceiver>(r, Class("MessageReceiver", "PanelMember"))
      .Constructor<>()
      .Method("OnMessage", [](MessageReceiver& m, std::string name, Ref<rt::Object> sender,
                              Ref<rt::Array> args) { m.OnMessage(name, sender, args); });
  ClassBinder<PanelComponent>(r, Class("PanelComponent", "PanelMember")).Constructor<>();

  ClassBinder<GenericPanelBase>(r, Class("GenericPanelBase", "PanelMember"))
      .Constructor<>()
      .Field("LogLevel", &GenericPanelBase::log_level)
      .Property("Link1", &GenericPanelBase::Link1)
      .Property("Link2", &GenericPanelBase::Link2)
      .Property("Link3", &GenericPanelBase::Link3)
      .Method("SubscribeSceneLoaded", &GenericPanelBase::SubscribeSceneLoaded)
      .Method("BroadcastActiveScene",
              [](GenericPanelBase& p, Ref<engine::Scene> scene, engine::LoadSceneMode mode) {
                if (scene) p.BroadcastActiveScene(*scene, mode);
              })
      .StaticProperty("ActiveSceneName", &GenericPanelBase::ActiveSceneName)
      .StaticProperty("ActiveSceneIndex", &GenericPanelBase::ActiveSceneIndex)
      .Method("Broadcast", [](GenericPanelBase& p, std::string name, Ref<rt::Object> sender,
                              Ref<rt::Array> args) { p.Broadcast(name, sender, args); })
      .Method("Broadcast", [](GenericPanelBase& p, std::string name,
                              Ref<rt::Object> sender) { p.Broadcast(name, sender); })
      .Method("BroadcastDelayed", &GenericPanelBase::BroadcastDelayed)
      .Method("DelayedBroadcastRoutine",
              [](GenericPanelBase& p, std::string name, Ref<rt::Object> sender, Ref<rt::Array> args,
                 float delay) -> Ref<rt::Object> {
                return p.DelayedBroadcastRoutine(std::move(name), std::move(sender),
                                                 std::move(args), delay);
              },
              {.parameters = {}, .result = "System.Collections.IEnumerator"});
}

// The generic forms: each construction reads the base's panel (or links) and casts to its
// arguments.
void BindGenericForms(rt::TypeRegistry& r) {
  auto typed_panel = [](Type& t) {
    Type* panel = t.GenericArguments()[0];
    ClassBinder<PanelMember>(&t).Property(
        "TypedPanel",
        [panel](PanelMember& m) { return LookupType::Managed(panel).Cast(m.Panel()); },
        {.parameters = {}, .result = panel});
  };
  r.DefineGeneric(Class("PanelMember`1", "PanelMember"), {"T"}, typed_panel);
  r.DefineGeneric(Class("MessageReceiver`1", "MessageReceiver"), {"T"}, typed_panel);
  r.DefineGeneric(Class("PanelComponent`1", "PanelComponent"), {"T"}, typed_panel);
  r.DefineGeneric(Class("GenericPanelBase`3", "GenericPanelBase"), {"T1", "T2", "T3"}, [](Type& t) {
    const auto& args = t.GenericArguments();
    Type *t1 = args[0], *t2 = args[1], *t3 = args[2];
    ClassBinder<GenericPanelBase>(&t)
        .Property("Link1",
                  [t1](GenericPanelBase& p) { return LookupType::Managed(t1).Cast(p.Link1()); },
                  {.parameters = {}, .result = t1})
        .Property("Link2",
                  [t2](GenericPanelBase& p) { return LookupType::Managed(t2).Cast(p.Link2()); },
                  {.parameters = {}, .result = t2})
        .Property("Link3",
                  [t3](GenericPanelBase& p) { return LookupType::Managed(t3).Cast(p.Link3()); },
                  {.parameters = {}, .result = t3});
  });
  Type* game_panel = r.Find(kGamePanelName);
  if (!game_panel) throw std::logic_error(std::string("cannot construct ") + kGamePanelName);
  r.MapNative<GamePanel>(game_panel);

  ClassBinder<BasicPanelA>(r, Class("BasicPanelA", game_panel)).Constructor<>();
  ClassBinder<BasicPanelB>(r, Class("BasicPanelB", game_panel)).Constructor<>();
  ClassBinder<BasicPanelC>(r, Class("BasicPanelC", game_panel)).Constructor<>();
}

}  // namespace

void RegisterBindings(rt::TypeRegistry& registry) {
  BindPanelBase(registry);
  BindGenericForms(registry);
}

void AddNativeSurface() { host::AddNativeSurface(&RegisterBindings); }

}  // namespace ui
