// Finding and applying layout states.
#include "framework/transform_snapshot.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "runtime/exception.h"

namespace fw {
namespace {

// Switches a list of target transforms to a named layout by copying from reference transforms.
// ApplyState looks the state up with FindState, pairs targets and values by index, and uses the
// rect copy or the plain copy depending on whether both sides have a RectTransform. RectOf answers
// that question, giving null for a null transform as well.
engine::Handle<engine::RectTransform> RectOf(const engine::Handle<engine::Transform>& t) {
  return t ? t->GetComponent<engine::RectTransform>() : nullptr;
}

}  // namespace

engine::Handle<engine::Transform> TransformSnapshotState::GetValue(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  const auto& value = values[static_cast<size_t>(index)];
  return value ? value : nullptr;
}

engine::Handle<engine::RectTransform> TransformSnapshotState::GetRect(int32_t index) const {
  return RectOf(GetValue(index));
}

// Null entries are passed over, and of several states with the same name the first wins.
rt::Ref<TransformSnapshotState> TransformSnapshot::FindState(const std::string& name) const {
  for (const auto& state : states) {
    if (state && state->name == name) return state;
  }
  return nullptr;
}

void TransformSnapshot::ApplyState(const std::string& name) {
  auto state = FindState(name);
  if (!state) {
    std::string text = kUnknownStateFormat;
    // The format must contain "{0}", or replace throws std::out_of_range.
    text.replace(text.find("{0}"), 3, name);
    engine::Debug::LogWarning(text);
    return;
  }
  size_t count = state->values.size();
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto& target = targets[i];
    // A null target is skipped but still uses up its index, so later targets keep their own
    // values.
    if (!target) continue;
    // With 3 targets and 2 values, the target at index 2 is hidden; values beyond the last target
    // are ignored.
    if (i >= count) {
      target->GetGameObject()->SetActive(false);
      continue;
    }
    const auto& value = state->values[i];
    // Raised in mid-loop: earlier targets already have the new layout, while current_state still
    // names the old one.
    if (!value) rt::ThrowNullReference();
    auto target_rect = RectOf(target);
    auto value_rect = RectOf(value);
    if (static_cast<bool>(target_rect) != static_cast<bool>(value_rect)) continue;
    if (target_rect) {
      CopyRectTransform(*value_rect, *target_rect);
    } else {
      CopyTransform(*value, *target);
    }
    // Shown only after the copy, so the target becomes active in its new place.
    target->GetGameObject()->SetActive(true);
  }
  current_state = name;
}

void TransformSnapshot::CopyRectTransform(engine::RectTransform& source,
                                          engine::RectTransform& destination) {
  engine::Transform& from = *source.GetTransform();
  engine::Transform& to = *destination.GetTransform();
  destination.SetPivot(source.Pivot());
  to.SetLocalPosition(from.LocalPosition());
  to.SetLocalRotation(from.LocalRotation());
  to.SetLocalScale(from.LocalScale());
  destination.SetOffsetMin(source.OffsetMin());
  destination.SetOffsetMax(source.OffsetMax());
  destination.SetAnchorMin(source.AnchorMin());
  destination.SetAnchorMax(source.AnchorMax());
  destination.SetAnchoredPosition(source.AnchoredPosition());
  destination.SetSizeDelta(source.SizeDelta());
}

// Rotation is set twice, first directly and then through the Euler angles, so the second write
// stands.
void TransformSnapshot::CopyTransform(const engine::Transform& source,
                                      engine::Transform& destination) {
  destination.SetLocalPosition(source.LocalPosition());
  destination.SetLocalRotation(source.LocalRotation());
  destination.SetLocalEulerAngles(source.LocalEulerAngles());
  destination.SetLocalScale(source.LocalScale());
}

}  // namespace fw
