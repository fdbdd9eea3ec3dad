// The thread-local block lists and their release at a thread's end.
#include "interpreter/small_blocks.h"

namespace interp {

constinit thread_local SmallBlocks::Lists SmallBlocks::t_lists = {};

SmallBlocks::Drain::~Drain() {
  t_lists.ended = true;
  for (Block*& head : t_lists.heads) {
    while (Block* b = head) {
      head = b->next;
      ::operator delete(b);
    }
  }
}

void SmallBlocks::Register() {
  // Constructed on first use, so its destructor runs when this thread ends.
  thread_local Drain drain;
  t_lists.drained = true;
}

}  // namespace interp
