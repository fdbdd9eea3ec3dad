// Delegates: objects of a delegate type (a type whose Invoke method gives the signature) over a
// target and a method, or over a native callable; multicast through Combine / Remove, invoked in
// order; equal when type, target and method are.
//
// API overview:
//   CreateDelegate(type, target, method)   Delegate.CreateDelegate; Argument fault when the
//                                           method does not fit the signature or the target
//   Delegate::FromCallable(type, fn, target, identity, method_name)
//                                           a delegate over native code (the interpreter's
//                                           closures); equal to another with the same type,
//                                           target and identity
//   Delegate::Combine(a, b), Delegate::Remove(source, value)
//   d->Invoke(args)                         runs every entry in order, returns the last result
//   d->InvocationList(), d->Target(), d->Method()
//   DelegateCache                           a per-object cache of delegates over its own
//                                           methods, held weakly so it closes no cycle
#pragma once

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class Delegate final : public Object {
 public:
  using Callable = std::function<Ref<Object>(std::span<Ref<Object>> args)>;

  // method_name names the method behind the callable (an interpreted method has no MethodInfo).
  static Ref<Delegate> FromCallable(Type* type, Callable callable, Ref<Object> target = nullptr,
                                    const void* identity = nullptr, std::string method_name = {});

  Type* DelegateType() const { return type_; }
  const Ref<Object>& Target() const { return target_; }
  MethodInfo* Method() const { return method_; }
  // The name of the method behind the delegate (the last entry's for a multicast one), bound or
  // interpreted; empty when there is none.
  std::string MethodName() const;
  const void* Identity() const { return identity_; }
  // The single delegates this one calls, in order (itself when it is not multicast).
  std::vector<Ref<Delegate>> InvocationList() const;

  // Runs each entry with the same arguments (by-ref write-backs of one entry are seen by the
  // next) and returns the result of the last.
  Ref<Object> Invoke(std::span<Ref<Object>> args) const;

  // Delegate.Combine: none-tolerant; both must be of the same type (Argument fault otherwise).
  static Ref<Delegate> Combine(const Ref<Delegate>& a, const Ref<Delegate>& b);
  // Delegate.Remove: takes out the last occurrence of value's invocation list; none when nothing
  // remains.
  static Ref<Delegate> Remove(const Ref<Delegate>& source, const Ref<Delegate>& value);

  Type* GetType() const override { return type_; }
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  friend Ref<Delegate> CreateDelegate(Type*, Ref<Object>, MethodInfo*);
  Delegate(Type* type, Ref<Object> target, MethodInfo* method, Callable callable,
           const void* identity);
  bool SameEntry(const Delegate& other) const;

  Type* type_;
  Ref<Object> target_;
  MethodInfo* method_ = nullptr;
  Callable callable_;
  const void* identity_ = nullptr;
  std::string method_name_;
  std::vector<Ref<Delegate>> list_;  // empty for a single delegate
};

Ref<Delegate> CreateDelegate(Type* delegate_type, Ref<Object> target, MethodInfo* method);

// True when a method with these parameter and return types can stand behind the delegate type:
// the same count, each delegate parameter assignable to the method's (by-ref types equal), the
// method's return type assignable to the delegate's (value types exactly).
bool SignatureFits(Type* delegate_type, MethodInfo* method);

// Delegates an object made over its own methods. The delegates hold the object strongly; the
// cache holds them weakly, so dropping the object frees both.
class DelegateCache {
 public:
  // The cached delegate for key, or the one make() returns, which is then cached.
  Ref<Delegate> GetOrCreate(const void* key, const std::function<Ref<Delegate>()>& make);

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, WeakRef<Delegate>> entries_;
};

}  // namespace rt
