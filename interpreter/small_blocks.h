// Thread-local free lists of small blocks for the objects the interpreter makes and drops at a
// high rate (structure values, objects, managed addresses): a block freed goes back to its size's
// list on the freeing thread, and the next allocation of that size there takes it without the
// general allocator. Each list keeps a bounded number of blocks; the others go back to the
// allocator, and so do the kept ones when the thread ends.
#pragma once

#include <cstddef>
#include <new>

namespace interp {

#if defined(__SANITIZE_ADDRESS__)
#define INTERP_POOLED_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INTERP_POOLED_BLOCKS 0
#endif
#endif
#ifndef INTERP_POOLED_BLOCKS
#define INTERP_POOLED_BLOCKS 1
#endif

class SmallBlocks {
 public:
  // Under AddressSanitizer every block comes from the allocator, so a use after free is caught.
  static constexpr bool kPooled = INTERP_POOLED_BLOCKS;
  // Blocks up to this size are pooled, in classes of kGranule bytes.
  static constexpr size_t kGranule = 16;
  static constexpr size_t kLargest = 256;

  static void* Allocate(size_t size) {
    if (!kPooled || size > kLargest) return ::operator new(size);
    const size_t c = ClassOf(size);
    if (Block* b = t_lists.heads[c]) {
      t_lists.heads[c] = b->next;
      --t_lists.counts[c];
      return b;
    }
    return ::operator new(c* kGranule);
  }
  static void Free(void* p, size_t size) {
    if (kPooled && size <= kLargest && !t_lists.ended) {
      const size_t c = ClassOf(size);
      if (t_lists.counts[c] < kKeptPerClass) {
        if (t_lists.counts[c] == 0 && !t_lists.drained) Register();
        auto* b = static_cast<Block*>(p);
        b->next = t_lists.heads[c];
        t_lists.heads[c] = b;
        ++t_lists.counts[c];
        return;
      }
    }
    ::operator delete(p);
  }

 private:
  static constexpr size_t kClasses = kLargest / kGranule + 1;
  static constexpr size_t kKeptPerClass = 1024;
  struct Block {
    Block* next;
  };
  // Trivially destructible, so it stays usable by destructors that run late in the thread's end.
  struct Lists {
    Block* heads[kClasses];
    size_t counts[kClasses];
    bool drained;  // a Drain is registered for the thread's end
    bool ended;    // the thread's lists are gone: blocks go straight back to the allocator
  };
  struct Drain {
    ~Drain();
  };
  static void Register();
  static size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule; }

  static constinit thread_local Lists t_lists;
};

}  // namespace interp
