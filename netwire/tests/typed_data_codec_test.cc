// Binary form of typed data: golden bytes, round trips, encoding errors and hostile input.
#include "netwire/typed_data_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "netwire/faults.h"

namespace wire {
namespace {

using Bytes = std::vector<uint8_t>;

// The buffer is local and starts at its first byte, so each call decodes a whole body from the
// beginning. Faults pass through to the caller.
rt::Ref<TypedObject> Decode(const Bytes& bytes) {
  ByteBuffer buffer(bytes);
  return TypedDataCodec::Instance().BinaryToObject(buffer);
}

Bytes Encode(const TypedObject& object) { return object.ToBinary()->Bytes(); }

TEST(TypedDataCodecTest, GoldenBytes) {
  auto example = TypedObject::NewInstance();
  example->PutInt("a", 1);
  // The marker 0x12 opens an object, then come the entry count 1 in two bytes, the key length 1 in
  // two bytes, 'a' as 0x61, the type 0x04 for Int, and the value 1 in four bytes. Numbers are
  // written with the high byte first.
  const Bytes example_bytes{0x12, 0x00, 0x01, 0x00, 0x01, 0x61, 0x04, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(Encode(*example), example_bytes);
  rt::Ref<TypedObject> decoded = Decode(example_bytes);
  EXPECT_EQ(decoded->Size(), 1);
  EXPECT_EQ(decoded->GetTypedValue("a").Type(), TypeId(TypedDataType::Int));
  EXPECT_EQ(decoded->GetInt("a"), 1);

  EXPECT_EQ(Encode(*TypedObject::NewInstance()), (Bytes{0x12, 0x00, 0x00}));
  EXPECT_EQ(Decode({0x12, 0x00, 0x00})->Size(), 0);

  ByteBuffer text;
  // Text carries a four-byte length, where a key has only two bytes for it. Its type does not
  // survive: the value comes back as a UtfString, as the next checks show. Decoding from the same
  // buffer works because writing leaves the read position at the start.
  TypedDataCodec::Instance().EncodeValue(text, TypeId(TypedDataType::Text), std::string("hi"));
  EXPECT_EQ(text.Bytes(), (Bytes{0x14, 0x00, 0x00, 0x00, 0x02, 0x68, 0x69}));
  TypedValue hi = TypedDataCodec::Instance().DecodeValue(text);
  EXPECT_EQ(hi.Type(), TypeId(TypedDataType::UtfString));
  EXPECT_EQ(std::get<std::string>(hi.Data()), "hi");

  ByteBuffer one;
  TypedDataCodec::Instance().EncodeValue(one, TypeId(TypedDataType::Float), 1.0f);
  EXPECT_EQ(one.Bytes(), (Bytes{0x06, 0x3F, 0x80, 0x00, 0x00}));

  auto big = TypedObject::NewInstance();
  big->PutUtfString("k", std::string(3000, 'q'));
  rt::Ref<ByteBuffer> body = big->ToBinary();
  body->Compress();
  // Only the two-byte zlib header is compared, which depends on the compression level. The deflate
  // data after it may differ between zlib builds.
  EXPECT_EQ(body->Bytes()[0], 0x78);
  EXPECT_EQ(body->Bytes()[1], 0xDA);
}

TEST(TypedDataCodecTest, ShortBodiesAreRejectedBeforeReading) {
  // An empty object already takes three bytes, a marker and a two-byte count, so bodies of zero,
  // one and two bytes cannot hold even that.
  for (const Bytes& body : {Bytes{}, Bytes{0x12}, Bytes{0x12, 0x00}}) {
    EXPECT_THROW(Decode(body), CodecFault);
  }
}

// Builds a list with a null, an int, an object and an array, inside an object. `inner` is
// reachable twice, through the list and directly, which is sharing and not a cycle, so it must
// encode normally. Its name mixes UTF-8 sequences of two, three and four bytes.
rt::Ref<TypedObject> Nested() {
  auto inner = TypedObject::NewInstance();
  inner->PutUtfString("name", std::string("K\xC3\xB6nig \xE2\x99\xA0 \xF0\x9F\x82\xA1"));
  auto list = TypedArray::NewInstance();
  list->AddNull();
  list->AddInt(-7);
  list->AddTypedObject(inner);
  auto deeper = TypedArray::NewInstance();
  deeper->AddUtfString("x");
  list->AddTypedArray(deeper);
  auto outer = TypedObject::NewInstance();
  outer->PutTypedArray("list", list);
  outer->PutTypedObject("inner", inner);
  return outer;
}

// Every value kind survives encode and decode with its type and data; containers compare by
// their encoding.
TEST(TypedDataCodecTest, RoundTripOfEveryType) {
  using T = TypedDataType;
  // The two types differ only for Text, which decodes as UtfString.
  struct Case {
    T type;
    TypedData data;
    T decoded_type;
  };
  // The values sit at the edges of their types: a byte above 127 shows that Byte is unsigned,
  // 32767 is the longest UtfString and scalar array, and a Text of 32768 goes one past that. The
  // smallest int is written as a subtraction because 2147483648 does not fit an int.
  std::vector<Case> cases = {
      {T::Null, std::monostate{}, T::Null},
      {T::Bool, true, T::Bool},
      {T::Bool, false, T::Bool},
      {T::Byte, uint8_t{200}, T::Byte},
      {T::Short, int16_t{-32768}, T::Short},
      {T::Int, int32_t{-2147483647 - 1}, T::Int},
      {T::Long, int64_t{0x7FFFFFFFFFFFFFFF}, T::Long},
      {T::Float, -1.5f, T::Float},
      {T::Double, 3.141592653589793, T::Double},
      {T::UtfString, std::string("\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBD\xA0\xE5\xA5\xBD"),
       T::UtfString},
      {T::UtfString, std::string(32767, 'u'), T::UtfString},
      {T::BoolArray, std::vector<bool>{true, false, true}, T::BoolArray},
      {T::ByteArray, rt::MakeRef<ByteBuffer>(Bytes{0, 1, 255}), T::ByteArray},
      {T::ShortArray, std::vector<int16_t>{-1, 2, 32767}, T::ShortArray},
      {T::IntArray, std::vector<int32_t>{1, -2, 3}, T::IntArray},
      {T::IntArray, std::vector<int32_t>(32767, 9), T::IntArray},
      {T::LongArray, std::vector<int64_t>{-1, 1LL << 40}, T::LongArray},
      {T::FloatArray, std::vector<float>{0.5f, -0.25f}, T::FloatArray},
      {T::DoubleArray, std::vector<double>{1e300, -0.0}, T::DoubleArray},
      {T::UtfStringArray, std::vector<std::string>{"", "a", "\xE2\x82\xAC"}, T::UtfStringArray},
      {T::TypedArray, Nested()->GetTypedArray("list"), T::TypedArray},
      {T::TypedObject, Nested(), T::TypedObject},
      {T::Text, std::string(32768, 't'), T::UtfString},
      {T::Text, std::string("\xC3\xA9"), T::UtfString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TypedDataTypeName(TypeId(c.type)));
    auto object = TypedObject::NewInstance();
    object->Put("v", TypedValue(c.type, c.data));
    rt::Ref<TypedObject> back = Decode(Encode(*object));
    const TypedValue& value = back->GetTypedValue("v");
    EXPECT_EQ(value.Type(), TypeId(c.decoded_type));
    // Decoding builds a new buffer, so the contents are compared and not the references.
    if (const auto* bytes = std::get_if<rt::Ref<ByteBuffer>>(&c.data)) {
      EXPECT_EQ(std::get<rt::Ref<ByteBuffer>>(value.Data())->Bytes(), (*bytes)->Bytes());
    } else if (std::holds_alternative<rt::Ref<TypedObject>>(c.data) ||
               std::holds_alternative<rt::Ref<TypedArray>>(c.data)) {
      // Containers also come back as new objects. Encoding both sides again compares their
      // entries, types and order at every level.
      ByteBuffer expected, actual;
      TypedDataCodec::Instance().EncodeValue(expected, TypeId(c.type), c.data);
      TypedDataCodec::Instance().EncodeValue(actual, value.Type(), value.Data());
      EXPECT_EQ(actual.Bytes(), expected.Bytes());
    } else {
      EXPECT_EQ(value.Data(), c.data);
    }
  }
}

// Bodies of Byte entries under the given keys, the value being the entry's position.
Bytes ByteEntries(const std::vector<std::string>& keys) {
  // The count and the key lengths are written with a high byte of zero, so this builder takes at
  // most 255 keys of at most 255 bytes each. Positions are single bytes too.
  Bytes body{0x12, 0x00, static_cast<uint8_t>(keys.size())};
  for (size_t i = 0; i < keys.size(); ++i) {
    body.insert(body.end(), {0x00, static_cast<uint8_t>(keys[i].size())});
    body.insert(body.end(), keys[i].begin(), keys[i].end());
    body.insert(body.end(), {0x02, static_cast<uint8_t>(i)});
  }
  return body;
}

TEST(TypedDataCodecTest, RepeatedKeysInLargerObjects) {
  // A repeated key keeps its first place and takes its last value whether the object is small
  // or indexed, and the object still finds and adds keys correctly after the merge.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> expected_keys;
    std::vector<int> expected_values;
  };
  // In the second case ten entries leave four keys: "a" stands at positions 0, 2, 5 and 8 and ends
  // as 8, "b" ends as 7, "c" as 6 and "d" as 9. In the first, "k1" at positions 1, 4 and 10 keeps
  // the second place and ends as 10.
  const std::vector<Case> cases = {
      {"indexed, stays indexed",
       {"k0", "k1", "k2", "k3", "k1", "k4", "k5", "k6", "k7", "k8", "k1", "k9"},
       {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"},
       {0, 10, 2, 3, 5, 6, 7, 8, 9, 11}},
      {"indexed, merges down to a small object",
       {"a", "b", "a", "b", "c", "a", "c", "b", "a", "d"},
       {"a", "b", "c", "d"},
       {8, 7, 6, 9}},
      {"long keys that share their first words",
       {"player.statistics.0", "player.statistics.1", "player.statistics.2", "player.statistics.3",
        "player.statistics.4", "player.statistics.5", "player.statistics.6", "player.statistics.7",
        "player.statistics.8", "player.statistics.0"},
       {"player.statistics.0", "player.statistics.1", "player.statistics.2", "player.statistics.3",
        "player.statistics.4", "player.statistics.5", "player.statistics.6", "player.statistics.7",
        "player.statistics.8"},
       {9, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::Ref<TypedObject> o = Decode(ByteEntries(c.keys));
    // This check is fatal because the loop below pairs keys and values by index, which means
    // nothing once the key lists differ.
    ASSERT_EQ(o->GetKeys(), c.expected_keys);
    for (size_t i = 0; i < c.expected_keys.size(); ++i) {
      EXPECT_EQ(o->GetByte(c.expected_keys[i]), c.expected_values[i]) << c.expected_keys[i];
    }
    // A key added right after the merge is found again, and so are keys added while the object
    // grows past the small size and past the table's load.
    const auto merged = static_cast<int32_t>(c.expected_keys.size());
    // The second put must overwrite the first, so the size grows by one only. It also leaves 0
    // under "added0", the value the loop further down expects for index 0.
    o->PutInt("added0", -1);
    o->PutInt("added0", 0);
    EXPECT_EQ(o->Size(), merged + 1);
    for (int i = 1; i < 40; ++i) o->PutInt("added" + std::to_string(i), i);
    // Overwriting a decoded key after the growth must not add an entry. Counting added0 to
    // added39, the second case ends with 4 + 40 = 44 keys.
    o->PutByte(c.expected_keys[0], 200);
    EXPECT_EQ(o->Size(), merged + 40);
    EXPECT_EQ(o->GetByte(c.expected_keys[0]), 200);
    for (const std::string& key : c.expected_keys) EXPECT_TRUE(o->ContainsKey(key)) << key;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(o->GetInt("added" + std::to_string(i)), i);
    EXPECT_FALSE(o->ContainsKey("absent"));
  }
}

TEST(TypedDataCodecTest, EntryCountLimits) {
  auto full = TypedObject::NewInstance();
  // 32767 is the largest count a signed 16-bit field can hold. The byte values wrap after 255,
  // which does no harm because only the count and the keys are checked.
  for (int i = 0; i < 32767; ++i) full->PutByte(std::to_string(i), static_cast<uint8_t>(i));
  rt::Ref<TypedObject> back = Decode(Encode(*full));
  EXPECT_EQ(back->Size(), 32767);
  EXPECT_EQ(back->GetKeys()[32766], "32766");
  // The put itself succeeds; the limit is enforced when the object is encoded.
  full->PutByte("one too many", 0);
  EXPECT_THROW(full->ToBinary(), OverflowFault);

  auto array = TypedArray::NewInstance();
  for (int i = 0; i < 32768; ++i) array->AddNull();
  EXPECT_THROW(array->ToBinary(), OverflowFault);
  auto ints = TypedObject::NewInstance();
  // Scalar arrays have the same limit as objects and lists. A string or key that is too long
  // raises FormatFault instead, as EncodingFaults checks.
  ints->PutIntArray("a", std::vector<int32_t>(32768));
  EXPECT_THROW(ints->ToBinary(), OverflowFault);
}

TEST(TypedDataCodecTest, EncodingFaults) {
  using T = TypedDataType;
  struct Case {
    const char* name;
    int32_t type;
    TypedData data;
    std::function<void(const std::function<void()>&)> expect;
  };
  // EXPECT_THROW needs the fault type at compile time, but the table has to pick it per row. This
  // generic lambda takes a sample fault only for its type and returns a checker for it; the
  // sample's empty message plays no part.
  auto expect = [](auto fault) {
    return [](const std::function<void()>& f) { EXPECT_THROW(f(), decltype(fault)); };
  };
  // Data must match the declared type exactly: a short under Int is not widened but raises
  // InvalidCastFault. Absent data depends on the type: NullAccessFault for Bool and TypedArray,
  // ArgumentFault for the two string types. 21 is the first id after Text, which is 20.
  const Case cases[] = {
      {"int holding a short", TypeId(T::Int), int16_t{5}, expect(InvalidCastFault(""))},
      {"long holding an int", TypeId(T::Long), int32_t{5}, expect(InvalidCastFault(""))},
      {"bool without data", TypeId(T::Bool), std::monostate{}, expect(NullAccessFault(""))},
      {"utf without text", TypeId(T::UtfString), std::monostate{}, expect(ArgumentFault(""))},
      {"text without text", TypeId(T::Text), std::monostate{}, expect(ArgumentFault(""))},
      {"utf too long", TypeId(T::UtfString), std::string(32768, 'x'), expect(FormatFault(""))},
      {"object holding an int", TypeId(T::TypedObject), int32_t{1}, expect(InvalidCastFault(""))},
      {"array without data", TypeId(T::TypedArray), std::monostate{}, expect(NullAccessFault(""))},
      {"int array of shorts", TypeId(T::IntArray), std::vector<int16_t>{1},
       expect(InvalidCastFault(""))},
      {"unknown type 21", 21, int32_t{1}, expect(CodecFault(""))},
      {"negative type", -1, int32_t{1}, expect(CodecFault(""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer;
    c.expect([&] { TypedDataCodec::Instance().EncodeValue(buffer, c.type, c.data); });
  }
  // An unknown type must be refused before its type byte is written, so a failed call leaves the
  // buffer empty.
  ByteBuffer untouched;
  EXPECT_THROW(TypedDataCodec::Instance().EncodeValue(untouched, 200, int32_t{1}), CodecFault);
  EXPECT_EQ(untouched.Length(), 0);
  auto long_key = TypedObject::NewInstance();
  // Keys are bound by the same length limit as UtfString values, here exceeded by one.
  long_key->PutInt(std::string(32768, 'k'), 1);
  EXPECT_THROW(long_key->ToBinary(), FormatFault);
}

TEST(TypedDataCodecTest, ByteArrayEncodesItsWholeContentWhateverItsPosition) {
  auto bytes = rt::MakeRef<ByteBuffer>(Bytes{1, 2, 3, 4});
  // Moves the read position to 2. An encoder that wrote only the unread rest would lose the bytes
  // 1 and 2. The expected output has all four, behind a four-byte length.
  bytes->ReadShort();
  ByteBuffer out;
  TypedDataCodec::Instance().EncodeValue(out, TypeId(TypedDataType::ByteArray), bytes);
  EXPECT_EQ(out.Bytes(), (Bytes{0x0A, 0, 0, 0, 4, 1, 2, 3, 4}));
}

TEST(TypedDataCodecTest, DecodingRules) {
  // Only the byte 1 is true; duplicate keys keep the first place and take the later value.
  rt::Ref<TypedObject> o = Decode({0x12, 0x00, 0x03, 0x00, 0x01, 'b', 0x01, 0x02,  //
                                   0x00, 0x01, 'e', 0x09, 0x00, 0x00,              //
                                   0x00, 0x01, 'b', 0x01, 0x01});
  // "b" arrives first as 0x02, which reads as false, and again after "e" as 0x01. It stays in
  // front of "e" and ends up true.
  EXPECT_EQ(o->GetKeys(), (std::vector<std::string>{"b", "e"}));
  EXPECT_TRUE(o->GetBool("b"));
  EXPECT_TRUE(std::get<std::vector<bool>>(o->GetTypedValue("e").Data()).empty());
  rt::Ref<TypedObject> f = Decode({0x12, 0x00, 0x01, 0x00, 0x01, 'b', 0x01, 0x02});
  EXPECT_FALSE(f->GetBool("b"));

  // The fault is caught by hand because its text is checked: it must name the expected TypedObject
  // and the id that was found, 0x11, in decimal as 17. FAIL ends the test if nothing is thrown.
  try {
    Decode({0x11, 0x00, 0x00});
    FAIL();
  } catch (const CodecFault& fault) {
    std::string message = fault.what();
    EXPECT_NE(message.find("TypedObject"), std::string::npos) << message;
    EXPECT_NE(message.find("17"), std::string::npos) << message;
  }
  // The check works the other way round too: an object marker is refused where an array is asked
  // for.
  ByteBuffer not_array(Bytes{0x12, 0x00, 0x00});
  EXPECT_THROW(TypedDataCodec::Instance().DecodeArray(not_array), CodecFault);

  // One class marker alone is an ordinary object.
  auto half = TypedObject::NewInstance();
  auto holder = TypedObject::NewInstance();
  half->PutUtfString(class_keys::kClassName, std::string("Some.Class"));
  holder->PutTypedObject("o", half);
  EXPECT_EQ(Decode(Encode(*holder))->GetTypedValue("o").Type(), TypeId(TypedDataType::TypedObject));
}

// Covers an object that holds itself and a cycle of two containers, an array and an object.
// Unbounded recursion would overflow the stack and end the test program, so a CodecFault here
// means the encoder stopped in time.
TEST(TypedDataCodecTest, SelfContainingContainersFaultInsteadOfRecursing) {
  auto object = TypedObject::NewInstance();
  object->PutTypedObject("self", object);
  EXPECT_THROW(object->ToBinary(), CodecFault);
  EXPECT_THROW(object->ToDumpText(false), CodecFault);
  EXPECT_THROW(object->ToJson(), CodecFault);
  auto array = TypedArray::NewInstance();
  auto holder = TypedObject::NewInstance();
  array->AddTypedObject(holder);
  holder->PutTypedArray("array", array);
  EXPECT_THROW(array->ToBinary(), CodecFault);
  EXPECT_THROW(array->ToDumpText(false), CodecFault);
  // Break the cycles so the objects are freed.
  object->PutInt("self", 0);
  // Replacing the value drops the holder's reference to the array. The array can then go once its
  // local reference does, and with it its reference to the holder.
  holder->PutInt("array", 0);
}

TEST(TypedDataCodecTest, NestingUpToTheLimitWorks) {
  auto root = TypedObject::NewInstance();
  rt::Ref<TypedObject> at = root;
  // The root is level 1, so the loop starts at 2 and the chain ends up exactly kMaxDepth objects
  // deep, with `at` on the innermost one.
  for (int level = 2; level <= TypedDataCodec::kMaxDepth; ++level) {
    auto next = TypedObject::NewInstance();
    at->PutTypedObject("n", next);
    at = next;
  }
  rt::Ref<TypedObject> back = Decode(Encode(*root));
  EXPECT_EQ(back->ToBinary()->Bytes(), root->ToBinary()->Bytes());
  // One more empty object makes kMaxDepth + 1 levels, and encoding must fail.
  at->PutTypedObject("n", TypedObject::NewInstance());
  EXPECT_THROW(root->ToBinary(), CodecFault);
}

// A body with every kind of value, used as the source of truncations.
Bytes EveryKindBody() {
  // Nested already supplies the null, the int, the plain strings and both container kinds; the
  // entries below add the remaining types.
  auto o = Nested();
  o->PutBool("b", true);
  o->PutByte("y", 1);
  o->PutShort("s", 2);
  o->PutLong("l", 3);
  o->Put("f", TypedValue(TypedDataType::Float, 1.0f));
  o->Put("d", TypedValue(TypedDataType::Double, 2.0));
  o->Put("t", TypedValue(TypedDataType::Text, std::string("long form")));
  o->PutBoolArray("ba", {true});
  o->Put("by", TypedValue(TypedDataType::ByteArray, rt::MakeRef<ByteBuffer>(Bytes{9, 9})));
  o->Put("sa", TypedValue(TypedDataType::ShortArray, std::vector<int16_t>{1}));
  o->PutIntArray("ia", {1, 2});
  o->Put("la", TypedValue(TypedDataType::LongArray, std::vector<int64_t>{1}));
  o->PutFloatArray("fa", {1.0f});
  o->Put("da", TypedValue(TypedDataType::DoubleArray, std::vector<double>{1.0}));
  o->Put("ua", TypedValue(TypedDataType::UtfStringArray, std::vector<std::string>{"a", "b"}));
  return Encode(*o);
}

// Every hostile body ends in a catchable fault of a documented kind; none reads out of bounds
// (the ASan build checks that) or recurses without bound.
TEST(TypedDataCodecTest, HostileInput) {
  // True when decoding ends in one of the four accepted faults, false when the body decodes
  // without one. Any other exception escapes and fails the test.
  auto decode_faults = [](const Bytes& body) {
    try {
      Decode(body);
    } catch (const CodecFault&) {
      return true;
    } catch (const GeneralFault&) {
      return true;
    } catch (const ArgumentFault&) {
      return true;
    } catch (const OutOfRangeFault&) {
      return true;
    }
    return false;
  };
  struct Case {
    const char* name;
    Bytes body;
  };
  // Each body is well formed up to the one field it tests. "count beyond the body", for example,
  // announces 32767 entries and supplies a single one, a null under 'k'.
  std::vector<Case> cases = {
      {"negative object count", {0x12, 0xFF, 0xFF}},
      {"negative nested object count", {0x12, 0, 1, 0, 1, 'k', 0x12, 0x80, 0x00}},
      {"negative array count", {0x12, 0, 1, 0, 1, 'k', 0x11, 0xFF, 0xFE}},
      {"negative byte count", {0x12, 0, 1, 0, 1, 'k', 0x0A, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"huge byte count", {0x12, 0, 1, 0, 1, 'k', 0x0A, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"huge text length", {0x12, 0, 1, 0, 1, 'k', 0x14, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"negative text length", {0x12, 0, 1, 0, 1, 'k', 0x14, 0x80, 0, 0, 0}},
      {"count beyond the body", {0x12, 0x7F, 0xFF, 0, 1, 'k', 0}},
      {"key beyond the body", {0x12, 0, 1, 0xFF, 0xFF, 'k'}},
  };
  for (uint8_t array_type = 9; array_type <= 16; ++array_type) {
    // 10 is ByteArray, whose count takes four bytes; its negative count is in the list above. The
    // other array types here have a two-byte count, for which 0xFF 0xFF is -1.
    if (array_type == 10) continue;
    cases.push_back(
        {"negative scalar array count", {0x12, 0, 1, 0, 1, 'k', array_type, 0xFF, 0xFF}});
  }
  // The counter is an int because a uint8_t could never exceed 255 and the loop would not end. 20
  // is skipped as the id of Text.
  for (int type = 19; type <= 255; ++type) {
    if (type == 20) continue;
    cases.push_back({"undefined type id", {0x12, 0, 1, 0, 1, 'k', static_cast<uint8_t>(type)}});
  }
  const Bytes valid = EveryKindBody();
  // Without this check the truncations would prove nothing, since a body that is already invalid
  // fails at any length.
  ASSERT_NO_THROW(Decode(valid));
  // Covers each proper prefix, from the empty body to the one that lacks only its last byte.
  for (size_t cut = 0; cut < valid.size(); ++cut) {
    cases.push_back({"truncated", Bytes(valid.begin(), valid.begin() + cut)});
  }
  Bytes deep;
  // Each round adds an object with one entry under an empty key, and the next round's 0x12 serves
  // as that entry's type. This gives a million levels in 5,000,000 bytes.
  for (int i = 0; i < 1000000; ++i) deep.insert(deep.end(), {0x12, 0, 1, 0, 0});
  cases.push_back({"a million nested objects", deep});
  // A body must be an object at the top, so one entry with an empty key leads into the arrays.
  // Each array then takes three bytes: its marker and a count of one.
  Bytes deep_arrays{0x12, 0, 1, 0, 0};
  for (int i = 0; i < 1000000; ++i) deep_arrays.insert(deep_arrays.end(), {0x11, 0, 1});
  cases.push_back({"a million nested arrays", deep_arrays});

  for (const Case& c : cases) {
    // The size is printed because all truncations share one name, and it tells which cut failed.
    EXPECT_TRUE(decode_faults(c.body)) << c.name << " (" << c.body.size() << " bytes)";
  }
  // CodecFault is caught first, so a codec fault is reported and a general fault passes quietly. A
  // decode without a fault is caught by the loop above, which includes type 19.
  try {
    Decode({0x12, 0, 1, 0, 1, 'k', 19});
  } catch (const CodecFault&) {
    ADD_FAILURE() << "type 19 is a general fault, not a codec fault";
  } catch (const GeneralFault&) {
  }
}

TEST(TypedDataCodecTest, ZlibBombStopsAtTheLimit) {
  // 32 MiB of zeros inflate past the 16 MiB default cap.
  Bytes zeros(32u << 20);
  // compressBound gives the worst-case length, so the output buffer cannot be too small. compress2
  // then replaces `size` with the length it really used, and `packed` is cut to that.
  uLongf size = compressBound(zeros.size());
  Bytes packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, zeros.data(), zeros.size(), 1), Z_OK);
  packed.resize(size);
  ByteBuffer bomb(packed);
  // The buffer was filled with packed bytes directly, so the flag has to be set by hand to mark
  // them as compressed.
  bomb.SetCompressed(true);
  EXPECT_THROW(bomb.Uncompress(), CodecFault);
  // A failed inflation must leave the buffer as it was, still marked as compressed and with its
  // original bytes, not a partial result.
  EXPECT_TRUE(bomb.IsCompressed());
  EXPECT_EQ(bomb.Bytes(), packed);
}

}  // namespace
}  // namespace wire
