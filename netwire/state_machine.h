// A small table-driven state machine built at run time: states with their outgoing transitions,
// one current state. The frame reader and the socket channel know their tables when they are
// compiled and keep their state as an enum with a switch instead (NextFrameReadState,
// NextSocketState).
#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <vector>

namespace wire {

class StateEntry {
 public:
  explicit StateEntry(int state) : state_(state) {}
  int State() const { return state_; }
  void AddTransition(int transition, int target) { transitions_[transition] = target; }
  // The target of the transition, or -1 when this state does not know it.
  int TargetOf(int transition) const;

 private:
  int state_;
  std::map<int, int> transitions_;
};

class StateMachine {
 public:
  template <typename E>
  void AddStates(std::initializer_list<E> states) {
    for (E state : states) AddState(static_cast<int>(state));
  }
  void AddState(int state) { entries_.emplace_back(state); }

  template <typename E, typename T>
  void AddTransition(E from, E to, T transition) {
    AddTransitionIds(static_cast<int>(from), static_cast<int>(to), static_cast<int>(transition));
  }
  void AddTransitionIds(int from, int to, int transition);

  // Only while building: no lock.
  template <typename E>
  void SetCurrent(E state) {
    current_ = static_cast<int>(state);
  }

  // Moves along the transition; a transition the current state does not know changes nothing.
  // Returns the state after the step.
  template <typename T>
  int ApplyTransition(T transition) {
    return ApplyTransitionId(static_cast<int>(transition));
  }
  int ApplyTransitionId(int transition);

  int CurrentState() const;

 private:
  StateEntry* FindState(int state);

  std::vector<StateEntry> entries_;
  int current_ = 0;
  mutable std::mutex mutex_;
};

}  // namespace wire
