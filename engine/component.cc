// Components, behaviours and the coroutine host; lifecycle work is the player's.
#include "engine/component.h"

#include "engine/game_object.h"
#include "engine/player.h"

namespace engine {

// Shared component plumbing: a component answers for its name and transform through its owning
// game object, and hands destruction, enabling and coroutines to the running player.
Component::~Component() = default;

std::string Component::Name() const { return game_object_ ? game_object_->Name() : Object::Name(); }

void Component::SetName(std::string name) {
  if (game_object_) {
    game_object_->SetName(std::move(name));
  } else {
    Object::SetName(std::move(name));
  }
}

Handle<GameObject> Component::GetGameObject() const { return Handle<GameObject>(game_object_); }

Handle<Transform> Component::GetTransform() const {
  return game_object_ ? game_object_->GetTransform() : nullptr;
}

void Component::DestroyNow() { Player::Require().DestroyComponentNow(this); }

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // An unattached behaviour only records the flag, so no player is needed yet;
  // GameObject::AddComponent makes this same call once the owner is set. The flag is written first
  // because the refresh comes after the change it reports.
  if (Owner()) Player::Require().RefreshBehaviour(this);
}

rt::Ref<Coroutine> MonoBehaviour::StartCoroutine(rt::Ref<rt::Object> routine) {
  return Player::Require().StartRoutine(this, std::move(routine));
}

void MonoBehaviour::StopCoroutine(const rt::Ref<Coroutine>& routine) {
  if (routine) Player::Require().StopRoutine(this, routine.get());
}

void MonoBehaviour::StopAllCoroutines() { Player::Require().StopRoutinesOf(this); }

}  // namespace engine
