// Registration of the forwarders' generic forms: each construction over a panel class can be made
// by the module (AddComponent) and reads its panel as that class.
#include "ui/typed_forms.h"

#include <functional>
#include <string>

#include "runtime/binding.h"

namespace ui {
namespace {

using rt::ClassBinder;
using rt::Ref;
using rt::Type;

// Defines generic managed types over forwarder classes that are already bound. DefineForm looks up
// the bound base and registers a definition whose callback binds a constructor and a TypedPanel
// property on a constructed type. The constructor makes a ManagedForm carrying that type, and the
// property passes the panel to one of two readers. The forwarders must be bound before
// BindForwarderForms runs, because a failed lookup throws.
constexpr const char* kAssembly = "GameUI";

Type::Decl Class(std::string full_name, rt::TypeRef base) {
  return {.full_name = std::move(full_name), .assembly = kAssembly, .base = std::move(base)};
}

// How a form reads its panel for its type argument.
using PanelReader = std::function<Ref<rt::Object>(PanelMember&, Type* panel)>;

// The managed name and the base name are separate: "Typed.DragItem" is defined as
// "Typed.DragItem`1" but still derives from the bound "DragItem".
template <typename Base>
void DefineForm(rt::TypeRegistry& r, const std::string& name, const char* base,
                PanelReader reader) {
  Type* base_type = r.Find(base);
  if (!base_type) throw std::logic_error(std::string("the forwarder ") + base + " is not bound");
  r.DefineGeneric(Class(name + "`1", base_type->FullName()), {"T"}, [reader](Type& t) {
    Type* panel = t.GenericArguments()[0];
    Type* self = &t;
    ClassBinder<Base>(&t)
        .Constructor([self] { return Ref<Base>(rt::MakeRef<ManagedForm<Base>>(self)); })
        .Property("TypedPanel", [reader, panel](Base& m) { return reader(m, panel); },
                  {.parameters = {}, .result = panel});
  });
}

Ref<rt::Object> Straight(PanelMember& m, Type* panel) {
  return LookupType::Managed(panel).Cast(m.Panel());
}

// A panel that is not a GamePanel fails at the inner cast, before the type argument is considered.
Ref<rt::Object> ThroughGamePanel(PanelMember& m, Type* panel) {
  return LookupType::Managed(panel).Cast(CastTo<GamePanel>(m.Panel()));
}

}  // namespace

void BindForwarderForms(rt::TypeRegistry& r) {
  DefineForm<ScriptUiForwarder1>(r, "ScriptUiForwarder1", "ScriptUiForwarder1", Straight);
  DefineForm<ScriptUiForwarder2>(r, "ScriptUiForwarder2", "ScriptUiForwarder2", Straight);
  DefineForm<ScriptUiForwarder3>(r, "ScriptUiForwarder3", "ScriptUiForwarder3", Straight);
  DefineForm<PointerForwarder>(r, "PointerForwarder", "PointerForwarder", Straight);
  DefineForm<DragItem>(r, "DragItem", "DragItem", Straight);

  // These share the C++ class and managed base of the forms above; the name and the reader differ.
  DefineForm<ScriptUiForwarder1>(r, "Typed.ScriptUiForwarder1", "ScriptUiForwarder1",
                                 ThroughGamePanel);
  DefineForm<ScriptUiForwarder2>(r, "Typed.ScriptUiForwarder2", "ScriptUiForwarder2",
                                 ThroughGamePanel);
  DefineForm<ScriptUiForwarder3>(r, "Typed.ScriptUiForwarder3", "ScriptUiForwarder3",
                                 ThroughGamePanel);
  DefineForm<DragItem>(r, "Typed.DragItem", "DragItem", ThroughGamePanel);

  // This form has no TypedPanel property, so it is defined directly instead of through DefineForm.
  r.DefineGeneric(Class("PlainComponent`1", "PlainComponent"), {"T"}, [](Type& t) {
    Type* self = &t;
    ClassBinder<PlainComponent>(&t).Constructor(
        [self] { return Ref<PlainComponent>(rt::MakeRef<ManagedForm<PlainComponent>>(self)); });
  });
}

}  // namespace ui
