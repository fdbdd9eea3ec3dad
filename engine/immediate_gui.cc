// The immediate-mode GUI pass as a player service.
#include "engine/immediate_gui.h"

#include <algorithm>
#include <stdexcept>

#include "engine/log.h"
#include "engine/player.h"

namespace engine {
namespace {

// Runs the GUI pass once a frame and keeps what it drew. The state lives as a service of the
// running player, where the static Gui calls find it. While in_pass is set, drawers append
// controls to pass; at the end that list is copied to last for LastPass to return.
struct GuiState final : FrameService {
  void FrameUpdate() override;
  void Clear() override { drawers.clear(); }

  std::vector<GuiDrawer*> drawers;
  std::vector<std::string> clicks;
  std::vector<Gui::Control> pass, last;
  int depth = 0;
  bool in_pass = false;
};

GuiState& State() { return Player::Require().Service<GuiState>(); }

GuiState& InPass() {
  GuiState& s = State();
  if (!s.in_pass) throw std::logic_error("GUI calls are made only during the GUI pass");
  return s;
}

void GuiState::FrameUpdate() {
  pass.clear();
  depth = 0;
  in_pass = true;
  // A drawer may add or remove drawers while it draws: the pass runs over those present at its
  // start that are still registered.
  const std::vector<GuiDrawer*> present = drawers;
  for (GuiDrawer* d : present) {
    if (std::find(drawers.begin(), drawers.end(), d) == drawers.end()) continue;
    auto* behaviour = dynamic_cast<Behaviour*>(d);
    if (!behaviour || !IsAlive(behaviour) || !behaviour->IsActiveAndEnabled()) continue;
    // Holds a reference for the length of the call, since OnGUI may destroy its own behaviour.
    rt::Ref<Behaviour> keep(behaviour);
    try {
      d->OnGUI();
    } catch (const std::exception& fault) {
      // One drawer's failure is logged and the next still draws; controls it had already recorded
      // stay in the pass.
      Debug::LogError(std::string("GUI pass: ") + fault.what());
    }
  }
  // Closes groups left open, innermost first: a depth of 2 adds ends at depth 1 and then 0.
  while (depth > 0) {
    --depth;
    pass.push_back({Gui::Kind::kEnd, "", depth});
  }
  in_pass = false;
  // Clicks that no button took in this pass are dropped, not kept for a later one.
  clicks.clear();
  last = pass;
}

}  // namespace

void Gui::AddDrawer(GuiDrawer* drawer) {
  auto& drawers = State().drawers;
  if (std::find(drawers.begin(), drawers.end(), drawer) == drawers.end()) drawers.push_back(drawer);
}

void Gui::RemoveDrawer(GuiDrawer* drawer) { std::erase(State().drawers, drawer); }

void Gui::Label(const std::string& text) {
  GuiState& s = InPass();
  s.pass.push_back({Kind::kLabel, text, s.depth});
}

bool Gui::Button(const std::string& caption) {
  GuiState& s = InPass();
  s.pass.push_back({Kind::kButton, caption, s.depth});
  auto it = std::find(s.clicks.begin(), s.clicks.end(), caption);
  if (it == s.clicks.end()) return false;
  // One click answers one button: of two with the same caption, the first drawn returns true and
  // the second needs another click.
  s.clicks.erase(it);
  return true;
}

void Gui::BeginHorizontal() {
  GuiState& s = InPass();
  // The group is recorded at the depth outside it, and its contents one deeper. A label in a
  // top-level group gives begin 0, label 1, end 0.
  s.pass.push_back({Kind::kBeginHorizontal, "", s.depth++});
}

void Gui::BeginVertical() {
  GuiState& s = InPass();
  s.pass.push_back({Kind::kBeginVertical, "", s.depth++});
}

void Gui::EndLayoutGroup() {
  GuiState& s = InPass();
  if (s.depth == 0) throw std::logic_error("EndLayoutGroup: no layout group is open");
  s.pass.push_back({Kind::kEnd, "", --s.depth});
}

void Gui::Click(const std::string& caption) { State().clicks.push_back(caption); }

// Returns a copy; called during a pass, it still gives the previous one.
std::vector<Gui::Control> Gui::LastPass() { return State().last; }

}  // namespace engine
