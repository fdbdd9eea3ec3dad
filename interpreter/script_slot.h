// One place of the evaluation stack, a local or an argument: a numeric cell held inline, or a
// strong reference to an object (none included). Slots copy like values; only object slots touch
// reference counts.
#pragma once

#include <cassert>
#include <utility>

#include "interpreter/script_value.h"
#include "runtime/object.h"

namespace interp {

class ScriptSlot {
 public:
  ScriptSlot() {
    v_.kind = kObjectKind;
    v_.object = nullptr;
  }
  ScriptSlot(const ScriptValue& cell) : v_(cell) {}  // NOLINT(google-explicit-constructor)
  ScriptSlot(std::nullptr_t) : ScriptSlot() {}       // NOLINT(google-explicit-constructor)
  template <typename T>
  ScriptSlot(const rt::Ref<T>& ref) {  // NOLINT(google-explicit-constructor)
    v_.kind = kObjectKind;
    v_.object = ref.get();
    if (v_.object) v_.object->AddRef();
  }
  template <typename T>
  ScriptSlot(rt::Ref<T>&& ref) {  // NOLINT(google-explicit-constructor)
    v_.kind = kObjectKind;
    v_.object = ref.Detach();
  }
  ScriptSlot(const ScriptSlot& other) : v_(other.v_) {
    if (v_.kind == kObjectKind && v_.object) v_.object->AddRef();
  }
  ScriptSlot(ScriptSlot&& other) noexcept : v_(other.v_) {
    other.v_.kind = kObjectKind;
    other.v_.object = nullptr;
  }
  ~ScriptSlot() { Drop(); }

  ScriptSlot& operator=(const ScriptSlot& other) {
    if (this != &other) {
      if (other.v_.kind == kObjectKind && other.v_.object) other.v_.object->AddRef();
      Drop();
      v_ = other.v_;
    }
    return *this;
  }
  ScriptSlot& operator=(ScriptSlot&& other) noexcept {
    if (this != &other) {
      Drop();
      v_ = other.v_;
      other.v_.kind = kObjectKind;
      other.v_.object = nullptr;
    }
    return *this;
  }
  ScriptSlot& operator=(const ScriptValue& cell) {
    Drop();
    v_ = cell;
    return *this;
  }

  // The evaluation stack keeps its free slots (above the top) free of references; they may still
  // hold stale cells. Push fills a free slot without releasing what it held; Pop frees a slot,
  // writing only when it holds a reference.
  [[gnu::always_inline]] void Push(const ScriptSlot& other) {
    assert(!HoldsReference());
    v_ = other.v_;
    if (HoldsReference()) v_.object->AddRef();
  }
  [[gnu::always_inline]] void Push(const ScriptValue& cell) {
    assert(!HoldsReference());
    v_ = cell;
  }
  [[gnu::always_inline]] void Pop() {
    if (HoldsReference()) {
      v_.object->Release();
      v_.object = nullptr;
    }
  }

  bool IsCell() const { return v_.kind != kObjectKind; }
  bool IsNull() const { return v_.kind == kObjectKind && v_.object == nullptr; }
  ScriptValue& Cell() { return v_; }
  const ScriptValue& Cell() const { return v_; }
  // The object held (null for none); only meaningful when !IsCell().
  rt::Object* Object() const { return v_.kind == kObjectKind ? v_.object : nullptr; }
  rt::Ref<rt::Object> Ref() const { return rt::Ref<rt::Object>(Object()); }
  // Takes the reference out, leaving none.
  rt::Ref<rt::Object> TakeRef() {
    if (v_.kind != kObjectKind) return nullptr;
    rt::Object* o = std::exchange(v_.object, nullptr);
    return rt::Ref<rt::Object>::Adopt(o);
  }

 private:
  bool HoldsReference() const { return v_.kind == kObjectKind && v_.object; }
  void Drop() {
    if (HoldsReference()) v_.object->Release();
  }

  ScriptValue v_;
};

static_assert(sizeof(ScriptSlot) == 16, "a slot is two words");

}  // namespace interp
