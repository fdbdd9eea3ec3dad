// Reports a toggle group's state to its panel: which toggle is on, then all that are on. A toggle
// of its list that changes reports with its new value as the force flag, so in a group that
// keeps one toggle on a switch reports once, for the toggle that turned on.
//
//   auto r = tabs->AddComponent<ui::ToggleGroupReporter>();
//   r->prefix = "Lobby.Tabs";  r->group = group;  r->toggles = {first, second};
//   // a switch sends "Lobby.Tabs.FirstOn" [the toggle on] and "Lobby.Tabs.AllOn" [every one on]
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ui_widgets.h"
#include "runtime/type_registry.h"
#include "ui/event_forwarders.h"

namespace ui {

class ToggleGroupReporter : public UiEventForwarder {
 public:
  static constexpr const char* kFirstOnSuffix = ".FirstOn";
  static constexpr const char* kAllOnSuffix = ".AllOn";

  engine::Handle<engine::ToggleGroup> group;
  std::vector<engine::Handle<engine::Toggle>> toggles;

  void OnEnable() override;
  void OnDisable() override;
  // Without force only a group that allows every toggle off reports; without a group nothing
  // is reported at all.
  void Report(bool force);
  void Report() { Report(true); }
  // Takes the toggle group of its own object when none is set.
  void Reset();

 private:
  void OnToggleChanged(bool on) { Report(on); }
  // The toggles it listens to, so a list changed while enabled is still left cleanly.
  std::vector<engine::Handle<engine::Toggle>> subscribed_;
};

void BindToggleGroupReporter(rt::TypeRegistry& registry);

}  // namespace ui
