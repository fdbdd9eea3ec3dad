// One place of the evaluation stack, a local or an argument: a numeric cell held inline, or a
// strong reference to an object (none included), or on the evaluation stack an object borrowed
// from the local or argument it was loaded from. Slots copy like values; only object slots touch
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
  // A copy or a move of a borrowed slot owns its reference: only the loading instruction's own
  // slot may borrow.
  ScriptSlot(const ScriptSlot& other) : v_(other.v_) { Own(); }
  ScriptSlot(ScriptSlot&& other) noexcept : v_(other.v_) {
    if (v_.kind == kBorrowedKind) Own();
    other.v_.kind = kObjectKind;
    other.v_.object = nullptr;
  }
  ~ScriptSlot() { Drop(); }

  ScriptSlot& operator=(const ScriptSlot& other) {
    if (this != &other) {
      if (other.v_.kind >= kObjectKind && other.v_.object) other.v_.object->AddRef();
      Drop();
      v_ = other.v_;
      if (v_.kind == kBorrowedKind) v_.kind = kObjectKind;
    }
    return *this;
  }
  ScriptSlot& operator=(ScriptSlot&& other) noexcept {
    if (this != &other) {
      // The new value's reference is taken before the old one goes: both may be one object.
      const bool borrowed = other.v_.kind == kBorrowedKind;
      if (borrowed) other.v_.object->AddRef();
      Drop();
      v_ = other.v_;
      if (borrowed) v_.kind = kObjectKind;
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
  // hold stale cells or borrowed objects. Push fills a free slot without releasing what it held;
  // Pop frees a slot, writing only when it holds a reference.
  [[gnu::always_inline]] void Push(const ScriptSlot& other) {
    assert(!HoldsReference());
    v_ = other.v_;
    Own();
  }
  [[gnu::always_inline]] void Push(const ScriptValue& cell) {
    assert(!HoldsReference());
    v_ = cell;
  }
  // Pushes the value of a local or argument without taking a reference: only for a load whose
  // value is used before anything can change or give up that local or argument.
  [[gnu::always_inline]] void PushBorrowed(const ScriptSlot& owner) {
    assert(!HoldsReference());
    v_ = owner.v_;
    if (v_.kind == kObjectKind && v_.object) v_.kind = kBorrowedKind;
  }
  [[gnu::always_inline]] void Pop() {
    if (HoldsReference()) {
      v_.object->Release();
      v_.object = nullptr;
    }
  }

  bool IsCell() const { return v_.kind < kObjectKind; }
  // Whether the slot holds a counted reference (not a cell, none or a borrowed object).
  bool Owns() const { return HoldsReference(); }
  bool IsNull() const { return v_.kind == kObjectKind && v_.object == nullptr; }
  ScriptValue& Cell() { return v_; }
  const ScriptValue& Cell() const { return v_; }
  // The object held (null for none); only meaningful when !IsCell().
  rt::Object* Object() const { return v_.kind >= kObjectKind ? v_.object : nullptr; }
  rt::Ref<rt::Object> Ref() const { return rt::Ref<rt::Object>(Object()); }
  // Takes the reference out, leaving none.
  rt::Ref<rt::Object> TakeRef() {
    if (v_.kind < kObjectKind) return nullptr;
    rt::Object* o = std::exchange(v_.object, nullptr);
    if (v_.kind == kBorrowedKind) {
      v_.kind = kObjectKind;
      return rt::Ref<rt::Object>(o);
    }
    return rt::Ref<rt::Object>::Adopt(o);
  }

 private:
  bool HoldsReference() const { return v_.kind == kObjectKind && v_.object; }
  // Makes a copied object value one this slot owns.
  void Own() {
    if (v_.kind >= kObjectKind) {
      v_.kind = kObjectKind;
      if (v_.object) v_.object->AddRef();
    }
  }
  void Drop() {
    if (HoldsReference()) v_.object->Release();
  }

  ScriptValue v_;
};

static_assert(sizeof(ScriptSlot) == 16, "a slot is two words");

}  // namespace interp
