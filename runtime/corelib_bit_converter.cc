// System.BitConverter: the little-endian bytes of the primitives and back, and the dashed hex
// text of byte arrays, with the platform's argument checks.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/binding.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {
namespace {

// Turns primitives into byte arrays and back by copying their in-memory bytes, and prints byte
// arrays as upper-case hex pairs joined by dashes. The registered lambdas pick a type for Read or
// Bytes, or a range for Text, and leave the argument checks to the helpers. Those checks run in a
// fixed order: missing array first, then a start outside it, then too few bytes after the start.
// No state is kept between calls.
[[noreturn]] void BadStart() {
  Throw(ExceptionKind::kArgumentOutOfRange,
        "Index was out of range. Must be non-negative and less than the size of the "
        "collection.\nParameter name: startIndex");
}

// Raised when the start itself is acceptable but too few bytes follow it, both for Read and for a
// Text range with a given length.
[[noreturn]] void TooShort() {
  Throw(ExceptionKind::kArgument,
        "Destination array is not long enough to copy all the items in the collection. Check "
        "array index and length.\nParameter name: value");
}

// Must run before anything asks the array for its length or data, since both go through the
// reference.
void CheckBytes(const Ref<Array>& value) {
  if (!value) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: value");
}

// Reads a T from the bytes at start. With 8 bytes and a 4-byte T, start 4 passes (4 > 4 is false),
// start 5 is TooShort and start 8 is BadStart.
template <typename T>
T Read(const Ref<Array>& value, int32_t start) {
  CheckBytes(value);
  if (start < 0 || start >= value->Length()) BadStart();
  // The cast keeps the subtraction signed: 2 bytes and a 4-byte T give -2, so start 0 is refused.
  // Unsigned arithmetic would wrap to a huge limit and let it through.
  if (start > value->Length() - static_cast<int32_t>(sizeof(T))) TooShort();
  T out;
  // Copying bytes works at any offset, while reading through a T pointer would need start to be
  // aligned for T.
  std::memcpy(&out, value->Data<uint8_t>() + start, sizeof(T));
  return out;
}

// The array is exactly sizeof(T) long and holds the host's byte order: on a little-endian host the
// int32 value 1 becomes 01 00 00 00.
template <typename T>
Ref<Array> Bytes(T v) {
  Ref<Array> out = Array::New(Core().Byte, sizeof(T));
  std::memcpy(out->Data<uint8_t>(), &v, sizeof(T));
  return out;
}

// Does no checking: the caller guarantees an array and a range inside it. Bytes 0x0A and 0xFF give
// "0A-FF", and length 0 gives an empty text.
Ref<String> Text(const Ref<Array>& value, int32_t start, int32_t length) {
  std::string out;
  static const char kDigits[] = "0123456789ABCDEF";
  const uint8_t* data = value->Data<uint8_t>();
  for (int32_t i = 0; i < length; ++i) {
    if (i) out += '-';
    out += kDigits[data[start + i] >> 4];
    out += kDigits[data[start + i] & 15];
  }
  return String::FromUtf8(out);
}

Ref<String> Text(const Ref<Array>& value, int32_t start, int32_t length, bool checked_length) {
  CheckBytes(value);
  // Start 0 is let through even for an empty array, which then prints as an empty text; a larger
  // start must lie inside the array.
  if (start < 0 || (start >= value->Length() && start > 0)) BadStart();
  if (checked_length) {
    if (length < 0) {
      Throw(ExceptionKind::kArgumentOutOfRange, "Value must be positive.\nParameter name: length");
    }
    // length is known to be non-negative here, so the subtraction cannot overflow, as start +
    // length could. With 4 bytes and start 2, length 2 passes and length 3 is refused.
    if (start > value->Length() - length) TooShort();
  }
  return Text(value, start, length);
}

}  // namespace

// The Byte[] entries in the options are needed because Ref<Array> in a lambda does not tell the
// element type. A bool goes through uint8_t, so it takes one byte, 1 or 0.
void RegisterBitConverter(TypeRegistry& registry) {
  Type* type = registry.Define({.full_name = "System.BitConverter", .is_abstract = true});
  const MemberOptions bytes = {.parameters = {"System.Byte[]"}, .result = {}};
  const MemberOptions bytes_at = {.parameters = {"System.Byte[]", {}}, .result = {}};
  const MemberOptions bytes_range = {.parameters = {"System.Byte[]", {}, {}}, .result = {}};
  ClassBinder<Object>(type)
      .StaticReadOnlyField("IsLittleEndian", [] { return true; })
      .StaticMethod("GetBytes", [](bool v) { return Bytes<uint8_t>(v ? 1 : 0); })
      .StaticMethod("GetBytes", [](char16_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](int16_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](uint16_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](int32_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](uint32_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](int64_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](uint64_t v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](float v) { return Bytes(v); })
      .StaticMethod("GetBytes", [](double v) { return Bytes(v); })
      .StaticMethod(
          "ToBoolean", [](Ref<Array> v, int32_t start) { return Read<uint8_t>(v, start) != 0; },
          bytes_at)
      .StaticMethod(
          "ToChar", [](Ref<Array> v, int32_t start) { return Read<char16_t>(v, start); }, bytes_at)
      .StaticMethod(
          "ToInt16", [](Ref<Array> v, int32_t start) { return Read<int16_t>(v, start); }, bytes_at)
      .StaticMethod(
          "ToUInt16", [](Ref<Array> v, int32_t start) { return Read<uint16_t>(v, start); },
          bytes_at)
      .StaticMethod(
          "ToInt32", [](Ref<Array> v, int32_t start) { return Read<int32_t>(v, start); }, bytes_at)
      .StaticMethod(
          "ToUInt32", [](Ref<Array> v, int32_t start) { return Read<uint32_t>(v, start); },
          bytes_at)
      .StaticMethod(
          "ToInt64", [](Ref<Array> v, int32_t start) { return Read<int64_t>(v, start); }, bytes_at)
      .StaticMethod(
          "ToUInt64", [](Ref<Array> v, int32_t start) { return Read<uint64_t>(v, start); },
          bytes_at)
      .StaticMethod(
          "ToSingle", [](Ref<Array> v, int32_t start) { return Read<float>(v, start); }, bytes_at)
      .StaticMethod(
          "ToDouble", [](Ref<Array> v, int32_t start) { return Read<double>(v, start); }, bytes_at)
      .StaticMethod(
          "ToString",
          [](Ref<Array> v) {
            // The three-argument Text checks nothing and v->Length() is evaluated before it is
            // entered, so the null check has to stand here.
            CheckBytes(v);
            return Text(v, 0, v->Length());
          },
          bytes)
      .StaticMethod(
          "ToString",
          [](Ref<Array> v, int32_t start) {
            // Text checks for null too, but the length argument below already uses the array
            // before Text starts.
            CheckBytes(v);
            return Text(v, start, v->Length() - start, false);
          },
          bytes_at)
      .StaticMethod(
          "ToString",
          [](Ref<Array> v, int32_t start, int32_t length) { return Text(v, start, length, true); },
          bytes_range);
}

}  // namespace rt
