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
#include "ui/event_forwarders.h"
#include "ui/generic_panel_base.h"
#include "ui/keyed_registry.h"
#include "ui/list_adapters.h"
#include "ui/localization_hook.h"
#include "ui/panel_member.h"
#include "ui/panel_variants.h"
#include "ui/toggle_group_reporter.h"
#include "ui/typed_forms.h"
#include "ui/web_view_panel.h"

namespace ui {
namespace {

using rt::ClassBinder;
using rt::Ref;
using rt::Type;

// Publishes the native UI components to the managed type registry, so that script code can name,
// construct and call them. RegisterBindings runs one binder function per group; each declares a
// class with its managed base and then attaches constructors, fields, properties and methods.
// Generic methods are bound through factories that receive the type argument, capture it and pass
// it to the native lookup as a LookupType. Handles are unwrapped to references on the way out, and
// null arguments are dealt with at this border where the native side takes a reference or a key.
// The constructed game panel type links the groups: BindGenericForms creates it, and later groups
// derive from it.
constexpr const char* kAssembly = "GameUI";
// The managed notation for a constructed generic: the backtick gives the number of type arguments
// and the brackets list them in order. T1 is therefore Canvas, T2 CanvasGroup and T3
// ScriptBehaviourBridge, which become the types of Link1, Link2 and Link3. The same spelling
// serves as a registry lookup and inside the forwarders' base names, so all uses share this
// constant.
constexpr const char* kGamePanelName =
    "GenericPanelBase`3[[UnityEngine.Canvas],[UnityEngine.CanvasGroup],[ScriptBehaviourBridge]]";
// A delegate that takes a Transform and returns a bool, matching the InvokeDelegate<bool> call in
// ToVisitor.
constexpr const char* kVisitorType = "System.Func`2[[UnityEngine.Transform],[System.Boolean]]";

// Puts each class declared through it into the same assembly. The base may be given as a managed
// name or as a Type pointer, and a class declared without one gets an empty reference.
Type::Decl Class(const char* full_name, rt::TypeRef base = {}) {
  return {.full_name = full_name, .assembly = kAssembly, .base = std::move(base)};
}

// The lookup cache takes no none key.
std::string Key(const Ref<rt::String>& key) {
  // A null key becomes a managed argument exception before the native cache is reached. An empty
  // string is not null and goes through.
  if (!key)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: key");
  return key->ToUtf8();
}

// Wraps a managed delegate as a native visitor. The null check runs during the conversion, not at
// the first visit, so a null delegate throws even when the walk would have nothing to visit.
PanelMember::Visitor ToVisitor(Ref<rt::Delegate> d) {
  if (!d)
    rt::Throw(rt::ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: visitor");
  // The lambda captures the reference by value, since the parameter d is gone once this function
  // returns. Each visited transform is wrapped in a reference for the managed call, and the
  // delegate's bool goes back to the walk unchanged.
  return
      [d](engine::Transform& t) { return rt::InvokeDelegate<bool>(d, Ref<engine::Transform>(&t)); };
}

void BindPanelBase(rt::TypeRegistry& r) {
  // The native lambdas see only a general Delegate, so the exact delegate type has to be declared
  // by name. The same holds for the static walk below, which takes the starting transform first.
  const rt::MemberOptions visitor{.parameters = {kVisitorType}, .result = {}};
  const rt::MemberOptions walk{.parameters = {"UnityEngine.Transform", kVisitorType}, .result = {}};
  // The binder is kept in a variable because the generic methods further down are added to this
  // same class.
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
                       // The method has one type parameter, so the span's first entry is T. The
                       // factory returns a method made for that T: for ResolveLink<Canvas>, t is
                       // Canvas, the managed signature takes a Canvas and a bool, and the result
                       // is declared as Canvas. The remaining factories follow this pattern.
                       Type* t = a[0];
                       return rt::BindInstanceMethod<PanelMember>(
                           "ResolveLink",
                           [t](PanelMember& m, Ref<rt::Object> reference, bool search_all) {
                             // The native method knows no managed generics; T reaches it as a
                             // run-time lookup value, and the reference travels as a plain Object.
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
                             // Key() is evaluated before the call, so a null key throws without
                             // the lookup being entered.
                             return m.CachedLookup(LookupType::Managed(t), Key(key), search_all);
                           },
                           {.parameters = {"System.String", "System.Boolean"}, .result = t});
                     })
      .GenericMethod("CacheOrStore", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       // The value is declared as T in the managed signature although the lambda
                       // takes any Object; the declaration is what ties the stored value's type to
                       // the lookup type.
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
                       // The current reference comes first and the key second, the reverse of
                       // CacheOrStore. The names in the parameters list must stay in the lambda's
                       // order, because they describe the same arguments.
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
                       // The path arrives as a native string through the binder's own conversion.
                       // Key() and its null check serve the cache methods above.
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
            // No argument beyond T is needed: the component itself is wrapped as an Object and
            // cast to the requested type.
            Type* t = a[0];
            return rt::BindInstanceMethod<PanelMember>(
                "As",
                [t](PanelMember& m) { return LookupType::Managed(t).Cast(Ref<rt::Object>(&m)); },
                {.parameters = {}, .result = t});
          })
      .GenericMethod("IsOfType", 1, true, [](std::span<Type* const> a) {
        // The one static entry among these lookups: the flag after the type parameter count is
        // true, and the method is bound with BindStaticMethod, so the object to test is an
        // ordinary argument. The result is a bool rather than T and gets no declared name.
        Type* t = a[0];
        return rt::BindStaticMethod(
            "IsOfType", [t](Ref<rt::Object> o) { return LookupType::Managed(t).Matches(o.get()); },
            {.parameters = {"System.Object"}, .result = {}});
      });

  // Declared before the classes that name it as their base: the generic MessageReceiver`1 derives
  // from it, and ScriptEventForwarder derives from a construction of that.
  ClassBinder<MessageReceiver>(r, Class("MessageReceiver", "PanelMember"))
      .Constructor<>()
      .Method("OnMessage", [](MessageReceiver& m, std::string name, Ref<rt::Object> sender,
                              Ref<rt::Array> args) { m.OnMessage(name, sender, args); });
  ClassBinder<PanelComponent>(r, Class("PanelComponent", "PanelMember")).Constructor<>();

  // The form without type arguments, whose links keep the types the native getters return.
  // GenericPanelBase`3 below derives from it and adds properties of the same names with exact
  // types. Broadcast is bound twice, with and without the argument array, so managed callers
  // choose by the number of arguments.
  ClassBinder<GenericPanelBase>(r, Class("GenericPanelBase", "PanelMember"))
      .Constructor<>()
      .Field("LogLevel", &GenericPanelBase::log_level)
      .Property("Link1", &GenericPanelBase::Link1)
      .Property("Link2", &GenericPanelBase::Link2)
      .Property("Link3", &GenericPanelBase::Link3)
      .Method("SubscribeSceneLoaded", &GenericPanelBase::SubscribeSceneLoaded)
      .Method("BroadcastActiveScene",
              [](GenericPanelBase& p, Ref<engine::Scene> scene, engine::LoadSceneMode mode) {
                // The native method takes the scene by reference, so a null scene has to be
                // filtered out here; the call then does nothing.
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
                // The routine is returned as an Object and declared as IEnumerator, the type
                // managed code uses for coroutines. The lambda owns its by-value arguments, so
                // they can be moved on instead of copied.
                return p.DelayedBroadcastRoutine(std::move(name), std::move(sender),
                                                 std::move(args), delay);
              },
              {.parameters = {}, .result = "System.Collections.IEnumerator"});
}

// The generic forms: each construction reads the base's panel (or links) and casts to its
// arguments.
void BindGenericForms(rt::TypeRegistry& r) {
  // Shared by the three one-argument generics and run with the constructed type. For a
  // PanelMember`1 built over some type X, panel is X, and TypedPanel casts the result of the
  // ordinary Panel getter to X. Binding on &t extends that constructed type instead of declaring a
  // new class. The binder uses PanelMember for all three, as they share it as a base.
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
  // Adds the three typed links to a construction. Each getter reads the link through the same
  // native accessor as the base property and then casts it, so no second copy of the link is kept.
  r.DefineGeneric(Class("GenericPanelBase`3", "GenericPanelBase"), {"T1", "T2", "T3"}, [](Type& t) {
    const auto& args = t.GenericArguments();
    // The lambdas capture the Type pointers by value. They run long after this callback has ended,
    // so they must not depend on its locals t1, t2 and t3.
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
  // Looking up the full name yields the constructed type, so the generic must be defined first. A
  // failure stops registration here, before the panels below would receive a null base.
  Type* game_panel = r.Find(kGamePanelName);
  if (!game_panel) throw std::logic_error(std::string("cannot construct ") + kGamePanelName);
  // GamePanel has no managed class name of its own. This ties the native class to the constructed
  // generic, so both sides mean the same type.
  r.MapNative<GamePanel>(game_panel);

  // The base is passed as a Type pointer, which is why these panels are declared after the lookup
  // has succeeded.
  ClassBinder<BasicPanelA>(r, Class("BasicPanelA", game_panel)).Constructor<>();
  ClassBinder<BasicPanelB>(r, Class("BasicPanelB", game_panel)).Constructor<>();
  ClassBinder<BasicPanelC>(r, Class("BasicPanelC", game_panel)).Constructor<>();
}

// Registers a pointer forwarder with its constructor and a writable id. The id is read and written
// through C itself, so each class used here must have an id member that converts to and from
// int32_t.
template <typename C>
void Pointer(rt::TypeRegistry& r, const char* name) {
  // The binder's type depends on C, so the chained Constructor call needs the template keyword to
  // be parsed as a template.
  ClassBinder<C>(r, Class(name, "PointerForwarderBase"))
      .template Constructor<>()
      .Property(
          "id", [](C& f) { return f.id; }, [](C& f, int32_t id) { f.id = id; });
}

void BindForwarders(rt::TypeRegistry& r) {
  // The base name is put together by nesting one generic in another. It comes out as
  // MessageReceiver`1[[GenericPanelBase`3[[UnityEngine.Canvas],[UnityEngine.CanvasGroup],[ScriptBehaviourBridge]]]],
  // so the forwarder's inherited TypedPanel has the game panel type.
  ClassBinder<ScriptEventForwarder>(
      r, Class("ScriptEventForwarder", "MessageReceiver`1[[" + std::string(kGamePanelName) + "]]"))
      .Constructor<>()
      .Property(
          "Bridge", [](ScriptEventForwarder& f) { return f.bridge.Ref(); },
          [](ScriptEventForwarder& f, Ref<host::ScriptBehaviourBridge> b) { f.bridge = b; });
  ClassBinder<UiEventForwarder>(
      r, Class("UiEventForwarder", "PanelMember`1[[" + std::string(kGamePanelName) + "]]"))
      .Constructor<>()
      .Field("Prefix", &UiEventForwarder::prefix);
  // No constructor is bound, so managed code gets the shared state and ResetState only through the
  // concrete forwarders that follow.
  ClassBinder<PointerForwarderBase>(r, Class("PointerForwarderBase", "UiEventForwarder"))
      .Field("pressed", &PointerForwarderBase::pressed)
      .Field("hovering", &PointerForwarderBase::hovering)
      .Field("holdTime", &PointerForwarderBase::hold_time)
      .Method("ResetState", &PointerForwarderBase::ResetState);
  Pointer<ScriptUiForwarder1>(r, "ScriptUiForwarder1");
  // Pointer() has just registered this class, so it is fetched by its native type and extended;
  // declaring it again would be a second registration. The order of the two statements matters. Id
  // and MessageArgument both call the same getter, and the capital letter keeps Id apart from the
  // writable id.
  ClassBinder<ScriptUiForwarder1>(rt::NativeTypeOf<ScriptUiForwarder1>())
      .Property("Id", &ScriptUiForwarder1::Id)
      .Property("MessageArgument", &ScriptUiForwarder1::Id);
  Pointer<ScriptUiForwarder2>(r, "ScriptUiForwarder2");
  // Here the input field can be assigned from managed code. The inputField properties of the two
  // input field forwarders below have a getter only.
  ClassBinder<ScriptUiForwarder2>(rt::NativeTypeOf<ScriptUiForwarder2>())
      .Property(
          "inputField", [](ScriptUiForwarder2& f) { return f.input_field.Ref(); },
          [](ScriptUiForwarder2& f, Ref<engine::InputField> i) { f.input_field = i; });
  Pointer<ScriptUiForwarder3>(r, "ScriptUiForwarder3");
  ClassBinder<ScriptUiForwarder3>(rt::NativeTypeOf<ScriptUiForwarder3>())
      .Property("Index", &ScriptUiForwarder3::Index);
  // Bound directly and not through Pointer(), so it has the base's fields but no id property.
  ClassBinder<PointerForwarder>(r, Class("PointerForwarder", "PointerForwarderBase"))
      .Constructor<>();

  ClassBinder<DropdownForwarder>(r, Class("DropdownForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Property("dropdown", [](DropdownForwarder& f) { return f.dropdown.Ref(); });
  ClassBinder<InputFieldForwarder>(r, Class("InputFieldForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Property("inputField", [](InputFieldForwarder& f) { return f.input_field.Ref(); });
  ClassBinder<InputFieldEditForwarder>(r, Class("InputFieldEditForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Property("inputField", [](InputFieldEditForwarder& f) { return f.input_field.Ref(); });
  // The slider and its label can only be read, while the suffix and number format are plain
  // fields. Writing such a field runs none of the forwarder's code; UpdateLabel is bound
  // separately for that.
  ClassBinder<SliderForwarder>(r, Class("SliderForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Property("slider", [](SliderForwarder& f) { return f.slider.Ref(); })
      .Property("label", [](SliderForwarder& f) { return f.label.Ref(); })
      .Field("labelSuffix", &SliderForwarder::label_suffix)
      .Field("numberFormat", &SliderForwarder::number_format)
      .Method("UpdateLabel", &SliderForwarder::UpdateLabel);
  ClassBinder<ToggleForwarder>(r, Class("ToggleForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Property("toggle", [](ToggleForwarder& f) { return f.toggle.Ref(); })
      .Method("IsOn", &ToggleForwarder::IsOn)
      .Method("SetIsOn", &ToggleForwarder::SetIsOn);
  ClassBinder<ObjectEventForwarder>(r, Class("ObjectEventForwarder", "UiEventForwarder"))
      .Constructor<>()
      .Method("OnObjectEvent", &ObjectEventForwarder::OnObjectEvent)
      .Method("Ignore", &ObjectEventForwarder::Ignore);
  // The drag state and its settings are open fields, whereas dragCopy is exposed through a getter
  // alone.
  ClassBinder<DragItem>(r, Class("DragItem", "UiEventForwarder"))
      .Constructor<>()
      .Field("dragging", &DragItem::dragging)
      .Field("dimSource", &DragItem::dim_source)
      .Field("copyOpacity", &DragItem::copy_opacity)
      .Field("offset", &DragItem::offset)
      .Property("dragCopy", [](DragItem& d) { return d.drag_copy.Ref(); })
      .Method("EndDrag", &DragItem::EndDrag);
  ClassBinder<PlainComponent>(r, Class("PlainComponent", "UnityEngine.MonoBehaviour"))
      .Constructor<>();
  // Called at the end, when the forwarder classes above are already registered.
  BindForwarderForms(r);
}

void BindListAdapters(rt::TypeRegistry& r) {
  r.DefineDelegate(Class("ListEventCallback"), {},
                   {"System.Object", "System.Object", "System.Object"});
  // Both adapters share this signature. The lambdas take a general Delegate, so System.Action has
  // to be named here for the completion callback.
  const rt::MemberOptions done{.parameters = {"System.Int32", "System.Action"}, .result = {}};
  // The holder classes are declared base first. None of the four gets a constructor, so managed
  // code works with holders it is given and cannot create them through these bindings.
  ClassBinder<engine::ItemViewsHolder>(r, Class("ItemViewsHolder"))
      .Field("itemIndex", &engine::ItemViewsHolder::item_index)
      .Property("root", [](engine::ItemViewsHolder& h) { return h.root.Ref(); });
  ClassBinder<engine::CellGroupViewsHolder>(r, Class("CellGroupViewsHolder", "ItemViewsHolder"))
      .Field("activeCells", &engine::CellGroupViewsHolder::active_cells);
  // GetView is generic in the view's type and looks the view up by name. FindViewsRoot needs a
  // lambda because the native method returns a handle, which is unwrapped to a reference for the
  // managed side.
  ClassBinder<GridCellHolder>(r, Class("GridCellHolder", "ItemViewsHolder"))
      .Property("Owner", &GridCellHolder::Owner)
      .Method("AddView", &GridCellHolder::AddView)
      .GenericMethod("GetView", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<GridCellHolder>(
                           "GetView",
                           [t](GridCellHolder& h, std::string name) {
                             return h.GetView(LookupType::Managed(t), name);
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .Method("NotifyOwner", &GridCellHolder::NotifyOwner)
      .Method("FindViewsRoot", [](GridCellHolder& h) { return h.FindViewsRoot().Ref(); });
  // The list counterpart of GridCellHolder, with the same owner, view and notification members but
  // without FindViewsRoot. Its GetView factory is written out again because BindInstanceMethod is
  // tied to the native class.
  ClassBinder<ListItemHolder>(r, Class("ListItemHolder", "ItemViewsHolder"))
      .Property("Owner", &ListItemHolder::Owner)
      .Method("AddView", &ListItemHolder::AddView)
      .GenericMethod("GetView", 1, false,
                     [](std::span<Type* const> a) {
                       Type* t = a[0];
                       return rt::BindInstanceMethod<ListItemHolder>(
                           "GetView",
                           [t](ListItemHolder& h, std::string name) {
                             return h.GetView(LookupType::Managed(t), name);
                           },
                           {.parameters = {"System.String"}, .result = t});
                     })
      .Method("NotifyOwner", &ListItemHolder::NotifyOwner);
  // Turns an optional managed callback into a native one.
  auto on_done = [](Ref<rt::Delegate> d) -> std::function<void()> {
    // A null delegate becomes an empty std::function, so the adapter can tell that there is no
    // callback. Wrapping the null would produce a function that looks callable.
    if (!d) return nullptr;
    // The delegate reference is captured by value, because the scroll may end after the managed
    // call has returned.
    return [d] { rt::InvokeDelegate<void>(d); };
  };
  // The settings usePanel, listId and bridge can be written, while CurrentIndex and ItemsCount
  // have getters only. ItemsCount is bound to GetItemsCount, so the managed name differs from the
  // native one.
  ClassBinder<GridListAdapter>(r, Class("GridListAdapter", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "usePanel", [](GridListAdapter& a) { return a.use_panel; },
          [](GridListAdapter& a, bool use) { a.use_panel = use; })
      .Property(
          "listId", [](GridListAdapter& a) { return a.list_id; },
          [](GridListAdapter& a, std::string id) { a.list_id = std::move(id); })
      .Property(
          "bridge", [](GridListAdapter& a) { return a.bridge.Ref(); },
          [](GridListAdapter& a, Ref<host::ScriptBehaviourBridge> b) { a.bridge = b; })
      .Property("CurrentIndex", &GridListAdapter::CurrentIndex)
      .Property("ItemsCount", &GridListAdapter::GetItemsCount)
      .Method("FindForwarder", &GridListAdapter::FindForwarder)
      .Method(
          "SmoothScrollToIndex",
          [on_done](GridListAdapter& a, int32_t index, Ref<rt::Delegate> d) {
            a.SmoothScrollToIndex(index, on_done(d));
          },
          done)
      .Method("Next", &GridListAdapter::Next)
      .Method("Previous", &GridListAdapter::Previous)
      .Method("ResetItems", [](GridListAdapter& a, int32_t count) { a.ResetItems(count); })
      .Method("NotifyItemEvent", [](GridListAdapter& a, Ref<engine::ItemViewsHolder> h) {
        // NotifyItemEvent takes the holder by reference, so a null holder is dropped here and
        // raises no event.
        if (h) a.NotifyItemEvent(*h);
      });
  // Offers the same settings, scrolling and stepping as the grid adapter. The difference is in the
  // reset: two methods with explicit scroll behaviour stand in place of ResetItems, so the two
  // adapters cannot be swapped in managed code that resets items.
  ClassBinder<ItemListAdapter>(r, Class("ItemListAdapter", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "usePanel", [](ItemListAdapter& a) { return a.use_panel; },
          [](ItemListAdapter& a, bool use) { a.use_panel = use; })
      .Property(
          "listId", [](ItemListAdapter& a) { return a.list_id; },
          [](ItemListAdapter& a, std::string id) { a.list_id = std::move(id); })
      .Property(
          "bridge", [](ItemListAdapter& a) { return a.bridge.Ref(); },
          [](ItemListAdapter& a, Ref<host::ScriptBehaviourBridge> b) { a.bridge = b; })
      .Property("CurrentIndex", &ItemListAdapter::CurrentIndex)
      .Property("ItemsCount", &ItemListAdapter::GetItemsCount)
      .Method("FindForwarder", &ItemListAdapter::FindForwarder)
      .Method(
          "SmoothScrollToIndex",
          [on_done](ItemListAdapter& a, int32_t index, Ref<rt::Delegate> d) {
            a.SmoothScrollToIndex(index, on_done(d));
          },
          done)
      .Method("Next", &ItemListAdapter::Next)
      .Method("Previous", &ItemListAdapter::Previous)
      .Method("ResetItemsAndScroll", &ItemListAdapter::ResetItemsAndScroll)
      .Method("ResetItemsMaybeScroll", &ItemListAdapter::ResetItemsMaybeScroll)
      .Method("NotifyItemEvent", [](ItemListAdapter& a, Ref<engine::ItemViewsHolder> h) {
        if (h) a.NotifyItemEvent(*h);
      });
  // The base for AnimatedScrollCell, so it is declared first; it carries the data index and has no
  // constructor of its own here.
  ClassBinder<engine::ScrollViewCell>(r, Class("ScrollViewCell", "UnityEngine.MonoBehaviour"))
      .Field("dataIndex", &engine::ScrollViewCell::data_index);
  ClassBinder<AnimatedScrollView>(r, Class("AnimatedScrollView", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Field("scrollSensitivity", &AnimatedScrollView::scroll_sensitivity)
      .Method("UpdateData",
              [](AnimatedScrollView& v, std::vector<Ref<rt::Object>> list) {
                // The list arrives as the lambda's own vector and is moved on, which spares a
                // second copy of all the references.
                v.UpdateData(std::move(list));
              })
      .Method("SyncScrollbar", &AnimatedScrollView::SyncScrollbar);
  ClassBinder<AnimatedScrollCell>(r, Class("AnimatedScrollCell", "ScrollViewCell"))
      .Constructor<>()
      .Method("RaiseEventA", &AnimatedScrollCell::RaiseEventA)
      .Method("RaiseEventB", &AnimatedScrollCell::RaiseEventB);
}

void BindRegistries(rt::TypeRegistry& r) {
  ClassBinder<PlainRecordBase>(r, Class("PlainRecordBase")).Constructor<>();
  ClassBinder<PlainRecordVariant>(r, Class("PlainRecordVariant", "PlainRecordBase"))
      .Constructor<>();
  ClassBinder<KeyedRegistryEntry>(r, Class("KeyedRegistryEntry"))
      .Constructor<>()
      .Field("key", &KeyedRegistryEntry::key)
      .Field("value", &KeyedRegistryEntry::value)
      .Field("text", &KeyedRegistryEntry::text)
      .Field("number", &KeyedRegistryEntry::number);
  // Keys and Values are read-only views of the registry; single entries are read and written
  // through Get and Set.
  ClassBinder<KeyedRegistry>(r, Class("KeyedRegistry", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Method("Build", &KeyedRegistry::Build)
      .Property("Keys", &KeyedRegistry::Keys)
      .Property("Values", &KeyedRegistry::Values)
      .Method("Get", &KeyedRegistry::Get)
      .Method("Set", &KeyedRegistry::Set);
  // Only the key is visible to managed code. The objects themselves are reached through the
  // table's lookups.
  ClassBinder<NamedObjectTableEntry>(r, Class("NamedObjectTableEntry"))
      .Constructor<>()
      .Field("key", &NamedObjectTableEntry::key);
  // Builds a factory in three layers. The outer call fixes the method name and the native lookup,
  // the middle one runs for a type argument, and the inner one runs at each managed call. For
  // GetComponent<Canvas>("title"), t is Canvas and the lookup receives the table, Canvas and
  // "title".
  auto typed = [](const char* name, auto call) {
    return [name, call](std::span<Type* const> a) {
      Type* t = a[0];
      return rt::BindInstanceMethod<NamedObjectTable>(
          name, [t, call](NamedObjectTable& table, std::string key) { return call(table, t, key); },
          {.parameters = {"System.String"}, .result = t});
    };
  };
  // The same layering for lookups with several results; the managed result type is T[] and not T.
  auto typed_array = [](const char* name, auto call) {
    return [name, call](std::span<Type* const> a) {
      Type* t = a[0];
      return rt::BindInstanceMethod<NamedObjectTable>(
          name,
          [t, call](NamedObjectTable& table, std::string key) {
            auto found = call(table, t, key);
            // The native result is copied into a managed array whose element type is T. Three
            // objects found give a T[3] filled at indices 0 to 2 in the order found; no match
            // gives an array of length 0, not null.
            auto array = rt::Array::New(t, static_cast<int64_t>(found.size()));
            for (size_t i = 0; i < found.size(); ++i)
              array->SetValue(static_cast<int64_t>(i), found[i]);
            return array;
          },
          {.parameters = {"System.String"}, .result = t->MakeArrayType()});
    };
  };
  // Two methods are named Get: one takes just a key, the other is generic and also filters by
  // type. The plain one calls KeyedTable::Get by its qualified name, which selects the base's
  // version over the typed Get of NamedObjectTable.
  ClassBinder<NamedObjectTable>(r, Class("NamedObjectTable", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Method("Build", &NamedObjectTable::Build)
      .Property("Keys", &NamedObjectTable::Keys)
      .Method("Get", [](NamedObjectTable& t, std::string key) { return t.KeyedTable::Get(key); })
      .Method("First", &NamedObjectTable::First)
      .GenericMethod("Get", 1, false,
                     typed("Get",
                           [](NamedObjectTable& table, Type* t, const std::string& key) {
                             return table.Get(LookupType::Managed(t), key);
                           }))
      .GenericMethod("GetComponent", 1, false,
                     typed("GetComponent",
                           [](NamedObjectTable& table, Type* t, const std::string& key) {
                             return table.GetComponent(LookupType::Managed(t), key);
                           }))
      .GenericMethod("GetAll", 1, false,
                     typed_array("GetAll",
                                 [](NamedObjectTable& table, Type* t, const std::string& key) {
                                   return table.GetAll(LookupType::Managed(t), key);
                                 }))
      .GenericMethod("GetAllComponents", 1, false,
                     typed_array("GetAllComponents",
                                 [](NamedObjectTable& table, Type* t, const std::string& key) {
                                   return table.GetAllComponents(LookupType::Managed(t), key);
                                 }));
}

// Takes the constructed panel type as an argument, so it can run only after BindGenericForms has
// created it.
void BindVariants(rt::TypeRegistry& r, Type* game_panel) {
  ClassBinder<BasicPanelD>(r, Class("BasicPanelD", game_panel)).Constructor<>();
  ClassBinder<BasicPanelE>(r, Class("BasicPanelE", game_panel)).Constructor<>();
  ClassBinder<BasicPanelF>(r, Class("BasicPanelF", game_panel)).Constructor<>();
  ClassBinder<BasicPanelG>(r, Class("BasicPanelG", game_panel)).Constructor<>();
  ClassBinder<SceneNoticePanel>(r, Class("SceneNoticePanel", game_panel)).Constructor<>();
  ClassBinder<FlaggedPanel>(r, Class("FlaggedPanel", game_panel))
      .Constructor<>()
      .Field("flag", &FlaggedPanel::flag)
      .Field("counter", &FlaggedPanel::counter);
  // Derives from UnityEngine.Object and not from MonoBehaviour, so unlike the marker below it is
  // no component and cannot be attached to a game object.
  ClassBinder<EmptyAsset>(r, Class("EmptyAsset", "UnityEngine.Object")).Constructor<>();
  ClassBinder<MarkerComponent>(r, Class("MarkerComponent", "UnityEngine.MonoBehaviour"))
      .Constructor<>();
  // The three transforms are held as handles, so the getters unwrap them and the setters assign a
  // reference back. Method names refer to these slots: BringSecondToFront concerns whatever was
  // assigned to second.
  ClassBinder<LayerOrderSwitch>(r, Class("LayerOrderSwitch", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Property(
          "first", [](LayerOrderSwitch& s) { return s.first.Ref(); },
          [](LayerOrderSwitch& s, Ref<engine::Transform> t) { s.first = t; })
      .Property(
          "second", [](LayerOrderSwitch& s) { return s.second.Ref(); },
          [](LayerOrderSwitch& s, Ref<engine::Transform> t) { s.second = t; })
      .Property(
          "third", [](LayerOrderSwitch& s) { return s.third.Ref(); },
          [](LayerOrderSwitch& s, Ref<engine::Transform> t) { s.third = t; })
      .Method("BringSecondToFront", &LayerOrderSwitch::BringSecondToFront)
      .Method("BringThirdToFront", &LayerOrderSwitch::BringThirdToFront);
}

// Instance is a static property, so managed code can reach the panel without holding a reference.
// Writing Url goes through SetUrl and not straight to a field, so the panel's own code sees each
// change. WebView has no setter.
void BindWebViewPanel(rt::TypeRegistry& r) {
  ClassBinder<WebViewPanel>(r, Class("WebViewPanel", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .StaticProperty("Instance", [] { return WebViewPanel::Instance().Ref(); })
      .Property("WebView", [](WebViewPanel& p) { return p.View().Ref(); })
      .Property(
          "Url", [](WebViewPanel& p) { return p.Url(); },
          [](WebViewPanel& p, std::string url) { p.SetUrl(std::move(url)); })
      .Method("Open", &WebViewPanel::Open)
      .Method("Close", &WebViewPanel::Close)
      .Method("GoBack", &WebViewPanel::GoBack)
      .Method("GoForward", &WebViewPanel::GoForward)
      .Method("Reload", &WebViewPanel::Reload)
      .Method("SetButtons", &WebViewPanel::SetButtons);
}

}  // namespace

// The order carries dependencies. BindGenericForms needs the plain classes from BindPanelBase as
// bases, and the forwarders and variants build on the game panel it constructs. A new group that
// derives from that panel belongs after it.
void RegisterBindings(rt::TypeRegistry& registry) {
  BindPanelBase(registry);
  BindGenericForms(registry);
  BindForwarders(registry);
  BindToggleGroupReporter(registry);
  BindListAdapters(registry);
  BindRegistries(registry);
  // This finds the type BindGenericForms has already constructed and checked, so the result is
  // passed on without a second check.
  BindVariants(registry, registry.Find(kGamePanelName));
  BindWebViewPanel(registry);
  RegisterCardBindings(registry);
  RegisterChipBindings(registry);
  RegisterMediaBindings(registry);
}

// Hands over the function's address and registers nothing itself; the script host calls
// RegisterBindings with the registry it wants filled.
void AddNativeSurface() { host::AddNativeSurface(&RegisterBindings); }

}  // namespace ui
