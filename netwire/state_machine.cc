// Table-driven state machine used by the frame reader and the socket channel.
#include "netwire/state_machine.h"

namespace wire {

// Looks up and applies transitions in a table filled at run time. Since -1 means no target, only
// targets of 0 or more are ever entered.
int StateEntry::TargetOf(int transition) const {
  auto it = transitions_.find(transition);
  return it == transitions_.end() ? -1 : it->second;
}

void StateMachine::AddTransitionIds(int from, int to, int transition) {
  // The from state has to be added first; otherwise the transition is not recorded.
  if (StateEntry* entry = FindState(from)) entry->AddTransition(transition, to);
}

int StateMachine::ApplyTransitionId(int transition) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (StateEntry* entry = FindState(current_)) {
    int target = entry->TargetOf(transition);
    if (target >= 0) current_ = target;
  }
  return current_;
}

int StateMachine::CurrentState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

StateEntry* StateMachine::FindState(int state) {
  // With duplicate states the first entry wins. The pointer is valid only until another state is
  // added, which may move the entries.
  for (StateEntry& entry : entries_) {
    if (entry.State() == state) return &entry;
  }
  return nullptr;
}

}  // namespace wire
