// The per-thread interpreter stack: one contiguous block of slots from which every frame takes
// its arguments, locals and evaluation stack, so entering a method allocates nothing on the heap.
// A call's arguments are the caller's topmost evaluation-stack slots, taken over in place. The
// block's address space is taken whole up front, but its slots are made only as frames first
// reach them, so a thread context costs little until its code recurses deeply.
#pragma once

#include <cstddef>

#include "interpreter/script_slot.h"

namespace interp {

class ScriptStack {
 public:
  // Room for deep recursion of ordinary methods (16 bytes a slot).
  static constexpr size_t kDefaultSlots = size_t{1} << 20;

  explicit ScriptStack(size_t slots = kDefaultSlots);
  ~ScriptStack();
  ScriptStack(const ScriptStack&) = delete;
  ScriptStack& operator=(const ScriptStack&) = delete;

  ScriptSlot* Top() const { return top_; }
  // Reserves `count` slots above the top; raises an overflow fault when the stack is exhausted.
  ScriptSlot* Reserve(size_t count) {
    if (count > static_cast<size_t>(made_ - top_)) Grow(count);
    ScriptSlot* start = top_;
    top_ += count;
    return start;
  }
  // Gives back every slot from `start` upwards, releasing the references they hold.
  void ReleaseTo(ScriptSlot* start) {
    while (top_ > start) (--top_)->Pop();
  }
  // The same when only the slots below `live` can hold references (the free evaluation-stack
  // slots above a frame's top hold none).
  void ReleaseTo(ScriptSlot* start, ScriptSlot* live) {
    top_ = live;
    ReleaseTo(start);
  }
  // Moves the top without clearing: the caller owns the slots in between as live values.
  void SetTop(ScriptSlot* top) { top_ = top; }
  ScriptSlot* Base() const { return base_; }
  size_t Capacity() const { return static_cast<size_t>(limit_ - base_); }
  // How many slots have been made so far (the high-water mark, in whole chunks).
  size_t Made() const { return static_cast<size_t>(made_ - base_); }

 private:
  // Makes slots up to at least `count` above the top; raises the overflow fault past the limit.
  void Grow(size_t count);

  ScriptSlot* base_;
  ScriptSlot* top_;
  ScriptSlot* made_;  // slots [base_, made_) exist
  ScriptSlot* limit_;
};

}  // namespace interp
