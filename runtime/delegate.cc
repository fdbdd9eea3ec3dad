// Delegate objects: creation with signature checks, multicast lists, invocation, equality.
#include "runtime/delegate.h"

#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace rt {

// Checks nothing: FromCallable and CreateDelegate validate first. Combine and Remove pass neither
// method nor callable and fill list_ right afterwards.
Delegate::Delegate(Type* type, Ref<Object> target, MethodInfo* method, Callable callable,
                   const void* identity)
    : type_(type),
      target_(std::move(target)),
      method_(method),
      callable_(std::move(callable)),
      identity_(identity) {}

Ref<Delegate> Delegate::FromCallable(Type* type, Callable callable, Ref<Object> target,
                                     const void* identity, std::string method_name) {
  if (!type || !type->IsDelegate()) {
    Throw(ExceptionKind::kArgument, "Type must derive from Delegate.");
  }
  // method_ stays null here, which is what sends Invoke to the callable and MethodName to the
  // stored name.
  Ref<Delegate> d(new Delegate(type, std::move(target), nullptr, std::move(callable), identity));
  d->method_name_ = std::move(method_name);
  return d;
}

std::string Delegate::MethodName() const {
  if (!list_.empty()) return list_.back()->MethodName();
  return method_ ? method_->Name() : method_name_;
}

bool SignatureFits(Type* delegate_type, MethodInfo* method) {
  MethodInfo* invoke = delegate_type->DelegateInvokeMethod();
  if (!invoke || method->IsConstructor() || method->IsGenericMethodDefinition()) return false;
  const auto& want = invoke->Parameters();
  const auto& have = method->Parameters();
  if (want.size() != have.size()) return false;
  auto fits = [](Type* to, Type* from) {
    if (to == from) return true;
    // Variance applies to references only. A value type may be assignable to Object, yet it has
    // another representation, so such pairs must be identical, as by-ref types must.
    if (to->IsValueType() || from->IsValueType() || to->IsByRef() || from->IsByRef()) return false;
    return to->IsAssignableFrom(from);
  };
  for (size_t i = 0; i < want.size(); ++i) {
    // The delegate's caller supplies want[i] and the method receives it, so the method's type is
    // the target of the assignment. A delegate taking String can bind a method taking Object, but
    // not the reverse.
    if (!fits(have[i].type.Get(), want[i].type.Get())) return false;
  }
  // The direction turns round for the result, which flows from the method back to the delegate's
  // caller.
  return fits(invoke->ReturnType(), method->ReturnType());
}

Ref<Delegate> CreateDelegate(Type* delegate_type, Ref<Object> target, MethodInfo* method) {
  if (!delegate_type || !method) Throw(ExceptionKind::kArgumentNull);
  if (!delegate_type->IsDelegate()) {
    Throw(ExceptionKind::kArgument, "Type must derive from Delegate.\nParameter name: type");
  }
  // Must follow the IsDelegate test, since the signature is read from the delegate type's Invoke
  // method.
  if (!SignatureFits(delegate_type, method)) {
    Throw(ExceptionKind::kArgument,
          "Cannot bind to the target method because its signature or security transparency is "
          "not compatible with that of the delegate type.");
  }
  if (method->IsStatic()) {
    // A static method ignores its target, and dropping it makes delegates of one type over the
    // same static method equal whatever target was passed.
    target = nullptr;
  } else if (!target || !method->DeclaringType()->IsInstanceOfType(target.get())) {
    Throw(ExceptionKind::kArgument, "Error binding to target method.");
  }
  return Ref<Delegate>(new Delegate(delegate_type, std::move(target), method, nullptr, nullptr));
}

std::vector<Ref<Delegate>> Delegate::InvocationList() const {
  if (!list_.empty()) return list_;
  return {Ref<Delegate>(const_cast<Delegate*>(this))};
}

Ref<Object> Delegate::Invoke(std::span<Ref<Object>> args) const {
  if (!list_.empty()) {
    Ref<Object> result;
    // Entries share one args span. An exception from an entry leaves the loop, so the entries
    // after it do not run.
    for (const auto& entry : list_) result = entry->Invoke(args);
    return result;
  }
  if (method_) return method_->Invoke(target_, args);
  return callable_(args);
}

Ref<Delegate> Delegate::Combine(const Ref<Delegate>& a, const Ref<Delegate>& b) {
  // Also covers two empty operands, where the result is empty.
  if (!a) return b;
  if (!b) return a;
  if (a->type_ != b->type_) Throw(ExceptionKind::kArgument, "Delegates must be of the same type.");
  Ref<Delegate> combined(new Delegate(a->type_, nullptr, nullptr, nullptr, nullptr));
  // Lists are flattened, never nested: combining [A, B] with C gives [A, B, C]. SameEntry and
  // GetHashCode rely on entries being single delegates. Both operands stay unchanged because
  // InvocationList returns a copy.
  combined->list_ = a->InvocationList();
  for (auto& entry : b->InvocationList()) combined->list_.push_back(std::move(entry));
  return combined;
}

Ref<Delegate> Delegate::Remove(const Ref<Delegate>& source, const Ref<Delegate>& value) {
  if (!source) return nullptr;
  if (!value) return source;
  std::vector<Ref<Delegate>> from = source->InvocationList();
  std::vector<Ref<Delegate>> what = value->InvocationList();
  // Also keeps the unsigned subtraction below from wrapping.
  if (what.size() > from.size()) return source;
  // Searches from the end, so the last occurrence goes. With source [A, B, A, B] and value [A, B],
  // start is set to 3, the test lowers it to 2, and the match there leaves [A, B]. The loop ends
  // after trying start 0.
  for (size_t start = from.size() - what.size() + 1; start-- > 0;) {
    bool match = true;
    for (size_t k = 0; k < what.size() && match; ++k) match = from[start + k]->SameEntry(*what[k]);
    if (!match) continue;
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(start),
               from.begin() + static_cast<std::ptrdiff_t>(start + what.size()));
    if (from.empty()) return nullptr;
    // A sole survivor is returned itself, so a list_ that is not empty has at least two entries.
    if (from.size() == 1) return from[0];
    Ref<Delegate> rest(new Delegate(source->type_, nullptr, nullptr, nullptr, nullptr));
    rest->list_ = std::move(from);
    return rest;
  }
  return source;
}

bool Delegate::SameEntry(const Delegate& other) const {
  if (type_ != other.type_ || target_.get() != other.target_.get()) return false;
  // If either side has a method the pointers must match, so a method-bound delegate never equals
  // one over a callable.
  if (method_ || other.method_) return method_ == other.method_;
  // Callables are equal only through a shared identity (or when they are one object).
  return this == &other || (identity_ && identity_ == other.identity_);
}

bool Delegate::Equals(const Object* other) const {
  auto* d = dynamic_cast<const Delegate*>(other);
  if (!d) return false;
  // A single delegate counts as a list of one, so single and multicast delegates go through the
  // same comparison.
  std::vector<Ref<Delegate>> mine = InvocationList();
  std::vector<Ref<Delegate>> theirs = d->InvocationList();
  if (mine.size() != theirs.size()) return false;
  for (size_t i = 0; i < mine.size(); ++i) {
    if (!mine[i]->SameEntry(*theirs[i])) return false;
  }
  return true;
}

int32_t Delegate::GetHashCode() const {
  // Hashing the last entry is enough: equal delegates have equal last entries, hence the same
  // method or identity and the same target.
  const Delegate& last = list_.empty() ? *this : *list_.back();
  size_t h = std::hash<const void*>()(last.method_ ? static_cast<const void*>(last.method_)
                                                   : last.identity_) ^
             std::hash<const void*>()(last.target_.get());
  return static_cast<int32_t>(h ^ (h >> 32));
}

void Delegate::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (target_) visit(target_.get());
  for (const auto& entry : list_) visit(entry.get());
}

Ref<Delegate> DelegateCache::GetOrCreate(const void* key,
                                         const std::function<Ref<Delegate>()>& make) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      // An entry whose delegate has died falls through and is made anew.
      if (Ref<Delegate> cached = it->second.Lock()) return cached;
    }
  }
  // Runs without the mutex, so make may itself use this cache without deadlock. Two threads can
  // therefore both get here for one key.
  Ref<Delegate> made = make();
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = entries_[key];
  // The thread that stored first wins; the later one drops its own delegate, so both callers share
  // one object.
  if (Ref<Delegate> raced = slot.Lock()) return raced;
  slot = WeakRef<Delegate>(made);
  return made;
}

}  // namespace rt
