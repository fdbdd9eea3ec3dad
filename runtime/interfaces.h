// The core interfaces as C++ mixins, so native code can drive any object that implements them
// (native collections, and the interpreter's adapters over interpreted objects). A class that
// derives from rt::Object and one of these and is bound with Implements(...) serves the
// interface's managed methods (System.IDisposable.Dispose, System.Collections.IEnumerator
// .MoveNext, ...) through these virtuals.
//
// API overview:
//   IDisposable          Dispose()
//   IEnumerable          GetEnumerator() -> Ref<Object> (an IEnumerator)
//   IEnumerator          MoveNext(), Current(), Reset()
//   AsEnumerator(obj)    the mixin of an object (or of its native base instance), or none
#pragma once

#include "runtime/object.h"

namespace rt {

class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

class IEnumerable {
 public:
  virtual ~IEnumerable() = default;
  virtual Ref<Object> GetEnumerator() = 0;
};

class IEnumerator {
 public:
  virtual ~IEnumerator() = default;
  virtual bool MoveNext() = 0;
  virtual Ref<Object> Current() = 0;
  // The platform lets enumerators refuse Reset; the default does (NotSupported).
  virtual void Reset();
};

// The mixin of an object, or of the native object an object of a module class derived from a
// native class stands on.
template <typename I>
I* AsInterface(Object* o) {
  if (!o) return nullptr;
  if (I* i = dynamic_cast<I*>(o)) return i;
  Object* base = o->NativeBaseInstance();
  return base ? dynamic_cast<I*>(base) : nullptr;
}
inline IEnumerator* AsEnumerator(Object* o) { return AsInterface<IEnumerator>(o); }
inline IEnumerable* AsEnumerable(Object* o) { return AsInterface<IEnumerable>(o); }
inline IDisposable* AsDisposable(Object* o) { return AsInterface<IDisposable>(o); }

}  // namespace rt
