// Convert from objects, text parsing for Convert, and ChangeType.
#include "runtime/convert.h"

#include <string>

#include "runtime/number_format.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {

void Convert::InvalidCast(const Type* from, const Type* to) {
  Throw(ExceptionKind::kInvalidCast,
        "Invalid cast from '" + from->Name() + "' to '" + to->Name() + "'.");
}

// Turns text into To, with separate rules for bool, char16_t and numbers. Failure is reported by
// throwing, never by a default value.
template <typename To>
To Convert::Parse(const String& text) {
  std::string s = text.ToUtf8();
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // Blank text makes both searches return npos, so it is mapped to an empty string first.
  // Otherwise e is the index of the last kept character, hence the +1: " True " has b = 1 and e =
  // 4, giving four characters.
  std::string t = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  if constexpr (std::is_same_v<To, bool>) {
    std::string lower;
    for (char c : t)
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "true") return true;
    if (lower == "false") return false;
    Throw(ExceptionKind::kFormat, "String was not recognized as a valid Boolean.");
  } else if constexpr (std::is_same_v<To, char16_t>) {
    // Tests the original text, not the trimmed copy, so a single space is a valid character and "
    // a" is rejected. Length is checked before CharAt(0), which covers the empty string too.
    if (text.Length() != 1)
      Throw(ExceptionKind::kFormat, "String must be exactly one character long.");
    return text.CharAt(0);
  } else {
    To v{};
    // Numbers are parsed from the untrimmed s, so the treatment of surrounding whitespace is up to
    // ParseNumber.
    switch (ParseNumber(s, &v)) {
      case ParseStatus::kOk:
        return v;
      case ParseStatus::kOverflow:
        // There is no break after this call, so it must not return; otherwise an overflow would
        // run on into the format case.
        Overflow<To>();
      case ParseStatus::kFormat:
        break;
    }
    Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
  }
}

// Dispatches on the runtime type of value: null gives a zero To, a string is parsed, an enum is
// reduced to its underlying primitive, and a primitive is unboxed and passed to Number<To>.
template <typename To>
To Convert::From(const Object* value) {
  if (!value) return To{};
  if (auto* text = dynamic_cast<const String*>(value)) return Parse<To>(*text);
  Type* type = value->GetType();
  if (type->IsEnum()) {
    // An enum converts as its underlying value.
    Ref<Object> raw =
        CoerceArgument(type->EnumUnderlyingType(), Ref<Object>(const_cast<Object*>(value)));
    // The recursion is needed because the Unbox calls below match exact box classes, which an enum
    // box would fail. The local raw keeps the converted object alive until the call returns.
    return From<To>(raw.get());
  }
  switch (type->PrimitiveKind()) {
    case Primitive::kBoolean:
      // Each case must unbox exactly the C++ type of its kind, because Unbox does no widening and
      // throws on another type.
      return Number<To>(Unbox<bool>(value));
    case Primitive::kChar:
      return Number<To>(Unbox<char16_t>(value));
    case Primitive::kSByte:
      return Number<To>(Unbox<int8_t>(value));
    case Primitive::kByte:
      return Number<To>(Unbox<uint8_t>(value));
    case Primitive::kInt16:
      return Number<To>(Unbox<int16_t>(value));
    case Primitive::kUInt16:
      return Number<To>(Unbox<uint16_t>(value));
    case Primitive::kInt32:
      return Number<To>(Unbox<int32_t>(value));
    case Primitive::kUInt32:
      return Number<To>(Unbox<uint32_t>(value));
    case Primitive::kInt64:
      return Number<To>(Unbox<int64_t>(value));
    case Primitive::kUInt64:
      return Number<To>(Unbox<uint64_t>(value));
    case Primitive::kSingle:
      return Number<To>(Unbox<float>(value));
    case Primitive::kDouble:
      return Number<To>(Unbox<double>(value));
    // IntPtr lands here along with non-primitive objects, as it has no case above.
    default:
      Throw(ExceptionKind::kInvalidCast, "Unable to cast object of type '" + type->FullName() +
                                             "' to type 'System.IConvertible'.");
  }
}

// The template body is in this file, so other files can link just to the targets listed here.
// Parse<To> is instantiated along with them.
template bool Convert::From<bool>(const Object*);
template char16_t Convert::From<char16_t>(const Object*);
template int8_t Convert::From<int8_t>(const Object*);
template uint8_t Convert::From<uint8_t>(const Object*);
template int16_t Convert::From<int16_t>(const Object*);
template uint16_t Convert::From<uint16_t>(const Object*);
template int32_t Convert::From<int32_t>(const Object*);
template uint32_t Convert::From<uint32_t>(const Object*);
template int64_t Convert::From<int64_t>(const Object*);
template uint64_t Convert::From<uint64_t>(const Object*);
template float Convert::From<float>(const Object*);
template double Convert::From<double>(const Object*);

// The order of the checks matters: null is settled before value is dereferenced, and string and
// enum targets are handled before the switch on primitive kinds.
Ref<Object> Convert::ChangeType(const Ref<Object>& value, Type* type) {
  if (!type)
    Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: conversionType");
  // A null passes through for reference types but is refused for value types, so From's
  // null-to-zero rule never applies through this method.
  if (!value) {
    if (type->IsValueType()) {
      Throw(ExceptionKind::kInvalidCast, "Null object cannot be converted to a value type.");
    }
    return nullptr;
  }
  // Hands back the same object, without a copy or a new box.
  if (type->IsInstanceOfType(value.get())) return value;
  if (type == Core().String) return ToStringOrEmpty(value.get());
  if (type->IsEnum()) {
    // Converts to the underlying primitive first, then wraps its bits. The string "3" for an enum
    // over int32_t becomes a boxed 3, then an enum box with bits 3. Text is read as a number here,
    // with no lookup of member names.
    Ref<Object> raw = ChangeType(value, type->EnumUnderlyingType());
    return EnumToObject(type, EnumOrIntegerBits(raw.get()));
  }
  switch (type->PrimitiveKind()) {
    case Primitive::kBoolean:
      return Box(From<bool>(value.get()));
    case Primitive::kChar:
      return Box(From<char16_t>(value.get()));
    case Primitive::kSByte:
      return Box(From<int8_t>(value.get()));
    case Primitive::kByte:
      return Box(From<uint8_t>(value.get()));
    case Primitive::kInt16:
      return Box(From<int16_t>(value.get()));
    case Primitive::kUInt16:
      return Box(From<uint16_t>(value.get()));
    case Primitive::kInt32:
      return Box(From<int32_t>(value.get()));
    case Primitive::kUInt32:
      return Box(From<uint32_t>(value.get()));
    case Primitive::kInt64:
      return Box(From<int64_t>(value.get()));
    case Primitive::kUInt64:
      return Box(From<uint64_t>(value.get()));
    case Primitive::kSingle:
      return Box(From<float>(value.get()));
    case Primitive::kDouble:
      return Box(From<double>(value.get()));
    // Reached for targets that are not string, enum or a listed primitive, when value is not
    // already an instance of them.
    default:
      Throw(ExceptionKind::kInvalidCast, "Invalid cast from '" + value->GetType()->FullName() +
                                             "' to '" + type->FullName() + "'.");
  }
}

}  // namespace rt
