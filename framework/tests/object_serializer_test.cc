// The object serialiser: graphs of the serialisable kinds round-trip, other kinds are refused,
// and hostile bytes give the serialisation fault, never a crash or a huge allocation.
#include "framework/object_serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

using rt::Ref;

// Checks the serialiser in both directions: object graphs are written and read back, unsupported
// graphs are refused on writing, and malformed input is refused on reading. Bytes builds that
// input by putting the four-byte header before the given values, so a case needs to spell out just
// the part after it. Refusals arrive as managed exceptions, with one kind for writing and another
// for reading.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out = {'O', 'B', 'S', '1'};
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(ObjectSerializerTest, GraphsRoundTrip) {
  auto inner = rt::Array::FromVector(std::vector<int32_t>{1, -2, 3});
  // This array is placed in both outer arrays below, so it is read back once as an element of an
  // object array and once as an element of a typed array of arrays.
  auto flags = rt::Array::New(rt::Core().Boolean, 2);
  // Element 1 is left unset and must come back as false.
  flags->SetValue(0, rt::Box(true));
  auto mixed = rt::Array::New(rt::Core().Object, 6);
  mixed->SetValue(0, rt::Box(2.5));
  // The accented letter and the card, which needs two UTF-16 units, show that text keeps its units
  // unchanged.
  mixed->SetValue(1, rt::String::FromUtf16(u"h\u00e9 \U0001F0A1"));
  mixed->SetValue(2, inner);
  mixed->SetValue(3, nullptr);
  mixed->SetValue(4, rt::Box(char16_t{u'Q'}));
  mixed->SetValue(5, flags);
  // The element type is itself an array type, so the whole type must survive and not just the
  // contents. The second slot stays null.
  auto nested = rt::Array::New(rt::Core().Int32->MakeArrayType(), 2);
  nested->SetValue(0, inner);

  Ref<rt::Object> back = ObjectSerializer::Deserialize(ObjectSerializer::Serialize(mixed.get()));
  auto array = rt::DynamicRefCast<rt::Array>(back);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->ElementType(), rt::Core().Object);
  EXPECT_EQ(rt::Unbox<double>(array->GetValue(0)), 2.5);
  EXPECT_EQ(rt::DynamicRefCast<rt::String>(array->GetValue(1))->View(), u"h\u00e9 \U0001F0A1");
  EXPECT_EQ(rt::DynamicRefCast<rt::Array>(array->GetValue(2))->ToVector<int32_t>(),
            (std::vector<int32_t>{1, -2, 3}));
  EXPECT_NE(array->GetValue(2).get(), inner.get());  // a copy
  EXPECT_FALSE(array->GetValue(3));
  EXPECT_EQ(rt::Unbox<char16_t>(array->GetValue(4)), u'Q');
  auto flags_back = rt::DynamicRefCast<rt::Array>(array->GetValue(5));
  EXPECT_TRUE(rt::Unbox<bool>(flags_back->GetValue(0)));
  EXPECT_FALSE(rt::Unbox<bool>(flags_back->GetValue(1)));

  auto nested_back = rt::DynamicRefCast<rt::Array>(
      ObjectSerializer::Deserialize(ObjectSerializer::Serialize(nested.get())));
  ASSERT_TRUE(nested_back);
  EXPECT_EQ(nested_back->GetType(), nested->GetType());
  EXPECT_FALSE(nested_back->GetValue(1));
  // Null is a value like the others and comes back as null; a failed read throws, so the two
  // cannot be confused.
  EXPECT_FALSE(ObjectSerializer::Deserialize(ObjectSerializer::Serialize(nullptr)));
  EXPECT_EQ(rt::Unbox<int64_t>(ObjectSerializer::Deserialize(
                ObjectSerializer::Serialize(rt::Box(int64_t{-7}).get()))),
            -7);
}

TEST(ObjectSerializerTest, OtherKindsAreRefused) {
  auto holder = rt::Array::New(rt::Core().Object, 1);
  holder->SetValue(0, rt::NewException(rt::ExceptionKind::kFormat));
  // The array itself is a supported kind, so the check has to look at its elements to find the
  // exception object.
  EXPECT_FALSE(ObjectSerializer::IsSerializable(holder.get()));
  EXPECT_TRUE(ObjectSerializer::IsSerializable(rt::Box(1).get()));
  try {
    ObjectSerializer::Serialize(holder.get());
    FAIL();
  } catch (const rt::ManagedException& e) {
    EXPECT_TRUE(e.Is(rt::ExceptionKind::kArgument));
  }
  // An array holding itself nests without end: refused, not followed forever.
  auto loop = rt::Array::New(rt::Core().Object, 1);
  loop->SetValue(0, loop);
  EXPECT_THROW(ObjectSerializer::Serialize(loop.get()), rt::ManagedException);
  // Breaks the cycle, so that the array no longer holds a reference to itself.
  loop->SetValue(0, nullptr);
}

TEST(ObjectSerializerTest, HostileBytesGiveTheSerializationFault) {
  std::vector<uint8_t> deep = Bytes({});
  // Each round adds an array (14) of objects (15) with length 1, whose one element is the next
  // round; the final 0 is a null at the bottom. Each level is well formed, so what must be refused
  // is the depth of 100.
  for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {14, 15, 1, 0, 0, 0});
  deep.push_back(0);
  std::vector<uint8_t> deep_kind = Bytes({14});
  // Makes 101 array codes in a row, each naming the next as its element kind, so the nesting lies
  // in the type and not in the values.
  for (int i = 0; i < 100; ++i) deep_kind.push_back(14);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Most cases break one rule. The huge lengths promise far more data than follows, 0xFFFFFFFF is
  // -1 as a signed length, a boolean may be only 0 or 1, and "trailing bytes" is a complete null
  // with one byte left over.
  const Case cases[] = {
      {"empty", {}},
      {"no header", {'X', 'B', 'S', '1', 0}},
      {"header only", Bytes({})},
      {"unknown kind", Bytes({99})},
      {"intptr kind", Bytes({13 + 0x10})},
      {"short int", Bytes({7, 1, 2})},
      {"bad boolean", Bytes({1, 2})},
      {"huge text", Bytes({13, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"odd text", Bytes({13, 2, 0, 0, 0, 'a', 0, 'b'})},
      {"huge int array", Bytes({14, 7, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"huge object array", Bytes({14, 15, 0xFF, 0xFF, 0xFF, 0x0F, 0})},
      {"negative length", Bytes({14, 4, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"bad boolean array", Bytes({14, 1, 2, 0, 0, 0, 1, 7})},
      {"element of the wrong kind", Bytes({14, 13, 1, 0, 0, 0, 7, 1, 0, 0, 0})},
      {"unknown element kind", Bytes({14, 42, 0, 0, 0, 0})},
      {"trailing bytes", Bytes({0, 0})},
      {"deep nesting", deep},
      {"deep element kind", deep_kind},
  };
  for (const auto& c : cases) {
    try {
      ObjectSerializer::Deserialize(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const rt::ManagedException& e) {
      // The exact type is compared, so another managed exception escaping from the reader would
      // fail the case.
      EXPECT_EQ(e.Object()->GetType(), ObjectSerializer::FaultType()) << c.name;
    }
  }
}

}  // namespace
}  // namespace fw
