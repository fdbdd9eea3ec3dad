// Hands parameterless actions from any thread to the engine's main thread: Enqueue appends under
// a lock; the queue component's Update runs, in posting order, everything posted before that
// frame. An action posted while the queue runs waits for the next frame; an action that throws
// ends the frame's run (the engine logs it) and the ones behind it run first next frame.
//
//   fw::MainThreadQueue::Instance()->Enqueue([] { ... });
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace fw {

class MainThreadQueue : public engine::MonoBehaviour {
 public:
  using Action = std::function<void()>;

  // Main thread: the stored queue, else one found in the loaded scenes, else a new one on a new
  // object kept across scene loads.
  static engine::Handle<MainThreadQueue> Instance();

  // Any thread. Throws std::invalid_argument for an empty action.
  void Enqueue(Action action);

  void Update() override;

 private:
  void MoveQueued();

  std::mutex mutex_;
  std::vector<Action> pending_;  // guarded by mutex_
  std::deque<Action> to_run_;    // main thread only
};

}  // namespace fw
