// System.Nullable`1: a value type holding one value of its type argument or none. Boxing gives the
// value itself (none when there is none), and unboxing to a construction makes one from a boxed
// value of its argument or from none.
#pragma once

#include "runtime/box.h"
#include "runtime/object.h"
#include "runtime/type.h"

namespace rt {

class TypeRegistry;

class NullableValue final : public ValueType {
 public:
  // value: a value of the type argument, or none for a value without one.
  NullableValue(Type* type, Ref<Object> value) : type_(type), value_(std::move(value)) {}

  bool HasValue() const { return value_ != nullptr; }
  // A copy of the value (InvalidOperation when there is none).
  Ref<Object> Value() const;
  // The value or the type argument's default.
  Ref<Object> GetValueOrDefault() const;
  // What boxing gives: a copy of the value, or none.
  Ref<Object> Boxed() const { return CopyValue(value_); }

  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<NullableValue*>(this)); }
  Type* GetType() const override { return type_; }
  // The value's text, "" for none.
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override;
  int32_t GetHashCode() const override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Type* type_;
  Ref<Object> value_;
};

// Whether type is a construction of System.Nullable`1.
bool IsNullableType(const Type* type);
// Unboxing to the construction `type`: none gives a value without one, a boxed value of the type
// argument (or of an enum over the same underlying type) one with it; anything else raises
// InvalidCast.
Ref<Object> NullableFromBoxed(Type* type, const Ref<Object>& boxed);

void RegisterNullable(TypeRegistry& registry);

}  // namespace rt
