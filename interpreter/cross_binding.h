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

class DisposableAdapter final : public rt::Object, public rt::IDisposable {
 public:
  explicit DisposableAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {}
  void Dispose() override;
  rt::Type* GetType() const override;
  const rt::Ref<ScriptObject>& Target() const { return object_; }

 private:
  rt::Ref<ScriptObject> object_;
};

class EnumerableAdapter final : public rt::Object, public rt::IEnumerable {
 public:
  explicit EnumerableAdapter(rt::Ref<ScriptObject> object) : object_(std::move(object)) {}
  rt::Ref<rt::Object> GetEnumerator() override;
  rt::Type* GetType() const override;

 private:
  rt::Ref<ScriptObject> object_;
};

class EnumeratorAdapter final : public rt::Object, public rt::IEnumerator, public rt::IDisposable {
 public:
  explicit EnumeratorAdapter(rt::Ref<ScriptObject> object);
  bool MoveNext() override;
  rt::Ref<rt::Object> Current() override;
  void Reset() override;
  void Dispose() override;
  rt::Type* GetType() const override;

 private:
  rt::Ref<ScriptObject> object_;
  IScriptMethod* move_next_ = nullptr;
  IScriptMethod* current_ = nullptr;
  IScriptMethod* reset_ = nullptr;
  IScriptMethod* dispose_ = nullptr;
};

}  // namespace interp
