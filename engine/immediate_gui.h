// The immediate-mode GUI: components that draw themselves each frame through calls (a label, a
// button, layout groups) instead of keeping widgets. Once a frame, after the updates, the kit runs
// one pass over the drawers that are enabled: each draws, and the kit records what was drawn so
// a test reads it. A click is injected by caption and answered by the next pass's button with
// that caption.
//
//   class Link : public MonoBehaviour, public engine::GuiDrawer {
//     void OnEnable() override { Gui::AddDrawer(this); }
//     void OnDisable() override { Gui::RemoveDrawer(this); }
//     void OnGUI() override { Gui::Label("Support"); if (Gui::Button("Open")) ...; }
//   };
//   Gui::Click("Open");                 // the next pass's Button("Open") answers true, once
//   Gui::LastPass()                     // {kLabel "Support"}, {kButton "Open"}
//
// Needs a running player (std::logic_error otherwise). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

class GuiDrawer {
 public:
  virtual ~GuiDrawer() = default;
  virtual void OnGUI() = 0;
};

class Gui {
 public:
  enum class Kind { kLabel, kButton, kBeginHorizontal, kBeginVertical, kEnd };
  struct Control {
    Kind kind;
    std::string text;
    int depth;  // layout groups around it
    bool operator==(const Control&) const = default;
  };

  // The drawer must be a live behaviour; it draws while it is active and enabled.
  static void AddDrawer(GuiDrawer* drawer);
  static void RemoveDrawer(GuiDrawer* drawer);

  static void Label(const std::string& text);
  // True in the pass that consumes a click injected for this caption.
  static bool Button(const std::string& caption);
  static void BeginHorizontal();
  static void BeginVertical();
  // Closes the innermost group; throws std::logic_error when none is open.
  static void EndLayoutGroup();

  static void Click(const std::string& caption);
  // What the last pass drew, in order. A pass that leaves groups open is closed by the kit.
  static std::vector<Control> LastPass();
};

}  // namespace engine
