// One-dimensional managed arrays (T[]), typed by element: primitives and enums in typed storage,
// value types as boxes copied on every store and load, references checked against the element
// type on store (ArrayTypeMismatch).
//
// API overview:
//   Array::New(element_type, length)   zeroed elements (a negative length: Overflow)
//   a->Length(), a->ElementType()
//   a->GetValue(i) / a->SetValue(i, v) boxed access; IndexOutOfRange; SetValue widens primitives
//                                      and raises ArrayTypeMismatch for an unfit value
//   a->Data<T>()                       the typed storage of a primitive array (InvalidCast when
//                                      T is not the storage type); enums use their underlying type
//   a->References()                    the storage of a reference or value-type array
//   Array::FromVector / ToVector       convenience for native code
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class Array final : public Object {
 public:
  static Ref<Array> New(Type* element_type, int64_t length);

  int32_t Length() const { return length_; }
  Type* ElementType() const { return element_; }
  // The primitive kind of the storage: the element's own, an enum's underlying one, or kNone
  // for arrays of references and value-type boxes.
  Primitive StorageKind() const { return storage_; }

  Ref<Object> GetValue(int64_t index) const;
  void SetValue(int64_t index, const Ref<Object>& value);

  template <typename T>
  T* Data() {
    if (storage_ == Primitive::kNone || PrimitiveOf<T>() != storage_) {
      ThrowInvalidCast(GetType(), PrimitiveTypeOf<T>()->MakeArrayType());
    }
    return reinterpret_cast<T*>(bytes_.data());
  }
  std::vector<Ref<Object>>& References();
  const std::vector<Ref<Object>>& References() const;

  template <typename T>
  static Ref<Array> FromVector(const std::vector<T>& values) {
    Ref<Array> array = New(PrimitiveTypeOf<T>(), static_cast<int64_t>(values.size()));
    if (!values.empty()) std::memcpy(array->Data<T>(), values.data(), values.size() * sizeof(T));
    return array;
  }
  template <typename T>
  std::vector<T> ToVector() {
    T* data = Data<T>();
    return std::vector<T>(data, data + length_);
  }

  // Array.Copy semantics for one-dimensional arrays: element types must fit; overlapping ranges
  // of the same array copy as if through a temporary.
  static void Copy(const Ref<Array>& source, int64_t source_index, const Ref<Array>& destination,
                   int64_t destination_index, int64_t length);
  Ref<Array> Clone() const;

  Type* GetType() const override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Array(Type* element_type, int32_t length);
  void CheckIndex(int64_t index) const;

  Type* element_;
  int32_t length_;
  Primitive storage_;
  std::vector<unsigned char> bytes_;  // primitive and enum storage
  std::vector<Ref<Object>> objects_;  // reference and value-type storage
};

}  // namespace rt
