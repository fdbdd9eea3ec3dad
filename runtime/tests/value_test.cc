// Strings, boxes, enums, arrays and Convert: the values the module holds.
#include <gtest/gtest.h>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/convert.h"
#include "runtime/corelib_format.h"
#include "runtime/nullable.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Checks the runtime's value layer by comparing results directly and by naming the fault a bad
// call ends in. FaultOf runs a callable and turns a thrown ManagedException into an ExceptionKind,
// so a failure can be tested with EXPECT_EQ like a value. The enum tests share types in the
// process-wide TypeRegistry; they look a type up before defining it, so they can run alone or in
// any order. Some cases go through MethodInfo::Invoke, which covers the registered members as well
// as the C++ functions.
template <typename F>
ExceptionKind FaultOf(F&& f) {
  try {
    f();
  } catch (const ManagedException& e) {
    // The cast and loop rely on the kinds being numbered without gaps from zero up to kCount.
    // Types are compared for identity, so an exception of a derived type does not match the kind
    // of its base.
    for (int k = static_cast<int>(ExceptionKind::kCount) - 1; k >= 0; --k) {
      if (e.Object()->GetType() == ExceptionType(static_cast<ExceptionKind>(k))) {
        return static_cast<ExceptionKind>(k);
      }
    }
  }
  // Reached when f does not throw, and also when the exception's type matches no kind. Either way
  // a comparison with a real kind fails. Exceptions other than ManagedException are not caught
  // here.
  return ExceptionKind::kCount;
}

// A cut-off sequence that was valid so far gives one U+FFFD, so E2 82 yields one. A byte that can
// never follow its lead ends the sequence at once: E0 must not be followed by 80, so E0 80 AF
// yields three.
TEST(StringTest, Utf8DecodingReplacesEachIllFormedSubsequence) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // The literal with defghij is split after \xA9 because a hex escape takes in each hex digit that
  // follows, and d, e and f would become part of it.
  const Case cases[] = {
      {"", u""},
      {"plain ascii text!", u"plain ascii text!"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x82\xA1", u"\U0001F0A1"},
      {"a\x80z", u"a\uFFFDz"},                            // lone continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD"},                            // truncated sequence: one replacement
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x82", u"\uFFFD"},
      {"\xFF", u"\uFFFD"},
      {"\xC3", u"\uFFFD"},    // two-byte lead at the end
      {"\xC3z", u"\uFFFDz"},  // two-byte lead without its continuation
      // Non-ASCII bytes inside and across the eight-byte words the ASCII runs are read in.
      {"abc\xC3\xA9"
       "defghij\xE2\x80\x94klmnop\xC3",
       u"abc\u00E9defghij\u2014klmnop\uFFFD"},
      {"abcdefg\xFFhijklmnopq\x80", u"abcdefg\uFFFDhijklmnopq\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  }
  // U+1F0A1 is held as the pair D83C DCA1 and must come out as one four-byte sequence, not as two
  // encoded halves.
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F0A1\u00E9"), "\xF0\x9F\x82\xA1\xC3\xA9");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  Ref<String> s = String::FromUtf8("caf\xC3\xA9");
  // Length counts UTF-16 units, not bytes: the five bytes decode to four units.
  EXPECT_EQ(s->Length(), 4);
  EXPECT_EQ(s->CharAt(3), u'\u00E9');
  EXPECT_EQ(FaultOf([&] { s->CharAt(4); }), ExceptionKind::kIndexOutOfRange);
  EXPECT_TRUE(s->Equals(String::FromUtf8("caf\xC3\xA9").get()));
  // Two separate objects with equal text must hash alike, or a hash lookup would miss.
  EXPECT_EQ(s->GetHashCode(), String::FromUtf8("caf\xC3\xA9")->GetHashCode());
}

TEST(BoxTest, BoxesCarryTheirTypeTextAndEquality) {
  EXPECT_EQ(Box(int32_t{-5})->GetType(), Core().Int32);
  EXPECT_EQ(Unbox<int32_t>(Box(int32_t{-5})), -5);
  // The value 1 would fit, but unboxing asks for the exact type and does not convert.
  EXPECT_EQ(FaultOf([] { Unbox<int32_t>(Box(int64_t{1})); }), ExceptionKind::kInvalidCast);
  EXPECT_EQ(FaultOf([] { Unbox<int32_t>(Ref<Object>()); }), ExceptionKind::kNullReference);
  struct Case {
    Ref<Object> box;
    const char* text;
  };
  // Doubles print with up to 15 significant digits and floats with 7. So 0.1 + 0.2, which is
  // really 0.30000000000000004, reads 0.3, and 123456789.125f, stored as 123456792, reads
  // 1.234568E+08. Negative zero loses its sign.
  const Case cases[] = {
      {Box(0.1 + 0.2), "0.3"},
      {Box(1e21), "1E+21"},
      {Box(123456789.125f), "1.234568E+08"},
      {Box(-0.0), "0"},
      {Box(2.5), "2.5"},
      {Box(1.0 / 3.0), "0.333333333333333"},
      {Box(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Box(-std::numeric_limits<double>::infinity()), "-Infinity"},
      {Box(true), "True"},
      {Box(char16_t{u'x'}), "x"},
      {Box(int64_t{-9000000000}), "-9000000000"},
      {Box(uint8_t{255}), "255"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.box->ToString()->ToUtf8(), c.text);
  EXPECT_TRUE(Box(int32_t{3})->Equals(Box(int32_t{3}).get()));
  // Equality needs the same type as well as the same number.
  EXPECT_FALSE(Box(int32_t{3})->Equals(Box(int64_t{3}).get()));
  EXPECT_EQ(Box(int32_t{77})->GetHashCode(), 77);
}

TEST(BoxTest, EnumToObjectTruncatesToTheUnderlyingType) {
  TypeRegistry& r = TypeRegistry::Instance();
  // The registry outlives a single test, and another test defines the same enum, so it is defined
  // only when the lookup finds nothing.
  Type* color = r.Find("Test.Color");
  if (!color) {
    // The trailing true makes the members combinable flags, which is what lets 5 print as two
    // names below.
    color = r.DefineEnum({.full_name = "Test.Color", .assembly = "TestAssembly"}, Core().Byte,
                         {{"Red", 1}, {"Green", 2}, {"Blue", 4}}, true);
  }
  Ref<Object> green = EnumToObject(color, 2);
  EXPECT_EQ(green->GetType(), color);
  EXPECT_EQ(green->ToString()->ToUtf8(), "Green");
  // 5 is 1 | 4, so the text joins Red and Blue. The next value, 8, matches no member and falls
  // back to the number.
  EXPECT_EQ(EnumToObject(color, 5)->ToString()->ToUtf8(), "Red, Blue");
  EXPECT_EQ(EnumToObject(color, 8)->ToString()->ToUtf8(), "8");
  // The underlying type is Byte, so 0x102 keeps its low byte, 0x02.
  EXPECT_EQ(EnumOrIntegerBits(EnumToObject(color, 0x102).get()), 2u);
  EXPECT_TRUE(green->Equals(EnumToObject(color, 2).get()));
  // An enum box is not equal to a box of its underlying type, even with the same bits.
  EXPECT_FALSE(green->Equals(Box(uint8_t{2}).get()));
  EXPECT_EQ(FaultOf([] { EnumToObject(Core().Int32, 1); }), ExceptionKind::kArgument);
  MethodInfo* to_object = Core().Enum->GetMethod("ToObject", {Core().Type, Core().Int32});
  ASSERT_NE(to_object, nullptr);
  Ref<Object> args[] = {Ref<Object>(color), Box(int32_t{4})};
  // ToObject is static, so the target is null.
  EXPECT_EQ(to_object->Invoke(nullptr, args)->ToString()->ToUtf8(), "Blue");
}

TEST(BoxTest, EnumFormatsFollowTheUnderlyingType) {
  TypeRegistry& r = TypeRegistry::Instance();
  Type* color = r.Find("Test.Color");
  if (!color) {
    // This must stay the same definition as in the test above, since whichever test runs first
    // supplies the type to both.
    color = r.DefineEnum({.full_name = "Test.Color", .assembly = "TestAssembly"}, Core().Byte,
                         {{"Red", 1}, {"Green", 2}, {"Blue", 4}}, true);
  }
  Type* level = r.Find("Test.Level");
  if (!level) {
    level = r.DefineEnum({.full_name = "Test.Level", .assembly = "TestAssembly"}, Core().SByte,
                         {{"Low", -1}, {"High", 1}});
  }
  struct Case {
    Type* type;
    uint64_t bits;
    std::u16string_view format;
    std::u16string_view text;
  };
  // D prints the signed decimal value. X prints two hex digits per underlying byte, so 5 over Byte
  // is 05 and -1 over SByte is FF. The format letter may be in either case.
  const Case cases[] = {
      {color, 5, u"G", u"Red, Blue"},
      {color, 5, u"f", u"Red, Blue"},
      {color, 5, u"D", u"5"},
      {color, 5, u"X", u"05"},
      {level, static_cast<uint64_t>(-1), u"d", u"-1"},
      {level, static_cast<uint64_t>(-1), u"x", u"FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatItem(EnumToObject(c.type, c.bits).get(), c.format), c.text)
        << Utf16ToUtf8(c.format);
  }
  // N formats plain numbers but is no enum format.
  EXPECT_EQ(FaultOf([&] { FormatItem(EnumToObject(color, 1).get(), u"N"); }),
            ExceptionKind::kFormat);
}

TEST(BoxTest, EnumCompareToOrdersByTheUnderlyingValue) {
  TypeRegistry& r = TypeRegistry::Instance();
  Type* level = r.Find("Test.Level");
  if (!level) {
    level = r.DefineEnum({.full_name = "Test.Level", .assembly = "TestAssembly"}, Core().SByte,
                         {{"Low", -1}, {"High", 1}});
  }
  Type* mask = r.Find("Test.Mask");
  if (!mask) {
    // The top bit is set on purpose: a signed 32-bit comparison would read 0x80000000 as negative
    // and put it below 1.
    mask = r.DefineEnum({.full_name = "Test.Mask", .assembly = "TestAssembly"}, Core().UInt32,
                        {{"Top", 0x80000000}});
  }
  MethodInfo* compare = Core().Enum->GetMethod("CompareTo", {Core().Object});
  ASSERT_NE(compare, nullptr);
  // CompareTo takes an Object, so null and values of foreign types reach the method itself and its
  // own checks are tested.
  auto compare_to = [&](Ref<Object> self, Ref<Object> other) {
    Ref<Object> args[] = {std::move(other)};
    return Unbox<int32_t>(compare->Invoke(self, args));
  };
  struct Case {
    Ref<Object> self, other;
    int32_t expected;
  };
  // The bits of -1 are all ones, so an unsigned comparison would rank Low above High. Null sorts
  // before a value, giving 1.
  const Case cases[] = {
      {EnumToObject(level, static_cast<uint64_t>(-1)), EnumToObject(level, 1), -1},
      {EnumToObject(level, 1), EnumToObject(level, static_cast<uint64_t>(-1)), 1},
      {EnumToObject(level, 1), EnumToObject(level, 1), 0},
      {EnumToObject(mask, 0x80000000), EnumToObject(mask, 1), 1},
      {EnumToObject(level, 1), nullptr, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_to(c.self, c.other), c.expected)
        << c.self->ToString()->ToUtf8() << " vs "
        << (c.other ? c.other->ToString()->ToUtf8() : "null");
  }
  EXPECT_EQ(FaultOf([&] { compare_to(EnumToObject(level, 1), EnumToObject(mask, 1)); }),
            ExceptionKind::kArgument);
  // A box of the underlying type is refused too, though its value equals that of High.
  EXPECT_EQ(FaultOf([&] { compare_to(EnumToObject(level, 1), Box(int8_t{1})); }),
            ExceptionKind::kArgument);
}

TEST(BoxTest, NullableHoldsAValueOrNoneAndBoxesAsIt) {
  Type* nullable = TypeRegistry::Instance().Find("System.Nullable`1[[System.Int32]]");
  ASSERT_NE(nullable, nullptr);
  EXPECT_TRUE(IsNullableType(nullable));
  EXPECT_FALSE(IsNullableType(Core().Int32));
  Ref<Object> empty = nullable->CreateInstance();
  std::vector<Type*> int_parameter{Core().Int32};
  MethodInfo* constructor = nullable->GetConstructor(int_parameter);
  ASSERT_NE(constructor, nullptr);
  Ref<Object> args[] = {Box(int32_t{7})};
  Ref<Object> seven = constructor->Invoke(nullptr, args);
  // Picks the overload from the runtime types of the arguments, with Object standing in for a null
  // one. A failed lookup is recorded as a test failure and yields null instead of a crash here.
  auto call = [](const Ref<Object>& target, const char* name, std::vector<Ref<Object>> args = {}) {
    std::vector<Type*> types;
    for (const auto& a : args) types.push_back(a ? a->GetType() : Core().Object);
    MethodInfo* m = target->GetType()->GetMethod(name, types);
    EXPECT_NE(m, nullptr) << name;
    return m ? m->Invoke(target, args) : nullptr;
  };
  EXPECT_FALSE(Unbox<bool>(call(empty, "get_HasValue")));
  EXPECT_TRUE(Unbox<bool>(call(seven, "get_HasValue")));
  EXPECT_EQ(Unbox<int32_t>(call(seven, "get_Value")), 7);
  EXPECT_EQ(FaultOf([&] { call(empty, "get_Value"); }), ExceptionKind::kInvalidOperation);
  // With no argument the fallback is the default of Int32; the next line supplies its own
  // fallback.
  EXPECT_EQ(Unbox<int32_t>(call(empty, "GetValueOrDefault")), 0);
  EXPECT_EQ(Unbox<int32_t>(call(empty, "GetValueOrDefault", {Box(int32_t{3})})), 3);
  EXPECT_EQ(empty->ToString()->ToUtf8(), "");
  EXPECT_EQ(seven->ToString()->ToUtf8(), "7");
  EXPECT_TRUE(seven->Equals(Box(int32_t{7}).get()));
  // Having no value differs from holding zero, but it does equal null.
  EXPECT_FALSE(empty->Equals(Box(int32_t{0}).get()));
  EXPECT_TRUE(empty->Equals(nullptr));

  // Boxing gives the value or none; unboxing takes a boxed argument or none.
  EXPECT_EQ(static_cast<NullableValue*>(empty.get())->Boxed(), nullptr);
  EXPECT_EQ(static_cast<NullableValue*>(seven.get())->Boxed()->GetType(), Core().Int32);
  EXPECT_FALSE(static_cast<NullableValue*>(NullableFromBoxed(nullable, nullptr).get())->HasValue());
  Ref<Object> back = NullableFromBoxed(nullable, Box(int32_t{9}));
  EXPECT_EQ(back->GetType(), nullable);
  EXPECT_EQ(back->ToString()->ToUtf8(), "9");
  // 9 would fit an Int32, but the box must be of exactly the nullable's argument type.
  EXPECT_EQ(FaultOf([&] { NullableFromBoxed(nullable, Box(int64_t{9})); }),
            ExceptionKind::kInvalidCast);
  EXPECT_EQ(FaultOf([&] { NullableFromBoxed(nullable, String::FromUtf8("9")); }),
            ExceptionKind::kInvalidCast);
}

TEST(ArrayTest, TypedStorageAndCheckedStores) {
  Ref<Array> ints = Array::New(Core().Int32, 3);
  EXPECT_EQ(ints->GetType()->FullName(), "System.Int32[]");
  ints->SetValue(0, Box(int32_t{5}));
  ints->SetValue(1, Box(int16_t{-2}));  // widens
  EXPECT_EQ(ints->Data<int32_t>()[1], -2);
  // Elements that were not stored yet read as zero.
  EXPECT_EQ(Unbox<int32_t>(ints->GetValue(2)), 0);
  EXPECT_EQ(FaultOf([&] { ints->SetValue(0, String::FromUtf8("five")); }),
            ExceptionKind::kArrayTypeMismatch);
  EXPECT_EQ(FaultOf([&] { ints->GetValue(3); }), ExceptionKind::kIndexOutOfRange);
  EXPECT_EQ(FaultOf([&] { ints->GetValue(-1); }), ExceptionKind::kIndexOutOfRange);
  // The raw view must name the element type; asking for a different one faults instead of
  // reinterpreting the storage.
  EXPECT_EQ(FaultOf([&] { ints->Data<int64_t>(); }), ExceptionKind::kInvalidCast);
  EXPECT_EQ(FaultOf([] { Array::New(Core().Int32, -1); }), ExceptionKind::kOverflow);

  Ref<Array> strings = Array::New(Core().String, 2);
  strings->SetValue(0, String::FromUtf8("a"));
  EXPECT_EQ(FaultOf([&] { strings->SetValue(1, Box(int32_t{1})); }),
            ExceptionKind::kArrayTypeMismatch);
  // The refused store above left the element null.
  EXPECT_EQ(strings->GetValue(1), nullptr);
  // An object[] takes anything, a String[] seen as object[] still checks its element type.
  Ref<Array> objects = Array::New(Core().Object, 1);
  objects->SetValue(0, Box(int32_t{1}));
  Ref<Array> copy = Array::New(Core().Object, 2);
  // Element 1 is null, so the copy covers a null element as well as a string.
  Array::Copy(strings, 0, copy, 0, 2);
  EXPECT_TRUE(copy->GetValue(0)->Equals(String::FromUtf8("a").get()));
  // The array types allow the attempt, but the element is a boxed Int32 and does not fit a
  // String[].
  EXPECT_EQ(FaultOf([&] { Array::Copy(objects, 0, strings, 0, 1); }),
            ExceptionKind::kArrayTypeMismatch);
}

TEST(ConvertTest, RoundsHalfToEvenAndChecksRanges) {
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Convert::ToByte(2.5), 2);
  EXPECT_EQ(Convert::ToByte(3.5), 4);
  EXPECT_EQ(Convert::ToByte(255.4), 255);
  // Rounding comes before the range check, so -0.5 becomes 0 and passes, while 255.5 below becomes
  // 256 and overflows.
  EXPECT_EQ(Convert::ToByte(-0.5), 0);
  EXPECT_EQ(FaultOf([] { Convert::ToByte(300.0); }), ExceptionKind::kOverflow);
  EXPECT_EQ(FaultOf([] { Convert::ToByte(255.5); }), ExceptionKind::kOverflow);
  EXPECT_EQ(FaultOf([] { Convert::ToByte(std::nan("")); }), ExceptionKind::kOverflow);
  EXPECT_EQ(Convert::ToInt32(-2.5), -2);
  // The tie rounds to the even 2147483648, one above the largest Int32.
  EXPECT_EQ(FaultOf([] { Convert::ToInt32(2147483647.5); }), ExceptionKind::kOverflow);
  EXPECT_EQ(Convert::ToInt64(-9223372036854775808.0), INT64_MIN);
  // This is 2^63, one past the largest Int64. That maximum itself rounds to 2^63 as a double, so a
  // plain "greater than maximum" test would let this value through. The line above is the exact
  // lower bound and is accepted.
  EXPECT_EQ(FaultOf([] { Convert::ToInt64(9223372036854775808.0); }), ExceptionKind::kOverflow);
  EXPECT_EQ((Convert::Number<uint8_t>(int32_t{200})), 200);
  EXPECT_EQ(FaultOf([] { Convert::Number<uint8_t>(int32_t{-1}); }), ExceptionKind::kOverflow);
  EXPECT_EQ(FaultOf([] { Convert::Number<uint32_t>(int64_t{-1}); }), ExceptionKind::kOverflow);
  // The pair of types is refused, whatever the value: 1.0 would fit.
  EXPECT_EQ(FaultOf([] { Convert::Number<char16_t>(1.0); }), ExceptionKind::kInvalidCast);
  EXPECT_EQ(Convert::ToDouble(Box(int32_t{3}).get()), 3.0);
  EXPECT_EQ(Convert::ToDouble(Box(true).get()), 1.0);
  EXPECT_EQ(Convert::ToDouble(nullptr), 0.0);
  // Spaces around the number are ignored.
  EXPECT_EQ(Convert::ToDouble(String::FromUtf8(" 2.25 ").get()), 2.25);
  EXPECT_EQ(FaultOf([] { Convert::ToDouble(String::FromUtf8("2,x").get()); }),
            ExceptionKind::kFormat);
  EXPECT_EQ(FaultOf([] { Convert::From<double>(Array::New(Core().Int32, 0).get()); }),
            ExceptionKind::kInvalidCast);
  // Reached by name, as the module calls it.
  MethodInfo* to_byte =
      TypeRegistry::Instance().Find("System.Convert")->GetMethod("ToByte", {Core().Double});
  ASSERT_NE(to_byte, nullptr);
  Ref<Object> args[] = {Box(300.0)};
  // The fault comes out of Invoke with its own kind, not wrapped in another exception.
  EXPECT_EQ(FaultOf([&] { to_byte->Invoke(nullptr, args); }), ExceptionKind::kOverflow);
}

}  // namespace
}  // namespace rt
