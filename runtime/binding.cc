// The non-template parts of the binding layer: text marshalling and its faults.
#include "runtime/binding.h"

namespace rt {

namespace detail {

// Raised by NativeTypeOf when the registry has no mapping for the class; ClassBinder and BindEnum
// add one. The name comes from type_info, so its spelling depends on the compiler.
void ThrowUnboundNative(std::type_index native) {
  Throw(ExceptionKind::kInvalidOperation,
        std::string("The native class ") + native.name() + " is not bound to a managed type.");
}

Type* VoidType() { return Core().Void; }

}  // namespace detail

Type* Marshal<std::string>::ManagedType() { return Core().String; }

// Null and an empty string look the same to native code, so a null by-ref argument is written back
// as a String made from empty text. Any other object raises InvalidCast.
std::string Marshal<std::string>::From(const Ref<Object>& value) {
  if (!value) return {};
  if (auto* s = dynamic_cast<String*>(value.get())) return s->ToUtf8();
  ThrowInvalidCast(value->GetType(), Core().String);
}

Ref<Object> Marshal<std::string>::To(const std::string& value) { return String::FromUtf8(value); }

Type* Marshal<std::u16string>::ManagedType() { return Core().String; }

// Follows the same null and mismatch rules as the UTF-8 form, but takes the text without
// conversion.
std::u16string Marshal<std::u16string>::From(const Ref<Object>& value) {
  if (!value) return {};
  if (auto* s = dynamic_cast<String*>(value.get())) return s->Text();
  ThrowInvalidCast(value->GetType(), Core().String);
}

Ref<Object> Marshal<std::u16string>::To(const std::u16string& value) {
  return String::FromUtf16(value);
}

Type* Marshal<Ref<Object>>::ManagedType() { return Core().Object; }

}  // namespace rt
