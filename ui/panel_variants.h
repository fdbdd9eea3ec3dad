// The thin scene classes: concrete panels that give each screen a type of its own (two with a
// small wake-up step), a plain-record variant, two types without behaviour, and the switch of
// three siblings' drawing order.
//
//   SceneNoticePanel wakes up subscribed to scene loads and tells its receivers which
//   MarkerComponent the loaded scenes hold: kNoticeMessage, sender that component (or none).
//   switcher->BringSecondToFront();   // first, third, second: second is drawn on top
#pragma once

#include "engine/component.h"
#include "engine/transform.h"
#include "ui/generic_panel_base.h"
#include "ui/keyed_registry.h"

namespace ui {

class BasicPanelD : public GamePanel {};
class BasicPanelE : public GamePanel {};
class BasicPanelF : public GamePanel {};
class BasicPanelG : public GamePanel {};

// A component that only marks an object for the code that looks for it.
class MarkerComponent : public engine::MonoBehaviour {};

class SceneNoticePanel : public GamePanel {
 public:
  static constexpr const char* kNoticeMessage = "Panel.Notice";
  void Awake() override;
};

class FlaggedPanel : public GamePanel {
 public:
  bool flag = true;
  int counter = 1;
  void Awake() override { SubscribeSceneLoaded(); }
  // The panel has no per-frame work.
  void Update() override {}
};

class PlainRecordVariant : public PlainRecordBase {};

// A data asset without content.
class EmptyAsset : public engine::Object {
 public:
  EmptyAsset() = default;
};

class LayerOrderSwitch : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::Transform> first;
  engine::Handle<engine::Transform> second;
  engine::Handle<engine::Transform> third;

  // An unassigned reference stops the operation there; the indexes set before it stay.
  void BringSecondToFront();
  void BringThirdToFront();
};

}  // namespace ui
