// Cross-binding: interpreted objects handed to native code as the native IDisposable, IEnumerable
// and IEnumerator interfaces, through adapters that forward each member to the interpreted
// method implementing it.
#pragma once

#include "interpreter/script_object.h"
#include "runtime/interfaces.h"
#include "runtime/object.h"

namespace rt {
class Type;
}

namespace interp {

class IScriptEnvironment;
class IScriptMethod;

class CrossBindFactory {
 public:
  virtual ~CrossBindFactory() = default;
  // The native interface served.
  virtual rt::Type* ServedType() const = 0;
  virtual rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const = 0;
};

class DisposableAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

class EnumerableAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

class EnumeratorAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

// Serves IComparer`1 (every construction): native sorts and searches call the interpreted
// Compare.
class ComparerAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

// Serves the untyped System.Collections.IComparer with the same adapter.
class UntypedComparerAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

// The adapter of an interpreted object for native code wanting `type`: the factory's for `type`,
// else one serving every interface `type` extends (IEnumerable<T> over IEnumerable), handed out
// as a `type`; none when no factory serves it.
rt::Ref<rt::Object> CreateCrossBindAdapter(IScriptEnvironment* environment,
                                           const rt::Ref<ScriptObject>& object,
                                           const rt::Type* type);

// An adapter handed out for an interface over the ones it serves has a type of its own: a subclass
// of the adapter's type that claims that interface too.
class CrossBindAdapter : public rt::Object {
 public:
  rt::Type* GetType() const final { return claimed_ ? claimed_ : AdapterType(); }
  void Claim(rt::Type* type) { claimed_ = type; }

 protected:
  virtual rt::Type* AdapterType() const = 0;

 private:
  rt::Type* claimed_ = nullptr;
};

class DisposableAdapter final : public CrossBindAdapter, public rt::IDisposable {
 public:
  explicit DisposableAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {}
  void Dispose() override;
  const rt::Ref<ScriptObject>& Target() const { return object_; }

 private:
  rt::Type* AdapterType() const override;
  rt::Ref<ScriptObject> object_;
};

class EnumerableAdapter final : public CrossBindAdapter, public rt::IEnumerable {
 public:
  explicit EnumerableAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {}
  rt::Ref<rt::Object> GetEnumerator() override;

 private:
  rt::Type* AdapterType() const override;
  rt::Ref<ScriptObject> object_;
};

class EnumeratorAdapter final : public CrossBindAdapter,
                                public rt::IEnumerator,
                                public rt::IDisposable {
 public:
  explicit EnumeratorAdapter(rt::Ref<ScriptObject> object);
  bool MoveNext() override;
  rt::Ref<rt::Object> Current() override;
  void Reset() override;
  void Dispose() override;

 private:
  rt::Type* AdapterType() const override;
  rt::Ref<ScriptObject> object_;
  IScriptMethod* move_next_ = nullptr;
  IScriptMethod* current_ = nullptr;
  IScriptMethod* reset_ = nullptr;
  IScriptMethod* dispose_ = nullptr;
};

// Serves IEqualityComparer`1 (every construction): native dictionaries and sets hash and compare
// keys through the interpreted GetHashCode and Equals.
class EqualityComparerAdapterFactory final : public CrossBindFactory {
 public:
  rt::Type* ServedType() const override;
  rt::Ref<rt::Object> CreateAdapter(rt::Ref<ScriptObject> object) const override;
};

// The interpreted equality comparer as native code calls it: Equals(a, b) and GetHashCode(v)
// run the interpreted methods taking two values and one.
class EqualityComparerAdapter final : public CrossBindAdapter {
 public:
  explicit EqualityComparerAdapter(rt::Ref<ScriptObject> object);
  bool Same(const rt::Ref<rt::Object>& a, const rt::Ref<rt::Object>& b);
  int32_t Hash(const rt::Ref<rt::Object>& value);
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    visit(object_.get());
  }

 private:
  rt::Type* AdapterType() const override;
  rt::Ref<ScriptObject> object_;
  IScriptMethod* equals_ = nullptr;
  IScriptMethod* hash_ = nullptr;
};

// The interpreted comparer as native code calls it: Compare(a, b) runs the interpreted Compare
// (or an explicit IComparer implementation) taking two values.
class ComparerAdapter final : public CrossBindAdapter {
 public:
  explicit ComparerAdapter(rt::Ref<ScriptObject> object);
  int32_t Compare(const rt::Ref<rt::Object>& a, const rt::Ref<rt::Object>& b);

 private:
  rt::Type* AdapterType() const override;
  rt::Ref<ScriptObject> object_;
  IScriptMethod* compare_ = nullptr;
};

}  // namespace interp
