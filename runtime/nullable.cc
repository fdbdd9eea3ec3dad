// System.Nullable`1 and the boxing rules of its values.
#include "runtime/nullable.h"

#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {

namespace {

// Set by RegisterNullable; until then IsNullableType answers false for every type.
Type* g_nullable = nullptr;

// The type must be a construction with at least one argument, as the index is not checked.
Type* Argument(const Type* type) { return type->GenericArguments()[0]; }

// For a reference type the default is a null Ref, not an instance.
Ref<Object> DefaultOf(Type* type) { return type->IsValueType() ? type->CreateInstance() : nullptr; }

// A boxed enum and a box of its underlying type unbox as one another.
const Type* Underlying(const Type* type) {
  return type->IsEnum() ? type->EnumUnderlyingType() : type;
}

}  // namespace

Ref<Object> NullableValue::Value() const {
  if (!value_) Throw(ExceptionKind::kInvalidOperation, "Nullable object must have a value.");
  return CopyValue(value_);
}

Ref<Object> NullableValue::GetValueOrDefault() const {
  return value_ ? CopyValue(value_) : DefaultOf(Argument(type_));
}

Ref<String> NullableValue::ToString() const {
  return value_ ? value_->ToString() : String::FromUtf8("");
}

// Another nullable is unwrapped first, so the comparison is between the inner values: one holding
// 5 equals both a boxed 5 and another nullable holding 5. One without a value equals null and any
// other without a value.
bool NullableValue::Equals(const Object* other) const {
  if (auto* nullable = dynamic_cast<const NullableValue*>(other)) other = nullable->value_.get();
  if (!value_) return other == nullptr;
  return other && value_->Equals(other);
}

// Delegating keeps the hash in step with Equals: a nullable hashes like the bare value it equals,
// and one without a value gives 0.
int32_t NullableValue::GetHashCode() const { return value_ ? value_->GetHashCode() : 0; }

void NullableValue::VisitReferences(const std::function<void(Object*)>& visit) const {
  if (value_) visit(value_.get());
}

bool IsNullableType(const Type* type) {
  return type && g_nullable && type->GenericTypeDefinition() == g_nullable;
}

Ref<Object> NullableFromBoxed(Type* type, const Ref<Object>& boxed) {
  if (!boxed) return MakeRef<NullableValue>(type, nullptr);
  if (auto* nullable = dynamic_cast<NullableValue*>(boxed.get());
      nullable && nullable->GetType() == type) {
    // Handing back the same object shares it rather than copying, which works because no member
    // changes value_ after construction.
    return boxed;
  }
  // The types must match exactly or share an underlying type, so an enum over Int32 passes for an
  // Int32 argument, while a boxed Int64 raises InvalidCast, as no numeric conversion is tried.
  const Type* actual = boxed->GetType();
  if (actual != Argument(type) && Underlying(actual) != Underlying(Argument(type))) {
    ThrowInvalidCast(actual, type);
  }
  return MakeRef<NullableValue>(type, CopyValue(boxed));
}

void RegisterNullable(TypeRegistry& registry) {
  Type::Decl decl;
  decl.full_name = "System.Nullable`1";
  decl.kind = TypeKind::kValueType;
  g_nullable = registry.DefineGeneric(std::move(decl), {"T"}, [](Type& t) {
    // The lambdas below keep this pointer, so the Type must stay at its address for as long as
    // they can be called.
    Type* self = &t;
    Type* value = Argument(self);
    // The default is an instance without a value, not a null Ref.
    t.SetDefaultValueFactory([self] { return Ref<Object>(MakeRef<NullableValue>(self, nullptr)); });
    ClassBinder<NullableValue>(self)
        .Constructor([self](Ref<Object> v) { return MakeRef<NullableValue>(self, CopyValue(v)); },
                     {.parameters = {value}})
        .Property("HasValue", [](const NullableValue& n) { return n.HasValue(); })
        .Property("Value", [](const NullableValue& n) { return n.Value(); },
                  {.parameters = {}, .result = value})
        .Method("GetValueOrDefault", [](const NullableValue& n) { return n.GetValueOrDefault(); },
                {.parameters = {}, .result = value})
        .Method("GetValueOrDefault",
                [](const NullableValue& n, Ref<Object> fallback) {
                  return n.HasValue() ? n.Value() : CopyValue(fallback);
                },
                {.parameters = {value}, .result = value})
        .Method("Equals",
                [](const NullableValue& n, Ref<Object> other) { return n.Equals(other.get()); })
        .Method("GetHashCode", [](const NullableValue& n) { return n.GetHashCode(); })
        .Method("ToString", [](const NullableValue& n) { return n.ToString(); });
  });
  // Needs g_nullable, so it must follow the DefineGeneric call.
  registry.MapNative<NullableValue>(g_nullable);
}

}  // namespace rt
