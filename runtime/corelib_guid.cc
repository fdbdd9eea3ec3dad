// System.Guid: sixteen bytes in the platform's field layout (a 32-bit, two 16-bit and eight
// single-byte parts, the first three little-endian in ToByteArray), new random version-4 values,
// the five text forms (N, D, B, P, X) for ToString and Parse, equality and the platform's order.
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "runtime/binding.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {
namespace {

// An immutable sixteen-byte value that keeps its first three parts little-endian, together with
// its text conversion, ordering, random creation and registration with the type system. Text goes
// through TryParse, which picks one of two parsers; these fill a plain byte array, and MakeGuid
// then wraps it in an object. Output runs the other way, from FormOf to Format, which reads the
// numeric parts through Part and the last eight bytes directly. RegisterGuid has to run before
// MakeGuid is used, because it sets the shared g_guid that gives each new value its type.
class Guid final : public ValueType {
 public:
  using Bytes = std::array<uint8_t, 16>;
  Guid(Type* type, const Bytes& bytes) : type_(type), bytes_(bytes) {}
  const Bytes& Value() const { return bytes_; }
  // Sharing the object is enough for a copy because no method changes bytes_ after construction. A
  // mutating member would make the change visible through every copy.
  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<Guid*>(this)); }
  Type* GetType() const override { return type_; }
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override {
    // The cast gives null for none and for an object of another type, so both compare unequal.
    auto* guid = dynamic_cast<const Guid*>(other);
    return guid && guid->bytes_ == bytes_;
  }
  int32_t GetHashCode() const override {
    // The platform's: the four little-endian 32-bit words exclusive-ored.
    return static_cast<int32_t>(Part(0, 4) ^ Part(4, 4) ^ Part(8, 4) ^ Part(12, 4));
  }
  // The little-endian part of `width` bytes at `offset`.
  uint32_t Part(size_t offset, size_t width) const {
    // Starts at the highest offset so that the last byte stored becomes the most significant:
    // bytes 78 56 34 12 give 0x12345678. The result holds 32 bits, so width must not exceed 4.
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;) v = (v << 8) | bytes_[offset + i];
    return v;
  }

 private:
  Type* type_;
  Bytes bytes_;
};

// Null until RegisterGuid defines the type; a Guid made earlier would carry a null type for good.
Type* g_guid = nullptr;

Ref<Guid> MakeGuid(const Guid::Bytes& bytes) { return MakeRef<Guid>(g_guid, bytes); }

// Anything that is not a Guid, none included, reads as sixteen zero bytes. The result is a
// reference, either into the object, and so valid only as long as that object lives, or to the
// static array.
const Guid::Bytes& BytesOf(const Ref<Object>& value) {
  static const Guid::Bytes kEmpty{};
  auto* guid = dynamic_cast<Guid*>(value.get());
  return guid ? guid->Value() : kEmpty;
}

// Fills from the right, one nibble at a time, leaving leading zeros: 0x1f with 4 digits gives
// "001f". Nibbles beyond the requested digits are dropped.
std::string Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

// Expects the lower-case letter FormOf returns. The first three parts print as numbers, so their
// stored bytes appear reversed: 78 56 34 12 prints as "12345678". The last eight bytes print in
// storage order.
std::string Format(const Guid& g, char form) {
  if (form == 'x') {
    std::string out = "{0x" + Hex(g.Part(0, 4), 8) + ",0x" + Hex(g.Part(4, 2), 4) + ",0x" +
                      Hex(g.Part(6, 2), 4) + ",{";
    for (size_t i = 8; i < 16; ++i) out += (i > 8 ? ",0x" : "0x") + Hex(g.Value()[i], 2);
    return out + "}}";
  }
  const char* dash = form == 'n' ? "" : "-";
  std::string out = Hex(g.Part(0, 4), 8) + dash + Hex(g.Part(4, 2), 4) + dash +
                    Hex(g.Part(6, 2), 4) + dash + Hex(g.Value()[8], 2) + Hex(g.Value()[9], 2) +
                    dash;
  for (size_t i = 10; i < 16; ++i) out += Hex(g.Value()[i], 2);
  if (form == 'b') return "{" + out + "}";
  if (form == 'p') return "(" + out + ")";
  return out;
}

char FormOf(const Ref<String>& format) {
  std::string f = format ? format->ToUtf8() : std::string();
  if (f.empty()) return 'd';
  if (f.size() == 1) {
    // Setting bit 0x20 folds an ASCII capital to lower case, so 'D' (0x44) becomes 'd' (0x64).
    char c = static_cast<char>(f[0] | 0x20);
    if (c == 'd' || c == 'n' || c == 'b' || c == 'p' || c == 'x') return c;
  }
  Throw(ExceptionKind::kFormat,
        "Format String can be only 'D', 'd', 'N', 'n', 'P', 'p', 'B', 'b', 'X' or 'x'.");
}

Ref<String> Guid::ToString() const { return String::FromUtf8(Format(*this, 'd')); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hex digits at `*at` into value; false on anything else.
bool ReadHex(const std::string& s, size_t* at, int digits, uint32_t* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i, ++(*at)) {
    if (*at >= s.size()) return false;
    int v = HexValue(s[*at]);
    if (v < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

// Advances only on a match, so a caller may try another text at the same position after a failure.
// Empty text matches without moving, which lets ParseDigits use one path for dashed, plain and
// unbracketed input. The position must not be past the end of s, or compare throws.
bool Expect(const std::string& s, size_t* at, std::string_view text) {
  if (s.compare(*at, text.size(), text) != 0) return false;
  *at += text.size();
  return true;
}

// The inverse of Guid::Part: the lowest byte goes first, so 0x12345678 is stored as 78 56 34 12.
void Store(Guid::Bytes* bytes, size_t offset, size_t width, uint32_t value) {
  for (size_t i = 0; i < width; ++i, value >>= 8) (*bytes)[offset + i] = value & 0xFF;
}

// The dashed and plain forms, optionally in braces or parentheses.
bool ParseDigits(const std::string& s, Guid::Bytes* bytes) {
  size_t at = 0;
  std::string close;
  // Length alone selects the form: 32 digits, 36 with four dashes, 38 with a bracket pair around
  // the dashed form. Bracketed digits without dashes come to 34 characters and are refused.
  if (s.size() == 38 && (s.front() == '{' || s.front() == '(')) {
    close = s.front() == '{' ? "}" : ")";
    at = 1;
  } else if (s.size() != 36 && s.size() != 32) {
    return false;
  }
  const bool dashed = s.size() != 32;
  const std::string_view dash = dashed ? "-" : "";
  uint32_t v;
  if (!ReadHex(s, &at, 8, &v)) return false;
  Store(bytes, 0, 4, v);
  for (size_t offset : {4, 6}) {
    if (!Expect(s, &at, dash) || !ReadHex(s, &at, 4, &v)) return false;
    Store(bytes, offset, 2, v);
  }
  if (!Expect(s, &at, dash)) return false;
  for (size_t i = 8; i < 16; ++i) {
    // Bytes 8 and 9 form the fourth group, so the last dash comes before byte 10.
    if (i == 10 && !Expect(s, &at, dash)) return false;
    if (!ReadHex(s, &at, 2, &v)) return false;
    (*bytes)[i] = static_cast<uint8_t>(v);
  }
  // The closing character must pair with the opening one, so "{" ended by ")" fails.
  return Expect(s, &at, close) && at == s.size();
}

// {0xhhhhhhhh,0xhhhh,0xhhhh,{0xhh,...}} with one to the full count of digits per part.
bool ParseHexForm(const std::string& s, Guid::Bytes* bytes) {
  size_t at = 0;
  auto part = [&](int max_digits, uint32_t* value) {
    if (!Expect(s, &at, "0x") && !Expect(s, &at, "0X")) return false;
    size_t start = at;
    *value = 0;
    // Stops at the digit limit and leaves a surplus digit in place, where the caller's next Expect
    // rejects it. Short parts are zero-extended: "0x1" as the first part is stored as 01 00 00 00.
    while (at < s.size() && HexValue(s[at]) >= 0 && at - start < static_cast<size_t>(max_digits)) {
      *value = (*value << 4) | static_cast<uint32_t>(HexValue(s[at++]));
    }
    return at > start;
  };
  uint32_t v;
  if (!Expect(s, &at, "{") || !part(8, &v)) return false;
  Store(bytes, 0, 4, v);
  for (size_t offset : {4, 6}) {
    if (!Expect(s, &at, ",") || !part(4, &v)) return false;
    Store(bytes, offset, 2, v);
  }
  if (!Expect(s, &at, ",{")) return false;
  for (size_t i = 8; i < 16; ++i) {
    if (i > 8 && !Expect(s, &at, ",")) return false;
    if (!part(2, &v)) return false;
    (*bytes)[i] = static_cast<uint8_t>(v);
  }
  return Expect(s, &at, "}}") && at == s.size();
}

std::string Trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Parse's fault text, or none when the text is a Guid.
const char* TryParse(const Ref<String>& input, Guid::Bytes* bytes) {
  *bytes = {};
  // Outside text is capped by the forms' lengths before it is read further.
  if (input->Length() > 256) {
    return "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).";
  }
  std::string s = Trimmed(input->ToUtf8());
  if (s.empty()) return "Unrecognized Guid format.";
  // A comma tells the nested hexadecimal form from the braced dashed one, since both open with a
  // brace. The choice is final: text that fails ParseHexForm is not tried as digits.
  if (s.front() == '{' && s.find(',') != std::string::npos) {
    if (ParseHexForm(s, bytes)) return nullptr;
  } else if (ParseDigits(s, bytes)) {
    return nullptr;
  }
  *bytes = {};
  return "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).";
}

Ref<Guid> Parse(const Ref<String>& input) {
  // TryParse dereferences its input, so none has to be turned away first.
  if (!input) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: input");
  Guid::Bytes bytes;
  if (const char* fault = TryParse(input, &bytes)) Throw(ExceptionKind::kFormat, fault);
  return MakeGuid(bytes);
}

Guid::Bytes NewBytes() {
  // One device per thread, so concurrent callers share no generator state and need no lock.
  static thread_local std::random_device device;
  Guid::Bytes bytes;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t r = device();
    std::memcpy(&bytes[i], &r, 4);
  }
  // Version 4 (random) in the third part's high nibble, the variant in the ninth byte.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to binary 10, so this byte lies between 0x80 and
  // 0xBF.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

// The platform's order: the first three parts as unsigned numbers, then the bytes.
int32_t Compare(const Guid::Bytes& a, const Guid::Bytes& b) {
  // Temporaries that give access to Part. Comparing stored bytes directly would misorder the
  // little-endian parts: 1 is stored as 01 00 00 00 and 256 as 00 01 00 00, so 256 would come
  // first.
  const Guid x(g_guid, a), y(g_guid, b);
  const std::pair<size_t, size_t> parts[] = {{0, 4}, {4, 2}, {6, 2}};
  for (const auto& [offset, width] : parts) {
    uint32_t p = x.Part(offset, width), q = y.Part(offset, width);
    if (p != q) return p < q ? -1 : 1;
  }
  for (size_t i = 8; i < 16; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

void RegisterGuid(TypeRegistry& registry) {
  g_guid = registry.Define({.full_name = "System.Guid", .kind = TypeKind::kValueType});
  g_guid->SetDefaultValueFactory([] { return Ref<Object>(MakeGuid({})); });
  registry.MapNative<Guid>(g_guid);
  Type* guid = g_guid;
  using G = Ref<Object>;
  // The lambdas take plain object references, so these options name Guid as the parameter type.
  const MemberOptions one = {.parameters = {guid}, .result = {}};
  const MemberOptions two = {.parameters = {guid, guid}, .result = {}};
  auto bytes_of = [](Object& self) { return static_cast<Guid&>(self).Value(); };
  ClassBinder<Object>(guid)
      .Constructor([](Ref<String> text) { return Parse(text); })
      .Constructor(
          [](Ref<Array> b) {
            if (!b) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: b");
            // The copy below reads exactly sixteen bytes, so the length must be settled before it.
            if (b->Length() != 16) {
              Throw(ExceptionKind::kArgument,
                    "Byte array for GUID must be exactly 16 bytes long.\nParameter name: b");
            }
            Guid::Bytes bytes;
            std::memcpy(bytes.data(), b->Data<uint8_t>(), bytes.size());
            return MakeGuid(bytes);
          },
          {.parameters = {"System.Byte[]"}})
      .StaticReadOnlyField(
          "Empty", [] { return MakeGuid({}); }, guid)
      .StaticMethod("NewGuid", [] { return MakeGuid(NewBytes()); })
      .StaticMethod("Parse", [](Ref<String> text) { return Parse(text); })
      .StaticMethod("TryParse",
                    [](Ref<String> text, Ref<Object>& result) {
                      Guid::Bytes bytes{};
                      // The test for none comes first because TryParse dereferences its input. The
                      // result is assigned either way: bytes starts zeroed and TryParse clears
                      // partial parses, so failure yields the all-zero Guid.
                      bool parsed = text && !TryParse(text, &bytes);
                      result = MakeGuid(bytes);
                      return parsed;
                    },
                    {.parameters = {{}, guid->MakeByRefType()}, .result = {}})
      .Method("ToByteArray",
              [bytes_of](Object& self) {
                Guid::Bytes bytes = bytes_of(self);
                // Each call fills a new array, so a caller changing it cannot alter the Guid.
                Ref<Array> out = Array::New(Core().Byte, 16);
                std::memcpy(out->Data<uint8_t>(), bytes.data(), bytes.size());
                return out;
              })
      .Method("ToString",
              [](Object& self, Ref<String> format) {
                // A none or empty format becomes 'd', matching the ToString without arguments.
                return String::FromUtf8(Format(static_cast<Guid&>(self), FormOf(format)));
              })
      .Method(
          "Equals", [bytes_of](Object& self, G other) { return bytes_of(self) == BytesOf(other); },
          one)
      .Method(
          "CompareTo",
          [bytes_of](Object& self, G other) { return Compare(bytes_of(self), BytesOf(other)); },
          one)
      .StaticMethod(
          "op_Equality", [](G a, G b) { return BytesOf(a) == BytesOf(b); }, two)
      .StaticMethod(
          "op_Inequality", [](G a, G b) { return BytesOf(a) != BytesOf(b); }, two);
}

}  // namespace rt
