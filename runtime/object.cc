// The default behaviour of Object's virtual members, and the deletion of released objects.
#include "runtime/object.h"

#include <cstdlib>
#include <typeindex>

#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace rt {

namespace {

// Objects waiting for deletion on one thread: a stack kept in a few inline places, spilling to the
// heap for wide or long graphs. Trivially destructible so that objects released while other
// thread-local holders go away at thread exit still find it intact.
struct PendingDeletions {
  static constexpr size_t kInline = 64;
  bool draining;
  size_t size;
  size_t spill_capacity;
  const Object** spill;
  const Object* inline_objects[kInline];

  void Push(const Object* object) {
    if (size < kInline) {
      inline_objects[size++] = object;
      return;
    }
    size_t at = size - kInline;
    if (at == spill_capacity) {
      size_t grown = spill_capacity ? spill_capacity * 2 : 256;
      auto* bigger = static_cast<const Object**>(std::realloc(spill, grown * sizeof(Object*)));
      if (!bigger) std::abort();  // a deletion cannot fail half way and leave the graph behind
      spill = bigger;
      spill_capacity = grown;
    }
    spill[at] = object;
    ++size;
  }
  const Object* Pop() {
    --size;
    return size < kInline ? inline_objects[size] : spill[size - kInline];
  }
};

constinit thread_local PendingDeletions pending{};

}  // namespace

void Object::Destroy() const {
  if (pending.draining) {
    pending.Push(this);
    return;
  }
  pending.draining = true;
  delete this;
  while (pending.size != 0) delete pending.Pop();
  std::free(pending.spill);
  pending.spill = nullptr;
  pending.spill_capacity = 0;
  pending.draining = false;
}

Type* Object::GetType() const {
  Type* type = detail::Registry().TypeOfNative(std::type_index(typeid(*this)));
  return type ? type : Core().Object;
}

Ref<String> Object::ToString() const { return String::FromUtf8(GetType()->FullName()); }

}  // namespace rt
