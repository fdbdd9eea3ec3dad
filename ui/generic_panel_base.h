// The panel: the component on the root of a screen (or part of one) that delivers named
// messages, depth first, to every message receiver of its object tree (inactive objects and
// disabled receivers included), with its three linked components, its scene-loaded notice, its
// delayed broadcast and the log level its members log through.
//
//   panel->Broadcast("Hud.Show", sender, ui::ObjectArray({value}));
//   panel->BroadcastDelayed("Hud.Hide", sender, ui::ObjectArray(), 1.5f);   // scaled seconds
//   panel->SubscribeSceneLoaded();   // every later scene load sends kSceneMessage with
//                                    // [active scene name, active scene build index]
//
// The game's screens use one instantiation, GamePanel: its links are the panel's canvas, its
// canvas group and its script bridge, each found from the panel's own object up through its
// parents. A receiver's fault ends the walk and reaches the caller of Broadcast.
#pragma once

#include <string>

#include "engine/coroutine.h"
#include "engine/scene.h"
#include "engine/ui_widgets.h"
#include "scripthost/script_behaviour_bridge.h"
#include "ui/panel_member.h"

namespace ui {

class GenericPanelBase : public PanelMember {
 public:
  static constexpr const char* kSceneMessage = "Panel.SceneLoaded";
  static constexpr const char* kSenderOpen = " <";
  static constexpr const char* kSenderClose = ">";
  static constexpr int kBroadcastLogLevel = 6;

  int log_level = 0;

  int LogLevel() const { return log_level; }
  rt::Ref<engine::Component> Link1() { return Link(0); }
  rt::Ref<engine::Component> Link2() { return Link(1); }
  rt::Ref<engine::Component> Link3() { return Link(2); }

  // Registers the scene-loaded notice once per panel; it is withdrawn when the panel goes.
  void SubscribeSceneLoaded();
  bool SceneLoadedSubscribed() const { return scene_token_ != 0; }
  void BroadcastActiveScene(engine::Scene& scene, engine::LoadSceneMode mode);
  static std::string ActiveSceneName();
  static int ActiveSceneIndex();

  void Broadcast(const std::string& name, const rt::Ref<rt::Object>& sender,
                 const rt::Ref<rt::Array>& args);
  void Broadcast(const std::string& name, const rt::Ref<rt::Object>& sender);
  // Runs DelayedBroadcastRoutine on this panel; a panel on an inactive object logs a warning
  // and sends nothing.
  void BroadcastDelayed(const std::string& name, rt::Ref<rt::Object> sender,
                        rt::Ref<rt::Array> args, float delay);
  // Waits `delay` seconds of scaled time, then broadcasts on this panel.
  rt::Ref<engine::Enumerator> DelayedBroadcastRoutine(std::string name, rt::Ref<rt::Object> sender,
                                                      rt::Ref<rt::Array> args, float delay);

  void OnDestroy() override;

 protected:
  // The component type of each link slot (0 to 2).
  virtual LookupType LinkType(int slot) const;

 private:
  rt::Ref<engine::Component> Link(int slot);

  rt::WeakRef<engine::Component> links_[3];
  int scene_token_ = 0;
};

namespace generic {

template <typename T1, typename T2, typename T3>
class GenericPanelBase : public ui::GenericPanelBase {
 public:
  rt::Ref<T1> TypedLink1() { return CastTo<T1>(Link1()); }
  rt::Ref<T2> TypedLink2() { return CastTo<T2>(Link2()); }
  rt::Ref<T3> TypedLink3() { return CastTo<T3>(Link3()); }

 protected:
  LookupType LinkType(int slot) const override {
    if (slot == 0) return LookupType::Of<T1>();
    if (slot == 1) return LookupType::Of<T2>();
    return LookupType::Of<T3>();
  }
};

}  // namespace generic

// The one instantiation every concrete panel derives from.
using GamePanel =
    generic::GenericPanelBase<engine::Canvas, engine::CanvasGroup, host::ScriptBehaviourBridge>;

// Panels that add nothing but their type.
class BasicPanelA : public GamePanel {};
class BasicPanelB : public GamePanel {};
class BasicPanelC : public GamePanel {};

}  // namespace ui
