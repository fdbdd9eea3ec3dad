// The main-thread action queue: posting under the lock, running outside it.
#include "framework/main_thread_queue.h"

#include <stdexcept>

#include "engine/game_object.h"

namespace fw {
namespace {

// Keeps one shared queue component and runs posted actions in its Update. Actions wait in a locked
// list until MoveQueued shifts them to a second list, which is run without the lock, so an action
// may itself call Enqueue.
engine::Handle<MainThreadQueue>& Stored() {
  static engine::Handle<MainThreadQueue> stored;
  return stored;
}

}  // namespace

engine::Handle<MainThreadQueue> MainThreadQueue::Instance() {
  auto& stored = Stored();
  if (stored) return stored;
  stored = engine::Object::FindObjectOfType<MainThreadQueue>();
  if (!stored) {
    auto object = engine::GameObject::Create("MainThreadQueue");
    engine::Object::DontDestroyOnLoad(object);
    stored = object->AddComponent<MainThreadQueue>();
  }
  return stored;
}

void MainThreadQueue::Enqueue(Action action) {
  if (!action) throw std::invalid_argument("MainThreadQueue::Enqueue: the action is none");
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(action));
}

void MainThreadQueue::MoveQueued() {
  std::lock_guard<std::mutex> lock(mutex_);
  // New actions go behind those left over from a run that was cut short.
  for (auto& action : pending_) to_run_.push_back(std::move(action));
  pending_.clear();
}

void MainThreadQueue::Update() {
  MoveQueued();
  while (!to_run_.empty()) {
    // Taken off the list before it runs, so an action that throws is not repeated.
    Action action = std::move(to_run_.front());
    to_run_.pop_front();
    action();
  }
}

}  // namespace fw
