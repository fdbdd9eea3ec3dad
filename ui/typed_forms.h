// Forwarders typed by the panel class they serve, as the loaded module makes them. A generic
// form over a panel class is the forwarder itself plus its panel as that class; since no panel
// class of the module is known here, one C++ class per forwarder carries the constructed managed
// type it was made as (ManagedForm), so the module's casts and type tests see that type.
//
// Two families over the same forwarders:
//   generic::ScriptUiForwarder1<T> ... (ui/event_forwarders.h)   panel cast straight to T
//   typed::ScriptUiForwarder1<T>, ..2, ..3, typed::DragItem<T>   panel read as the forwarders'
//       common panel class first (GamePanel), then cast to T; either cast may fail with
//       InvalidCastException, none stays none.
// The module names the second family in the namespace Typed (Typed.ScriptUiForwarder1<T>).
#pragma once

#include <type_traits>

#include "runtime/type.h"
#include "ui/event_forwarders.h"
#include "ui/generic_panel_base.h"

namespace ui {

// A forwarder made for a constructed generic managed type: it answers that type.
template <typename Base>
class ManagedForm final : public Base {
 public:
  explicit ManagedForm(rt::Type* type) : type_(type) {}
  rt::Type* GetType() const override { return type_; }

  // A drag copy keeps the form of the item it was copied from.
  rt::Ref<engine::Component> Clone() const override {
    if constexpr (std::is_base_of_v<DragItem, Base>) {
      auto copy = rt::MakeRef<ManagedForm>(type_);
      this->CopySettingsTo(*copy);
      return copy;
    } else {
      return Base::Clone();
    }
  }

 private:
  rt::Type* type_;
};

// The member's panel through the forwarders' common panel class, then as T.
template <typename T>
rt::Ref<T> PanelThroughGamePanel(PanelMember& member) {
  return CastTo<T>(CastTo<GamePanel>(member.Panel()));
}

namespace typed {

template <typename T>
class ScriptUiForwarder1 : public ui::ScriptUiForwarder1 {
 public:
  rt::Ref<T> TypedPanel() { return PanelThroughGamePanel<T>(*this); }
};
template <typename T>
class ScriptUiForwarder2 : public ui::ScriptUiForwarder2 {
 public:
  rt::Ref<T> TypedPanel() { return PanelThroughGamePanel<T>(*this); }
};
template <typename T>
class ScriptUiForwarder3 : public ui::ScriptUiForwarder3 {
 public:
  rt::Ref<T> TypedPanel() { return PanelThroughGamePanel<T>(*this); }
};
template <typename T>
class DragItem : public ui::DragItem {
 public:
  rt::Ref<T> TypedPanel() { return PanelThroughGamePanel<T>(*this); }
};

}  // namespace typed

// Registers both families for the module (after the forwarders themselves).
void BindForwarderForms(rt::TypeRegistry& registry);

}  // namespace ui
