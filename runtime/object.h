// The root of the managed object model: every value the loaded module can hold is an rt::Object,
// owned through intrusive reference counts (rt::Ref) and observed through weak references
// (rt::WeakRef) where a strong hold would close a cycle through the holder.
//
// API overview:
//   Object            base class; AddRef/Release, GetType, ToString, Equals, GetHashCode,
//                     VisitReferences (lists held managed references for a future cycle collector)
//   Ref<T>            strong intrusive pointer; MakeRef<T>(args...) creates an object
//   WeakRef<T>        weak pointer; Lock() gives a Ref<T> while the object lives
//   StaticRefCast / DynamicRefCast   casts that keep the reference
//   NativeCast<C>(obj)  dynamic_cast that also looks through an object's native base instance
//   Equals(a, b)      the static Object.Equals: identity, then a->Equals(b)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace rt {

class Object;
class String;
class Type;

// A strong, intrusive reference. Null by default.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}  // NOLINT(google-explicit-constructor)
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : p_(other.Detach()) {}  // NOLINT(google-explicit-constructor)
  ~Ref() {
    if (p_) p_->Release();
  }

  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Gives up ownership without releasing; the caller now owns one reference.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Wraps a pointer whose reference the caller already owns.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

namespace detail {
// Takes the first reference of a new object without a locked instruction where it can.
struct FirstReference {
  template <typename T>
  static Ref<T> Of(T* p);
};
}  // namespace detail

template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
  return detail::FirstReference::Of(new T(std::forward<Args>(args)...));
}

// Casts that keep the reference; Dynamic returns null when the object is not a U.
template <typename U, typename T>
Ref<U> StaticRefCast(const Ref<T>& r) {
  return Ref<U>(static_cast<U*>(r.get()));
}
template <typename U, typename T>
Ref<U> DynamicRefCast(const Ref<T>& r) {
  return Ref<U>(dynamic_cast<U*>(r.get()));
}

namespace detail {

// Shared between an object and its weak references; outlives the object while weak references
// remain. The mutex orders "a weak reference takes a strong one" against "the last strong
// reference goes away", so a weak lock never revives an object that is being destroyed.
struct WeakControl {
  std::mutex mutex;
  Object* object;
  std::atomic<uint32_t> holders{1};  // the object itself plus every weak reference

  explicit WeakControl(Object* o) : object(o) {}
  void AddHolder() { holders.fetch_add(1, std::memory_order_relaxed); }
  void DropHolder() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

}  // namespace detail

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    if (auto* control = weak_.load(std::memory_order_acquire)) control->DropHolder();
  }

  void AddRef() const { strong_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    // The sole strong reference of an object that never had a weak one: no other thread can
    // reach the object, so it can go without a locked decrement.
    if (strong_.load(std::memory_order_acquire) == 1 &&
        weak_.load(std::memory_order_acquire) == nullptr) {
      Destroy();
      return;
    }
    if (strong_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    auto* control = weak_.load(std::memory_order_acquire);
    if (control) {
      std::lock_guard<std::mutex> lock(control->mutex);
      control->object = nullptr;
    }
    Destroy();
  }
  uint32_t RefCount() const { return strong_.load(std::memory_order_relaxed); }

  // The run-time type. Classes bound through the binding layer are found by their C++ class;
  // objects whose type is chosen per instance (boxes, arrays, delegates, instances of constructed
  // generic types) override it. An unbound class reports System.Object.
  virtual Type* GetType() const;
  // Object.ToString: the full name of the type unless overridden.
  virtual Ref<String> ToString() const;
  // Object.Equals: identity unless overridden (value types compare their values).
  virtual bool Equals(const Object* other) const { return this == other; }
  // Object.GetHashCode: identity-based unless overridden together with Equals.
  virtual int32_t GetHashCode() const {
    size_t h = IdentityHash();
    return static_cast<int32_t>(h ^ (h >> 32));
  }
  // Calls visit for every managed object this one holds a strong reference to. Holders of
  // managed references override it so that a cycle collector can walk the object graph.
  virtual void VisitReferences(const std::function<void(Object*)>& /*visit*/) const {}
  // What an assignment stores (rt::CopyValue): value-type boxes give a copy, anything else itself.
  // A virtual rather than a cast because collections ask it on every store and load.
  virtual Ref<Object> AssignedValue() const { return Ref<Object>(const_cast<Object*>(this)); }
  // The native object this one stands on when its class (one the module declares) derives from a
  // native class: native code that recognises objects by their own class (a codec mapping the
  // native list type) looks through it. None for every other object.
  virtual Object* NativeBaseInstance() const { return nullptr; }

  // The address-based hash the platform gives an object that does not override its hash.
  size_t IdentityHash() const { return std::hash<const void*>()(this); }

 private:
  template <typename T>
  friend class WeakRef;
  friend struct detail::FirstReference;

  detail::WeakControl* WeakControlBlock() const {
    auto* control = weak_.load(std::memory_order_acquire);
    if (control) return control;
    auto* fresh = new detail::WeakControl(const_cast<Object*>(this));
    if (weak_.compare_exchange_strong(control, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return control;
  }

  // Takes a strong reference unless the count already reached zero.
  bool TryAddRef() const {
    uint32_t count = strong_.load(std::memory_order_relaxed);
    while (count != 0) {
      if (strong_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

  // Deletes an object no one references any more. An object released while another one is being
  // deleted on the same thread waits in a list that the outermost deletion drains, so freeing a
  // long chain or a deep tree takes bounded native stack whatever its shape.
  void Destroy() const;

  mutable std::atomic<uint32_t> strong_{0};
  mutable std::atomic<detail::WeakControl*> weak_{nullptr};
};

template <typename T>
Ref<T> detail::FirstReference::Of(T* p) {
  // A constructor that handed out references of its own leaves a count to add to.
  if (p->strong_.load(std::memory_order_relaxed) == 0) {
    p->strong_.store(1, std::memory_order_relaxed);
  } else {
    p->AddRef();
  }
  return Ref<T>::Adopt(p);
}

// The static Object.Equals: both none, the same object, or a->Equals(b).
inline bool Equals(const Object* a, const Object* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(b);
}

// A weak reference: does not keep its object alive; Lock gives a strong one while it lives.
template <typename T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(const Ref<T>& r) {  // NOLINT(google-explicit-constructor)
    if (r) {
      control_ = r->WeakControlBlock();
      control_->AddHolder();
    }
  }
  WeakRef(const WeakRef& other) : control_(other.control_) {
    if (control_) control_->AddHolder();
  }
  WeakRef(WeakRef&& other) noexcept : control_(std::exchange(other.control_, nullptr)) {}
  ~WeakRef() {
    if (control_) control_->DropHolder();
  }
  WeakRef& operator=(WeakRef other) noexcept {
    std::swap(control_, other.control_);
    return *this;
  }

  Ref<T> Lock() const {
    if (!control_) return nullptr;
    std::lock_guard<std::mutex> lock(control_->mutex);
    Object* o = control_->object;
    if (!o || !o->TryAddRef()) return nullptr;
    return Ref<T>::Adopt(static_cast<T*>(o));
  }
  bool Expired() const { return !Lock(); }

 private:
  detail::WeakControl* control_ = nullptr;
};

// The object as a C, or its native base instance as a C (an object of a module class derived from
// the native class C): how native code recognises its own classes in what the module hands it.
template <typename C>
C* NativeCast(Object* o) {
  if (!o) return nullptr;
  if (C* c = dynamic_cast<C*>(o)) return c;
  Object* base = o->NativeBaseInstance();
  return base ? dynamic_cast<C*>(base) : nullptr;
}
template <typename C>
const C* NativeCast(const Object* o) {
  return NativeCast<C>(const_cast<Object*>(o));
}

}  // namespace rt
