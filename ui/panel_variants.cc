// The wake-up steps and the drawing-order switch.
#include "ui/panel_variants.h"

namespace ui {

// Broadcasts the marker found on waking, or none, and reorders three siblings by index, where the
// highest is drawn on top.
void SceneNoticePanel::Awake() {
  SubscribeSceneLoaded();
  auto marker = engine::Object::FindObjectOfType<MarkerComponent>();
  Broadcast(kNoticeMessage, marker ? rt::Ref<rt::Object>(marker.Ref()) : nullptr);
}

void LayerOrderSwitch::BringSecondToFront() {
  if (!first) return;
  first->SetSiblingIndex(0);
  if (!third) return;
  third->SetSiblingIndex(1);
  if (!second) return;
  second->SetSiblingIndex(2);
}

// Leaves first alone: from first, third, second it ends as first, second, third.
void LayerOrderSwitch::BringThirdToFront() {
  if (!third) return;
  third->SetSiblingIndex(2);
  if (!second) return;
  second->SetSiblingIndex(1);
}

}  // namespace ui
