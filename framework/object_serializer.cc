// Writing and checked reading of serialised object graphs.
#include "framework/object_serializer.h"

#include <cstring>
#include <string>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/module_classes.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

using rt::Primitive;
using rt::Ref;

// Turns a graph of managed objects into bytes and back. The data is this four-byte header followed
// by one value, and a value is a code byte followed by its content, with nested values written in
// place. Writer and Reader mirror each other method by method, so a change of format must be made
// in both. Shared objects are written out at each reference and come back as separate objects.
// Both sides carry a depth through the recursion and stop at the same limit.
constexpr uint8_t kMagic[4] = {'O', 'B', 'S', '1'};
// These codes share one byte with the Primitive values and must not overlap them. They are stored
// in saved data, so renumbering makes older data unreadable.
constexpr uint8_t kNone = 0;
constexpr uint8_t kText = 13;
constexpr uint8_t kArray = 14;
constexpr uint8_t kObject = 15;  // element kind only: any serialisable value
constexpr uint8_t kModuleObject = 16;
// Class and field names of the module are short; a longer one is damage.
constexpr uint32_t kMaxNameUnits = 1024;

bool IsPrimitiveCode(uint8_t code) {
  // Relies on the primitive kinds from kBoolean to kDouble being numbered without foreign values
  // in between.
  return code >= static_cast<uint8_t>(Primitive::kBoolean) &&
         code <= static_cast<uint8_t>(Primitive::kDouble);
}

// Calls f with a value of the C++ type of the primitive kind.
template <typename F>
decltype(auto) WithPrimitive(Primitive p, F&& f) {
  // The argument passed to f serves just for its type. Any kind not listed falls to double, so
  // callers first check with IsPlainPrimitive or IsPrimitiveCode.
  switch (p) {
    case Primitive::kBoolean:
      return f(bool{});
    case Primitive::kChar:
      return f(char16_t{});
    case Primitive::kSByte:
      return f(int8_t{});
    case Primitive::kByte:
      return f(uint8_t{});
    case Primitive::kInt16:
      return f(int16_t{});
    case Primitive::kUInt16:
      return f(uint16_t{});
    case Primitive::kInt32:
      return f(int32_t{});
    case Primitive::kUInt32:
      return f(uint32_t{});
    case Primitive::kInt64:
      return f(int64_t{});
    case Primitive::kUInt64:
      return f(uint64_t{});
    case Primitive::kSingle:
      return f(float{});
    default:
      return f(double{});
  }
}

[[noreturn]] void Refuse(const std::string& why) {
  // Writing problems are argument faults, while Fault below raises the serialisation exception for
  // bad input.
  rt::Throw(rt::ExceptionKind::kArgument, "The object cannot be serialized: " + why);
}

[[noreturn]] void Fault(const std::string& why) {
  rt::Throw(
      rt::MakeRef<rt::Exception>(ObjectSerializer::FaultType(),
                                 rt::String::FromUtf8("The data is no serialized object: " + why)));
}

bool IsPlainPrimitive(const rt::Type* type) {
  // Enums and kIntPtr are left out, so an array of them is refused instead of being written as
  // plain numbers.
  return type->IsPrimitive() && !type->IsEnum() && type->PrimitiveKind() != Primitive::kIntPtr;
}

// Appends to one growing buffer as it walks the graph. A refusal throws from the middle of the
// walk and leaves partial output, so the buffer is of use only after Value has returned.
class Writer {
 public:
  std::vector<uint8_t> out;

  void Raw(const void* data, size_t size) {
    // Grown, then copied: gcc 12 at -O3 takes a range insert into an empty vector for an overflow.
    if (size == 0) return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
  }
  void U32(uint32_t v) {
    // The lowest byte goes first: 0x01020304 is written as 04 03 02 01, which Reader::U32 puts
    // together again.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  // The element kind of an array's element type.
  void ElementKind(rt::Type* type, size_t depth) {
    if (depth > ObjectSerializer::kMaxDepth) Refuse("arrays nest too deeply");
    if (IsPlainPrimitive(type)) {
      out.push_back(static_cast<uint8_t>(type->PrimitiveKind()));
    } else if (type == rt::Core().String) {
      out.push_back(kText);
    } else if (type == rt::Core().Object) {
      out.push_back(kObject);
    } else if (type->IsArray()) {
      out.push_back(kArray);
      // Nested arrays are described from the outside in. For an int[][] value, the element type
      // int[] is written as kArray followed by the code of int.
      ElementKind(type->ElementType(), depth + 1);
    } else {
      Refuse("arrays of " + type->FullName() + " are not serializable");
    }
  }

  void Value(const rt::Object* value, size_t depth) {
    // This also ends a cyclic graph: an object that refers to itself goes one level deeper each
    // time until it is refused.
    if (depth > ObjectSerializer::kMaxDepth) Refuse("the graph nests too deeply");
    if (!value) {
      out.push_back(kNone);
      return;
    }
    rt::Type* type = value->GetType();
    if (IsPlainPrimitive(type)) {
      out.push_back(static_cast<uint8_t>(type->PrimitiveKind()));
      WithPrimitive(type->PrimitiveKind(), [&](auto zero) {
        auto v = rt::Unbox<decltype(zero)>(value);
        Raw(&v, sizeof v);
      });
      return;
    }
    if (const auto* s = dynamic_cast<const rt::String*>(value)) {
      out.push_back(kText);
      // The length counts UTF-16 units, not bytes, so "hi" takes 1 + 4 + 4 = 9 bytes.
      U32(static_cast<uint32_t>(s->Length()));
      Raw(s->View().data(), s->View().size() * 2);
      return;
    }
    if (const auto* a = dynamic_cast<const rt::Array*>(value)) {
      out.push_back(kArray);
      ElementKind(a->ElementType(), depth + 1);
      U32(static_cast<uint32_t>(a->Length()));
      rt::Type* element = a->ElementType();
      // Primitive elements go out as one block without a code for each: an int array of 3 takes 1
      // + 1 + 4 + 12 = 18 bytes.
      if (IsPlainPrimitive(element)) {
        // The const is cast away to reach Data; the elements are only read.
        auto& mutable_array = const_cast<rt::Array&>(*a);
        WithPrimitive(element->PrimitiveKind(), [&](auto zero) {
          using T = decltype(zero);
          Raw(mutable_array.Data<T>(), sizeof(T) * static_cast<size_t>(a->Length()));
        });
      } else {
        // Other elements carry their own codes, since they may be null and an object array may mix
        // types.
        for (const auto& item : a->References()) Value(item.get(), depth + 1);
      }
      return;
    }
    if (rt::IModuleClasses* classes = rt::ModuleClasses()) {
      if (auto name = classes->SerializableClassOf(value)) {
        out.push_back(kModuleObject);
        Name(*name);
        auto fields = classes->InstanceFields(value);
        U32(static_cast<uint32_t>(fields.size()));
        // Fields are stored with their names, so reading sets them by name and not by position.
        for (const auto& [field, item] : fields) {
          Name(field);
          Value(item.get(), depth + 1);
        }
        return;
      }
    }
    Refuse("objects of " + type->FullName() + " are not serializable");
  }

 private:
  void Name(const std::string& name) {
    Ref<rt::String> text = rt::String::FromUtf8(name);
    U32(static_cast<uint32_t>(text->Length()));
    Raw(text->View().data(), text->View().size() * 2);
  }
};

// Walks the bytes once from front to back. Reads go through Take, which keeps at_ within the data,
// and lengths are checked against what is left before memory is allocated for them.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Left() const { return bytes_.size() - at_; }
  const uint8_t* Take(size_t n) {
    // Comparing with the rest, instead of adding n to at_, cannot overflow.
    if (n > Left()) Fault("it ends early");
    const uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }

  rt::Type* ElementKind(size_t depth) {
    if (depth > ObjectSerializer::kMaxDepth) Fault("arrays nest too deeply");
    uint8_t code = U8();
    if (IsPrimitiveCode(code)) return rt::PrimitiveType(static_cast<Primitive>(code));
    if (code == kText) return rt::Core().String;
    if (code == kObject) return rt::Core().Object;
    // The recursion reads the innermost type first and wraps it on the way back, so kArray
    // followed by the code of int gives int[].
    if (code == kArray) return ElementKind(depth + 1)->MakeArrayType();
    Fault("unknown element kind " + std::to_string(code));
  }

  Ref<rt::Object> Value(size_t depth) {
    if (depth > ObjectSerializer::kMaxDepth) Fault("the graph nests too deeply");
    uint8_t code = U8();
    if (code == kNone) return nullptr;
    if (IsPrimitiveCode(code)) {
      return WithPrimitive(static_cast<Primitive>(code), [&](auto zero) -> Ref<rt::Object> {
        using T = decltype(zero);
        T v;
        std::memcpy(&v, Take(sizeof v), sizeof v);
        if constexpr (std::is_same_v<T, bool>) {
          // Only 0 and 1 are booleans; any other byte is damage.
          uint8_t raw;
          // The byte is examined as a number, because using a bool that holds anything but 0 or 1
          // is undefined.
          std::memcpy(&raw, &v, 1);
          if (raw > 1) Fault("a boolean is neither true nor false");
        }
        return rt::Box(v);
      });
    }
    if (code == kText) {
      uint32_t units = U32();
      // Dividing the rest avoids doubling the count, and a damaged length faults before the string
      // is allocated. With 10 bytes left, 5 units pass and 6 do not.
      if (units > Left() / 2) Fault("a text is longer than the data");
      std::u16string text(units, u'\0');
      std::memcpy(text.data(), Take(size_t{units} * 2), size_t{units} * 2);
      return rt::String::FromUtf16(std::move(text));
    }
    if (code == kArray) {
      rt::Type* element = ElementKind(depth + 1);
      uint32_t length = U32();
      // Lengths are stored unsigned, but managed array lengths are limited to the signed 32-bit
      // range.
      if (length > static_cast<uint32_t>(INT32_MAX)) Fault("an array is too long");
      if (IsPlainPrimitive(element)) {
        size_t size = rt::PrimitiveSize(element->PrimitiveKind());
        // With 10 bytes left and 4-byte elements, at most 2 elements are accepted.
        if (length > Left() / size) Fault("an array is longer than the data");
        Ref<rt::Array> array = rt::Array::New(element, length);
        WithPrimitive(element->PrimitiveKind(), [&](auto zero) {
          using T = decltype(zero);
          std::memcpy(array->Data<T>(), Take(size * length), size * length);
          if constexpr (std::is_same_v<T, bool>) {
            // The block copy bypasses the check made for single booleans, so it is repeated here
            // for the elements.
            for (uint32_t i = 0; i < length; ++i) {
              uint8_t raw;
              std::memcpy(&raw, array->Data<T>() + i, 1);
              if (raw > 1) Fault("a boolean is neither true nor false");
            }
          }
        });
        return array;
      }
      // Every element takes at least its code byte.
      if (length > Left()) Fault("an array is longer than the data");
      Ref<rt::Array> array = rt::Array::New(element, length);
      for (uint32_t i = 0; i < length; ++i) {
        Ref<rt::Object> item = Value(depth + 1);
        // Null fits, because the element types that reach this point are references: strings,
        // objects and arrays. The test stops, for example, a boxed number in a string array.
        if (item && !element->IsInstanceOfType(item.get())) {
          Fault("an element does not fit its array");
        }
        array->SetValue(i, item);
      }
      return array;
    }
    if (code == kModuleObject) return ModuleObject(depth);
    Fault("unknown value kind " + std::to_string(code));
  }

  // Only a serialisable class of the loaded module is made, and each field takes only a value of
  // its own type.
  Ref<rt::Object> ModuleObject(size_t depth) {
    const std::string name = Name();
    const uint32_t count = U32();
    // Every field takes at least its name's length and its value's code.
    if (count > Left() / 5) Fault("a field list is longer than the data");
    rt::IModuleClasses* classes = rt::ModuleClasses();
    Ref<rt::Object> made = classes ? classes->NewInstance(name) : nullptr;
    // Without a loaded module the instance is null as well, so classes is not null in the loop
    // below.
    if (!made) Fault("no serializable class is named " + name);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string field = Name();
      Ref<rt::Object> value = Value(depth + 1);
      // Fields the data does not mention keep what NewInstance gave them.
      if (!classes->SetField(made.get(), field, value)) {
        Fault("the field " + field + " of " + name + " does not take the value read");
      }
    }
    return made;
  }

  std::string Name() {
    const uint32_t units = U32();
    // Two limits apply: the fixed cap on names and the bytes that remain.
    if (units > kMaxNameUnits || units > Left() / 2) Fault("a name is too long");
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), Take(size_t{units} * 2), size_t{units} * 2);
    return rt::String::FromUtf16(std::move(text))->ToUtf8();
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

bool ObjectSerializer::IsSerializable(const rt::Object* value) {
  try {
    Writer w;
    // A trial run of the real writer, whose output is thrown away, so the answer follows the same
    // rules as Serialize but costs a full walk. Null counts as serialisable.
    w.Value(value, 0);
    return true;
  } catch (const rt::ManagedException&) {
    return false;
  }
}

std::vector<uint8_t> ObjectSerializer::Serialize(const rt::Object* value) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.Value(value, 0);
  // The size is known only once the graph is written, and it includes the header.
  if (w.out.size() > kMaxBytes) Refuse("the graph is too large");
  return std::move(w.out);
}

Ref<rt::Object> ObjectSerializer::Deserialize(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxBytes) Fault("it is too large");
  // The length is tested first so that memcmp does not read past short input; empty input ends
  // here too.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    Fault("the header is missing");
  }
  Reader r(bytes.subspan(sizeof kMagic));
  Ref<rt::Object> value = r.Value(0);
  // The data must be used up exactly. A serialised null is the header and one zero byte, and a
  // sixth byte would be a fault.
  if (r.Left() != 0) Fault("bytes follow the object");
  return value;
}

rt::Type* ObjectSerializer::FaultType() {
  constexpr const char* kName = "System.Runtime.Serialization.SerializationException";
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  // The type is defined on first use and found by name afterwards, so a definition already in the
  // registry is used.
  if (rt::Type* type = registry.Find(kName)) return type;
  return registry.Define({.full_name = kName, .base = "System.SystemException"});
}

}  // namespace fw
