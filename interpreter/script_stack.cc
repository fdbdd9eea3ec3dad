// The per-thread interpreter stack.
#include "interpreter/script_stack.h"

#include <algorithm>
#include <memory>
#include <new>

namespace interp {

namespace {

// Slots are made this many at a time (64 KiB), so growth is rare and never on the call path.
constexpr size_t kChunkSlots = 4096;

}  // namespace

// The raw block is untouched memory: a large allocation's pages are given to the process only
// when first written, which happens as Grow makes their slots.
ScriptStack::ScriptStack(size_t slots)
    : base_(static_cast<ScriptSlot*>(::operator new(slots * sizeof(ScriptSlot)))),
      top_(base_),
      made_(base_),
      limit_(base_ + slots) {}

ScriptStack::~ScriptStack() {
  std::destroy(base_, made_);
  ::operator delete(base_);
}

void ScriptStack::Grow(size_t count) {
  if (count > static_cast<size_t>(limit_ - top_)) {
    ThrowInvalidOperation("The interpreter stack is exhausted (recursion too deep).");
  }
  ScriptSlot* wanted = top_ + count;
  ScriptSlot* end = made_ + std::min(kChunkSlots, static_cast<size_t>(limit_ - made_));
  if (end < wanted) end = wanted;
  std::uninitialized_default_construct(made_, end);
  made_ = end;
}

}  // namespace interp
