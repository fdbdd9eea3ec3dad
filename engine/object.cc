// Engine object identity and the static object operations, which the player carries out.
#include "engine/object.h"

#include <atomic>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/player.h"

namespace engine {
namespace {

int32_t NextInstanceId() {
  // Ids start at 1. The atomic increment keeps them distinct across threads, and relaxed order is
  // enough because nothing else depends on it.
  static std::atomic<int32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Object::Object() : instance_id_(NextInstanceId()) {}
Object::Object(std::string name) : name_(std::move(name)), instance_id_(NextInstanceId()) {}
Object::~Object() = default;

void Object::Destroy(const Handle<Object>& object) {
  if (!object) return;
  // The queue holds a strong reference until the frame's end. Queuing an object twice is harmless,
  // since ProcessDestroys passes over destroyed ones.
  Player::Require().destroy_queue_.push_back(object.Ref());
}

void Object::DestroyImmediate(const Handle<Object>& object) {
  if (!object) return;
  // Teardown can drop the object's other references, so this one keeps it alive until DestroyNow
  // returns.
  rt::Ref<Object> keep = object.Ref();
  keep->DestroyNow();
}

void Object::DontDestroyOnLoad(const Handle<Object>& object) {
  GameObject* go = dynamic_cast<GameObject*>(object.get());
  if (!go) {
    // A component stands for its game object; other kinds of object are ignored.
    if (auto* c = dynamic_cast<Component*>(object.get())) go = c->Owner();
  }
  if (go) Player::Require().KeepAcrossLoads(go);
}

Handle<Object> Object::Instantiate(const Handle<Object>& original) {
  return Player::Require().Instantiate(original.Ref());
}

std::vector<rt::Ref<Component>> Object::ActiveComponents() {
  return Player::Require().ActiveComponents();
}

}  // namespace engine
