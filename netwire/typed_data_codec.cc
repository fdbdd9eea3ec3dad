// Binary form of typed data: the encoder and the bounds- and depth-checked decoder.
#include "netwire/typed_data_codec.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "netwire/faults.h"

namespace wire {

namespace {

// Converts typed data to and from bytes: each value is a type byte followed by its payload, and
// containers write a 16-bit count and then their entries in order. Both directions recurse in the
// same way: a container routine hands each entry to the value routine, which calls back into a
// container routine for nested data, with a depth that is limited on both sides. All progress
// lives in the ByteBuffer passed along, so a fault leaves it partly written or partly read. Class
// instances travel as ordinary typed objects and are recognised by two keys on the way back.
constexpr int32_t kMaxCount = std::numeric_limits<int16_t>::max();
// Most message bodies fit this without the buffer growing.
constexpr size_t kEncodeReserve = 1024;

// Counts travel as a signed short. Without the check 32768 would be cast to -32768, which the
// decoder refuses as a negative count.
int16_t CheckedCount(size_t size) {
  if (size > static_cast<size_t>(kMaxCount)) {
    throw OverflowFault("more than 32767 entries or elements: {}", size);
  }
  return static_cast<int16_t>(size);
}

// Nothing checks a value's type against its data when it is built, so a mismatch surfaces here: a
// value of type Int that holds an int16_t is a cast fault, not a widening. The result refers into
// the data passed in and is valid only as long as that lives.
template <typename T>
const T& Expect(const TypedData& data, std::string_view requested) {
  if (data.index() == 0) detail::ThrowNullValue(requested);
  if (const T* v = std::get_if<T>(&data)) return *v;
  detail::ThrowCast(data, requested);
}

// Missing data is tested first so that texts report an ArgumentFault instead of the null-value
// fault that Expect raises for the other kinds.
const std::string& ExpectText(const TypedData& data, std::string_view requested) {
  if (data.index() == 0) throw ArgumentFault("text value is missing");
  return Expect<std::string>(data, requested);
}

template <typename T, typename Write>
void EncodeScalarArray(ByteBuffer& buffer, const TypedData& data, std::string_view requested,
                       Write write) {
  // The caller has already written the type byte, so a wrong kind or an oversized array faults
  // with that byte left in the buffer, unlike the single scalars.
  const auto& items = Expect<std::vector<T>>(data, requested);
  buffer.WriteShort(CheckedCount(items.size()));
  for (const T& item : items) write(item);
}

// Scalar arrays have no nesting; the element count is bounded by the bytes that are left, so a
// hostile count never makes the decoder reserve more than the body could hold.
template <typename T, typename Read>
std::vector<T> DecodeScalarArray(ByteBuffer& buffer, size_t min_element_bytes, Read read) {
  int16_t count = buffer.ReadShort();
  if (count < 0) throw CodecFault("negative element or byte count: {}", count);
  std::vector<T> items;
  // With a count of 30000, 10 bytes left and 2 bytes as the smallest element, room for only 5 is
  // reserved. The loop below still runs to the full count, so noticing the end of the body is left
  // to the reads.
  items.reserve(std::min<size_t>(count, buffer.Remaining() / min_element_bytes));
  for (int16_t i = 0; i < count; ++i) items.push_back(read());
  return items;
}

// Numbers have a fixed size, so the whole array is checked against the body at once.
template <typename T>
std::vector<T> DecodeNumberArray(ByteBuffer& buffer) {
  int16_t count = buffer.ReadShort();
  if (count < 0) throw CodecFault("negative element or byte count: {}", count);
  return buffer.ReadScalars<T>(count);
}

}  // namespace

void ThrowTooDeep() {
  throw CodecFault("typed data nested deeper than {} levels", TypedDataCodec::kMaxDepth);
}

const TypedDataCodec& TypedDataCodec::Instance() {
  // A function-local static is built once, on first use, even when several threads arrive
  // together.
  static const TypedDataCodec codec;
  return codec;
}

// Only the presence of both keys counts; their values are not looked at. The decoder asks this for
// nested objects only: an outermost object read through DecodeObject stays a TypedObject even when
// it has both keys.
bool TypedDataCodec::IsClassInstanceForm(const TypedObject& object) {
  return object.ContainsKey(class_keys::kClassName) && object.ContainsKey(class_keys::kFieldList);
}

rt::Ref<ByteBuffer> TypedDataCodec::ObjectToBinary(const TypedObject& object) const {
  auto buffer = rt::MakeRef<ByteBuffer>();
  buffer->Reserve(kEncodeReserve);
  EncodeObject(*buffer, object, 1);
  return buffer;
}

rt::Ref<ByteBuffer> TypedDataCodec::ArrayToBinary(const TypedArray& array) const {
  auto buffer = rt::MakeRef<ByteBuffer>();
  EncodeArray(*buffer, array, 1);
  return buffer;
}

ByteBuffer& TypedDataCodec::EncodeValue(ByteBuffer& buffer, int32_t type,
                                        const TypedData& data) const {
  // The value starts at depth 1, so a container passed here counts as the first level, just like
  // the root in ObjectToBinary.
  EncodeValueAt(buffer, type, data, 1);
  return buffer;
}

void TypedDataCodec::EncodeObject(ByteBuffer& buffer, const TypedObject& object, int depth) const {
  // Depth counts containers: the root is at 1, its values are encoded at 2, and a container among
  // them keeps that 2 as its own level. The limit also ends the recursion when an object contains
  // itself through its references.
  if (depth > kMaxDepth) ThrowTooDeep();
  buffer.WriteTypeId(TypeId(TypedDataType::TypedObject));
  buffer.WriteShort(CheckedCount(object.Entries().size()));
  for (const auto& [key, value] : object.Entries()) {
    buffer.WriteUtf(key);
    EncodeValueAt(buffer, value.Type(), value.Data(), depth + 1);
  }
}

void TypedDataCodec::EncodeArray(ByteBuffer& buffer, const TypedArray& array, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  buffer.WriteTypeId(TypeId(TypedDataType::TypedArray));
  buffer.WriteShort(CheckedCount(array.Elements().size()));
  for (const TypedValue& value : array.Elements()) {
    EncodeValueAt(buffer, value.Type(), value.Data(), depth + 1);
  }
}

void TypedDataCodec::EncodeValueAt(ByteBuffer& buffer, int32_t type, const TypedData& data,
                                   int depth) const {
  // Scalar payloads are checked before their type byte goes out; a failing nested value leaves
  // a partial encoding that the caller discards with the fault.
  switch (static_cast<TypedDataType>(type)) {
    // Any data a value of type Null may carry is ignored and does not reach the encoding.
    case TypedDataType::Null:
      buffer.WriteTypeId(type);
      return;
    case TypedDataType::Bool: {
      bool v = Expect<bool>(data, "Bool");
      buffer.WriteTypeId(type);
      buffer.WriteBool(v);
      return;
    }
    case TypedDataType::Byte: {
      uint8_t v = Expect<uint8_t>(data, "Byte");
      buffer.WriteTypeId(type);
      buffer.WriteByte(v);
      return;
    }
    case TypedDataType::Short: {
      int16_t v = Expect<int16_t>(data, "Short");
      buffer.WriteTypeId(type);
      buffer.WriteShort(v);
      return;
    }
    case TypedDataType::Int: {
      int32_t v = Expect<int32_t>(data, "Int");
      buffer.WriteTypeId(type);
      buffer.WriteInt(v);
      return;
    }
    case TypedDataType::Long: {
      int64_t v = Expect<int64_t>(data, "Long");
      buffer.WriteTypeId(type);
      buffer.WriteLong(v);
      return;
    }
    case TypedDataType::Float: {
      float v = Expect<float>(data, "Float");
      buffer.WriteTypeId(type);
      buffer.WriteFloat(v);
      return;
    }
    case TypedDataType::Double: {
      double v = Expect<double>(data, "Double");
      buffer.WriteTypeId(type);
      buffer.WriteDouble(v);
      return;
    }
    case TypedDataType::UtfString: {
      const std::string& v = ExpectText(data, "UtfString");
      buffer.WriteTypeId(type);
      buffer.WriteUtf(v);
      return;
    }
    case TypedDataType::Text: {
      const std::string& v = ExpectText(data, "Text");
      buffer.WriteTypeId(type);
      buffer.WriteText(v);
      return;
    }
    case TypedDataType::BoolArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<bool>(buffer, data, "BoolArray", [&](bool v) { buffer.WriteBool(v); });
      return;
    // The length is a full Int and does not pass through CheckedCount, so a byte array may exceed
    // the 32767 elements that bound the other arrays.
    case TypedDataType::ByteArray: {
      const auto& bytes = Expect<rt::Ref<ByteBuffer>>(data, "ByteArray");
      buffer.WriteTypeId(type);
      buffer.WriteInt(bytes->Length());
      buffer.WriteBytes(bytes->Bytes());
      return;
    }
    case TypedDataType::ShortArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<int16_t>(buffer, data, "ShortArray",
                                 [&](int16_t v) { buffer.WriteShort(v); });
      return;
    case TypedDataType::IntArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<int32_t>(buffer, data, "IntArray", [&](int32_t v) { buffer.WriteInt(v); });
      return;
    case TypedDataType::LongArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<int64_t>(buffer, data, "LongArray",
                                 [&](int64_t v) { buffer.WriteLong(v); });
      return;
    case TypedDataType::FloatArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<float>(buffer, data, "FloatArray", [&](float v) { buffer.WriteFloat(v); });
      return;
    case TypedDataType::DoubleArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<double>(buffer, data, "DoubleArray",
                                [&](double v) { buffer.WriteDouble(v); });
      return;
    case TypedDataType::UtfStringArray:
      buffer.WriteTypeId(type);
      EncodeScalarArray<std::string>(buffer, data, "UtfStringArray",
                                     [&](const std::string& v) { buffer.WriteUtf(v); });
      return;
    case TypedDataType::TypedArray:
      // No type byte is written here because EncodeArray and EncodeObject write their own; a
      // second one would shift everything after it. For values stored in a container, TypedValue
      // has already turned a null reference into no data, so Expect faults before the dereference.
      EncodeArray(buffer, *Expect<rt::Ref<TypedArray>>(data, "TypedArray"), depth);
      return;
    case TypedDataType::TypedObject:
      EncodeObject(buffer, *Expect<rt::Ref<TypedObject>>(data, "TypedObject"), depth);
      return;
    case TypedDataType::ClassInstance: {
      const auto& instance = Expect<rt::Ref<rt::Object>>(data, "ClassInstance");
      // The instance goes out under the type id of TypedObject, not its own. The temporary object
      // that ClassToTypedObject returns lives until the end of the statement, which covers the
      // whole encoding.
      EncodeObject(buffer, *ClassToTypedObject(instance), depth);
      return;
    }
  }
  // Reached by a type id that matches no case, which is possible because a TypedValue accepts any
  // integer as its type.
  throw CodecFault("unsupported type on encoding: {}", type);
}

rt::Ref<TypedObject> TypedDataCodec::BinaryToObject(ByteBuffer& buffer) const {
  // The smallest object is three bytes, a type byte and a zero count. The test is on the whole
  // length, not on what remains, because decoding restarts at position 0 whatever was read before.
  // Bytes that follow the object are not checked.
  if (buffer.Length() <= 2) {
    throw CodecFault("body too short to be a typed object: {} bytes", buffer.Length());
  }
  buffer.SetPosition(0);
  return DecodeObject(buffer);
}

// Reads from the current position. Only the type byte is handled here, so that DecodeObjectBody
// can also serve nested objects, whose type byte DecodeValueInto has already consumed.
rt::Ref<TypedObject> TypedDataCodec::DecodeObject(ByteBuffer& buffer) const {
  uint8_t type = buffer.ReadByte();
  if (type != TypeId(TypedDataType::TypedObject)) {
    throw CodecFault("expected type {}, found {}",
                     TypedDataTypeName(TypeId(TypedDataType::TypedObject)), type);
  }
  return DecodeObjectBody(buffer, 1);
}

rt::Ref<TypedArray> TypedDataCodec::DecodeArray(ByteBuffer& buffer) const {
  uint8_t type = buffer.ReadByte();
  if (type != TypeId(TypedDataType::TypedArray)) {
    throw CodecFault("expected type {}, found {}",
                     TypedDataTypeName(TypeId(TypedDataType::TypedArray)), TypedDataTypeName(type));
  }
  return DecodeArrayBody(buffer, 1);
}

TypedValue TypedDataCodec::DecodeValue(ByteBuffer& buffer) const {
  TypedValue value;
  DecodeValueInto(buffer, value, 1);
  return value;
}

rt::Ref<TypedObject> TypedDataCodec::DecodeObjectBody(ByteBuffer& buffer, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  auto object = rt::MakeRef<TypedObject>();
  int16_t count = buffer.ReadShort();
  if (count < 0) throw CodecFault("negative entry count of a typed object: {}", count);
  // Each entry takes at least 3 bytes (key length and type), which bounds what a hostile count
  // can make the decoder reserve.
  auto& entries = object->entries_;
  // A claimed count of 32767 with 30 bytes left reserves room for 10 entries.
  entries.reserve(std::min<size_t>(count, buffer.Remaining() / 3));
  // Entries are decoded where they will live; repeated keys are merged once all are read.
  for (int16_t i = 0; i < count; ++i) {
    // The key is read before emplace_back runs, so a failing read adds no entry. Decoding the
    // value is a separate statement, which fixes the order of key and then value. The reference
    // stays valid meanwhile, since nested containers append to vectors of their own.
    auto& entry = entries.emplace_back(
        std::piecewise_construct, std::forward_as_tuple(buffer.ReadUtf()), std::forward_as_tuple());
    DecodeValueInto(buffer, entry.second, depth + 1);
  }
  // This must happen before anyone looks up a key, including the IsClassInstanceForm test on a
  // nested object. Entries a=1, b=2, a=3 become a=3, b=2.
  object->IndexAppendedEntries();
  return object;
}

rt::Ref<TypedArray> TypedDataCodec::DecodeArrayBody(ByteBuffer& buffer, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  auto array = rt::MakeRef<TypedArray>();
  int16_t count = buffer.ReadShort();
  if (count < 0) throw CodecFault("negative element count of a typed array: {}", count);
  // Each element takes at least its type byte.
  auto& elements = array->elements_;
  elements.reserve(std::min<size_t>(count, buffer.Remaining()));
  for (int16_t i = 0; i < count; ++i) DecodeValueInto(buffer, elements.emplace_back(), depth + 1);
  return array;
}

// Expects a fresh value of type Null without data, as the Null case returns without touching it.
// In the other cases the payload is read before Emplace runs, so a failing read leaves the value
// as it was. The depth is the level a container found here will have; the caller has already added
// one.
void TypedDataCodec::DecodeValueInto(ByteBuffer& buffer, TypedValue& out, int depth) const {
  uint8_t type = buffer.ReadByte();
  switch (type) {
    case TypeId(TypedDataType::Null):
      return;
    case TypeId(TypedDataType::Bool):
      return out.Emplace<bool>(type, buffer.ReadBool());
    case TypeId(TypedDataType::Byte):
      return out.Emplace<uint8_t>(type, buffer.ReadByte());
    case TypeId(TypedDataType::Short):
      return out.Emplace<int16_t>(type, buffer.ReadShort());
    case TypeId(TypedDataType::Int):
      return out.Emplace<int32_t>(type, buffer.ReadInt());
    case TypeId(TypedDataType::Long):
      return out.Emplace<int64_t>(type, buffer.ReadLong());
    case TypeId(TypedDataType::Float):
      return out.Emplace<float>(type, buffer.ReadFloat());
    case TypeId(TypedDataType::Double):
      return out.Emplace<double>(type, buffer.ReadDouble());
    case TypeId(TypedDataType::UtfString):
      return out.Emplace<std::string>(type, buffer.ReadUtf());
    // A Text comes back as a UtfString, so the two cannot be told apart after decoding, and
    // encoding the value again writes the UtfString form.
    case TypeId(TypedDataType::Text):
      return out.Emplace<std::string>(TypeId(TypedDataType::UtfString), buffer.ReadText());
    case TypeId(TypedDataType::BoolArray):
      return out.Emplace<std::vector<bool>>(
          type, DecodeScalarArray<bool>(buffer, 1, [&] { return buffer.ReadBool(); }));
    case TypeId(TypedDataType::ByteArray): {
      int32_t n = buffer.ReadInt();
      // The length is signed on the wire, so a negative one is refused before it reaches
      // ReadBytes.
      if (n < 0) throw CodecFault("negative element or byte count: {}", n);
      return out.Emplace<rt::Ref<ByteBuffer>>(type, rt::MakeRef<ByteBuffer>(buffer.ReadBytes(n)));
    }
    case TypeId(TypedDataType::ShortArray):
      return out.Emplace<std::vector<int16_t>>(type, DecodeNumberArray<int16_t>(buffer));
    case TypeId(TypedDataType::IntArray):
      return out.Emplace<std::vector<int32_t>>(type, DecodeNumberArray<int32_t>(buffer));
    case TypeId(TypedDataType::LongArray):
      return out.Emplace<std::vector<int64_t>>(type, DecodeNumberArray<int64_t>(buffer));
    case TypeId(TypedDataType::FloatArray):
      return out.Emplace<std::vector<float>>(type, DecodeNumberArray<float>(buffer));
    case TypeId(TypedDataType::DoubleArray):
      return out.Emplace<std::vector<double>>(type, DecodeNumberArray<double>(buffer));
    case TypeId(TypedDataType::UtfStringArray):
      // Even an empty string takes the two bytes of its length, so 9 bytes left reserve room for
      // at most 4 strings.
      return out.Emplace<std::vector<std::string>>(
          type, DecodeScalarArray<std::string>(buffer, 2, [&] { return buffer.ReadUtf(); }));
    case TypeId(TypedDataType::TypedArray):
      return out.Emplace<rt::Ref<TypedArray>>(type, DecodeArrayBody(buffer, depth));
    case TypeId(TypedDataType::TypedObject): {
      rt::Ref<TypedObject> object = DecodeObjectBody(buffer, depth);
      // Objects are converted from the inside out: by the time the outer one is tested, nested
      // instances in it have already been built. The value then takes the type ClassInstance
      // instead of the one read, which sends it back through ClassToTypedObject if it is encoded
      // again.
      if (IsClassInstanceForm(*object)) {
        out = TypedValue(TypedDataType::ClassInstance, TypedObjectToInstance(*object));
        return;
      }
      return out.Emplace<rt::Ref<TypedObject>>(type, std::move(object));
    }
    default:
      // Values carry no overall length, so an unknown one cannot be skipped and decoding has to
      // stop. The id of ClassInstance ends here too, as the encoder writes instances as typed
      // objects.
      throw GeneralFault("unsupported type on decoding: {}", TypedDataTypeName(type));
  }
}

}  // namespace wire
