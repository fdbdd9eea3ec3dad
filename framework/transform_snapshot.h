// Named layout states for a set of target transforms: each state holds one reference transform
// per target, and applying it copies the references' local placement (and, for UI objects, the
// rect layout) onto the targets, showing those it covers and hiding the rest.
//
//   snapshot->states = {portrait, landscape};  snapshot->targets = {title, table, chat};
//   snapshot->ApplyState("landscape");
//
// A UI object is one with a RectTransform beside its transform; a reference and a target must
// agree on that, or the target is left as it is.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/transform.h"
#include "engine/ui_widgets.h"

namespace fw {

class TransformSnapshotState : public rt::Object {
 public:
  std::string name;
  std::vector<engine::Handle<engine::Transform>> values;

  int32_t Count() const { return static_cast<int32_t>(values.size()); }
  // None when the index is outside the values or the entry is missing or destroyed.
  engine::Handle<engine::Transform> GetValue(int32_t index) const;
  // The entry's rect layout; none as GetValue, and for an entry that is no UI object.
  engine::Handle<engine::RectTransform> GetRect(int32_t index) const;
};

class TransformSnapshot : public engine::MonoBehaviour {
 public:
  static constexpr const char* kUnknownStateFormat = "TransformSnapshot: there is no state '{0}'";

  std::string current_state;
  std::vector<rt::Ref<TransformSnapshotState>> states;
  std::vector<engine::Handle<engine::Transform>> targets;

  // An unknown name gives one warning and changes nothing; a missing value entry below the
  // state's count is the managed null-reference fault.
  void ApplyState(const std::string& name);
  rt::Ref<TransformSnapshotState> FindState(const std::string& name) const;

  // Pivot, local position, rotation and scale, offsets, anchors, anchored position and size
  // delta, in that order, each set on the result of the earlier ones.
  static void CopyRectTransform(engine::RectTransform& source, engine::RectTransform& destination);
  // Local position, rotation, Euler angles and scale.
  static void CopyTransform(const engine::Transform& source, engine::Transform& destination);
};

}  // namespace fw
