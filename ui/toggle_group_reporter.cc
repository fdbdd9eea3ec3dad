// The toggle group reporter and its registration for the module.
#include "ui/toggle_group_reporter.h"

#include "runtime/binding.h"

namespace ui {

// Listens to the toggles while enabled and turns a value change into two messages built from the
// group's state: the first toggle that is on, then an array of all that are on. The toggles in the
// list only trigger a report; what it contains is read from the group. OnEnable records its
// subscriptions in subscribed_, and OnDisable works from that record, so the two must stay paired.
void ToggleGroupReporter::OnEnable() {
  for (const auto& toggle : toggles) {
    if (!toggle) continue;
    toggle->OnValueChanged().AddListener(this, &ToggleGroupReporter::OnToggleChanged);
    subscribed_.push_back(toggle);
  }
}

void ToggleGroupReporter::OnDisable() {
  for (const auto& toggle : subscribed_) {
    if (toggle)
      toggle->OnValueChanged().RemoveListener(this, &ToggleGroupReporter::OnToggleChanged);
  }
  subscribed_.clear();
}

void ToggleGroupReporter::Report(bool force) {
  if (!group) return;
  // A toggle turning off arrives with force false. Switching from A to B in a group that keeps one
  // on therefore sends B's report alone, while a group that allows all off reports both changes.
  if (!force && !group->AllowSwitchOff()) return;
  std::vector<rt::Ref<rt::Object>> on;
  for (const auto& toggle : group->Toggles()) {
    if (toggle->IsOn()) on.push_back(toggle.Ref());
  }
  // With nothing on, both messages still go out: here with a null element, below with an empty
  // array.
  Send(kFirstOnSuffix, ObjectArray({on.empty() ? nullptr : on.front()}));
  rt::Ref<rt::Array> all = rt::Array::New(rt::Core().Object, static_cast<int32_t>(on.size()));
  for (size_t i = 0; i < on.size(); ++i) all->SetValue(static_cast<int32_t>(i), on[i]);
  Send(kAllOnSuffix, all);
}

void ToggleGroupReporter::Reset() {
  if (!group) group = GetGameObject()->GetComponent<engine::ToggleGroup>();
}

void BindToggleGroupReporter(rt::TypeRegistry& r) {
  using R = ToggleGroupReporter;
  rt::ClassBinder<R>(
      r, {.full_name = "ToggleGroupReporter", .assembly = "GameUI", .base = "UiEventForwarder"})
      .Constructor<>()
      .Property(
          "group", [](R& t) { return t.group.Ref(); },
          [](R& t, rt::Ref<engine::ToggleGroup> g) { t.group = g; })
      .Property(
          "toggles",
          [](R& t) {
            std::vector<rt::Ref<engine::Toggle>> list;
            for (const auto& toggle : t.toggles) list.push_back(toggle.Ref());
            return list;
          },
          [](R& t, std::vector<rt::Ref<engine::Toggle>> list) {
            t.toggles.assign(list.begin(), list.end());
          })
      .Method("Report", [](R& t, bool force) { t.Report(force); })
      .Method("Report", [](R& t) { t.Report(); })
      .Method("Reset", &R::Reset);
}

}  // namespace ui
