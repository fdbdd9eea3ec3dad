// Message delivery down the panel's tree, the links, the scene notice and the delayed broadcast.
#include "ui/generic_panel_base.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "runtime/box.h"
#include "runtime/string.h"

namespace ui {

// Resolves and caches a panel's linked components and sends named messages to the receivers that
// Walk reaches. Scene notices leave through SendToPanel, while delayed messages wait in a
// coroutine that ends in Broadcast. The scene token ties SubscribeSceneLoaded to OnDestroy, with 0
// meaning not subscribed.
LookupType GenericPanelBase::LinkType(int) const { return LookupType::Of<engine::Component>(); }

// The weak cache keeps no component alive. A dead or empty slot is resolved again, so a failed
// look-up is retried on the next call. The slot must be 0 to 2, as the index is not checked.
rt::Ref<engine::Component> GenericPanelBase::Link(int slot) {
  rt::Ref<engine::Component> link = links_[slot].Lock();
  if (IsLive(link.get())) return link;
  link = CastTo<engine::Component>(ResolveLink(LinkType(slot), link, false));
  links_[slot] = link;
  return link;
}

void GenericPanelBase::SubscribeSceneLoaded() {
  if (scene_token_ != 0) return;
  // The handler's strong reference keeps the panel's memory valid until OnDestroy removes the
  // handler; IsLive tells whether the panel itself still lives.
  rt::Ref<GenericPanelBase> self(this);
  scene_token_ = engine::SceneManager::AddSceneLoadedHandler(
      [self](engine::Scene& scene, engine::LoadSceneMode mode) {
        if (IsLive(self.get())) self->BroadcastActiveScene(scene, mode);
      });
}

void GenericPanelBase::OnDestroy() {
  // Withdrawn here: a destroyed panel's notice would otherwise reach whatever panel the scene
  // still has, with the dead panel as sender.
  if (scene_token_ != 0) engine::SceneManager::RemoveSceneLoadedHandler(scene_token_);
  scene_token_ = 0;
}

// Reports the active scene, not the one passed in; after an additive load the two can differ.
void GenericPanelBase::BroadcastActiveScene(engine::Scene&, engine::LoadSceneMode) {
  SendToPanel(kSceneMessage,
              ObjectArray({rt::String::FromUtf8(ActiveSceneName()), rt::Box(ActiveSceneIndex())}));
}

std::string GenericPanelBase::ActiveSceneName() {
  auto scene = engine::SceneManager::GetActiveScene();
  return scene ? scene->Name() : std::string();
}

int GenericPanelBase::ActiveSceneIndex() {
  auto scene = engine::SceneManager::GetActiveScene();
  return scene ? scene->BuildIndex() : -1;
}

void GenericPanelBase::Broadcast(const std::string& name, const rt::Ref<rt::Object>& sender,
                                 const rt::Ref<rt::Array>& args) {
  // A null sender leaves the brackets empty: "Hud.Show" is logged as "Hud.Show <>".
  Log(name + kSenderOpen + (sender ? sender->ToString()->ToUtf8() : std::string()) + kSenderClose,
      kBroadcastLogLevel);
  Walk([&](engine::Transform& t) {
    // Loops over a copy, since a receiver may add or remove components while it handles the
    // message. IsLive skips a receiver that an earlier one destroyed.
    for (auto& c : std::vector(t.Owner()->Components())) {
      if (auto* receiver = dynamic_cast<MessageReceiver*>(c.get()); receiver && IsLive(receiver)) {
        receiver->OnMessage(name, sender, args);
      }
    }
    return true;
  });
}

void GenericPanelBase::Broadcast(const std::string& name, const rt::Ref<rt::Object>& sender) {
  Broadcast(name, sender, ObjectArray());
}

void GenericPanelBase::BroadcastDelayed(const std::string& name, rt::Ref<rt::Object> sender,
                                        rt::Ref<rt::Array> args, float delay) {
  if (!Owner() || !Owner()->ActiveInHierarchy()) {
    engine::Debug::LogWarning(TypeName() + kLogSeparator + "delayed " + name +
                              " not sent: the panel's object is inactive");
    return;
  }
  StartCoroutine(DelayedBroadcastRoutine(name, std::move(sender), std::move(args), delay));
}

namespace {

// Takes everything by value: the parameters then live in the coroutine's frame, where references
// could dangle once it suspends.
engine::Routine DelayedBroadcast(rt::Ref<GenericPanelBase> panel, std::string name,
                                 rt::Ref<rt::Object> sender, rt::Ref<rt::Array> args, float delay) {
  co_yield rt::MakeRef<engine::WaitForSeconds>(delay);
  // The panel may be destroyed during the wait; the message is then dropped.
  if (IsLive(panel.get())) panel->Broadcast(name, sender, args);
}

}  // namespace

rt::Ref<engine::Enumerator> GenericPanelBase::DelayedBroadcastRoutine(std::string name,
                                                                      rt::Ref<rt::Object> sender,
                                                                      rt::Ref<rt::Array> args,
                                                                      float delay) {
  return DelayedBroadcast(rt::Ref<GenericPanelBase>(this), std::move(name), std::move(sender),
                          std::move(args), delay)
      .ToEnumerator();
}

}  // namespace ui
