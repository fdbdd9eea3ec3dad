// String, the primitives' members, Math, StringBuilder and Console as the module calls them:
// found by name and exact parameter types, invoked with boxed arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/corelib_console.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace rt {
namespace {

// Calls the runtime's library by reflection and compares the results as text or unboxed values. T
// finds a type, Invoke looks up a method by exact parameter types, and Static and On wrap it for
// calls without and with a target. Text and Joined turn results into plain strings, while Fault
// runs a call that must fail and hands back the managed exception. The console test also replaces
// the output sink and has to put the earlier one back.
Type* T(const char* name) {
  Type* type = TypeRegistry::Instance().Find(name);
  EXPECT_NE(type, nullptr) << name;
  return type;
}

// The arguments are taken by value, so whatever a method writes back into them is lost to the
// caller. Tests of by-reference parameters therefore call MethodInfo::Invoke directly on a vector
// they keep. A missing method is recorded as a failure and gives null instead of being called.
Ref<Object> Invoke(Type* type, const Ref<Object>& target, const std::string& name,
                   std::vector<Type*> parameters, std::vector<Ref<Object>> args) {
  MethodInfo* method = type->GetMethod(name, parameters);
  EXPECT_NE(method, nullptr) << type->FullName() << "." << name;
  if (!method) return nullptr;
  return method->Invoke(target, args);
}
Ref<Object> Static(const char* type, const std::string& name, std::vector<Type*> parameters,
                   std::vector<Ref<Object>> args) {
  return Invoke(T(type), nullptr, name, std::move(parameters), std::move(args));
}
// The lookup starts from the target's runtime type, not from a declared one, so the target must
// not be null.
Ref<Object> On(const Ref<Object>& target, const std::string& name, std::vector<Type*> parameters,
               std::vector<Ref<Object>> args) {
  return Invoke(target->GetType(), target, name, std::move(parameters), std::move(args));
}

Ref<Object> S(const char* text) { return String::FromUtf8(text); }
std::string Text(const Ref<Object>& o) { return o ? o->ToString()->ToUtf8() : "null"; }

// The literal is read up to its first NUL, so the array cannot hold that character.
Ref<Object> Chars(const char16_t* chars) {
  std::u16string text(chars);
  Ref<Array> array = Array::New(Core().Char, static_cast<int64_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) array->SetValue(static_cast<int64_t>(i), Box(text[i]));
  return array;
}
Ref<Object> Objects(std::vector<Ref<Object>> values) {
  Ref<Array> array = Array::New(Core().Object, static_cast<int64_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array->SetValue(static_cast<int64_t>(i), values[i]);
  return array;
}
// The cast is unchecked, so the object must be an Array. An empty array and an array of one empty
// string both give "", so a test that has to tell them apart checks the length too.
std::string Joined(const Ref<Object>& array) {
  std::string out;
  auto* a = static_cast<Array*>(array.get());
  for (int32_t i = 0; i < a->Length(); ++i) out += (i ? "|" : "") + Text(a->GetValue(i));
  return out;
}

// Only managed exceptions are caught; others escape to the test framework. If nothing is thrown,
// the failure is recorded and a plain exception is returned, so callers can still use the result
// without a null check.
template <typename F>
Ref<Exception> Fault(F f) {
  try {
    f();
  } catch (const ManagedException& e) {
    return e.Object();
  }
  ADD_FAILURE() << "no fault";
  return NewException(ExceptionKind::kException);
}

TEST(CorelibStringTest, FormatConcatAndJoin) {
  Type* str = Core().String;
  Type* obj = Core().Object;
  // Width 5 pads 255 on the left, F2 cuts 3.14159 to two decimals, the null argument becomes empty
  // text, and argument 0 is used a second time as four hex digits.
  EXPECT_EQ(Text(Static("System.String", "Format", {str, obj, obj, obj},
                        {S("{0,5}|{1:F2}|{2}|{0:X4}"), Box(255), Box(3.14159), nullptr})),
            "  255|3.14||00FF");
  EXPECT_EQ(Text(Static("System.String", "Format", {str, obj->MakeArrayType()},
                        {S("{3}{2}{1}{0}"), Objects({S("a"), Box(true), Box(1.5f), Box(u'z')})})),
            "z1.5Truea");
  Ref<Object> invariant =
      Static("System.Globalization.CultureInfo", "get_InvariantCulture", {}, {});
  // 2.25 is exact in binary, so F1 meets a true tie and must round it away from zero to 2.3.
  // Math.Round, tested below, sends ties to even by default.
  EXPECT_EQ(Text(Static("System.String", "Format",
                        {T("System.IFormatProvider"), str, obj->MakeArrayType()},
                        {invariant, S("{0:F1}"), Objects({Box(2.25f)})})),
            "2.3");
  // One argument makes 0 the only valid index, so {1} is a format fault, while a null format
  // string below is an argument fault.
  Ref<Exception> bad = Fault([&] {
    Static("System.String", "Format", {str, obj}, {S("{1}"), Box(1)});
  });
  EXPECT_TRUE(bad->Is(ExceptionKind::kFormat));
  EXPECT_TRUE(Fault([&] {
                Static("System.String", "Format", {str, obj}, {nullptr, Box(1)});
              })->Is(ExceptionKind::kArgumentNull));
  // The sum is really 0.30000000000000004; the default text of a double drops those last digits.
  // The null operand adds nothing.
  EXPECT_EQ(Text(Static("System.String", "Concat", {obj, obj}, {Box(0.1 + 0.2), nullptr})), "0.3");
  EXPECT_EQ(Text(Static("System.String", "Concat", {str, str, str}, {S("a"), nullptr, S("c")})),
            "ac");
  // The array from Split goes straight into Join, so it must be acceptable as a String array and
  // not just as an array of objects.
  EXPECT_EQ(Text(Static(
                "System.String", "Join", {str, str->MakeArrayType()},
                {S(", "), On(S("x y z"), "Split", {Core().Char->MakeArrayType()}, {Chars(u" ")})})),
            "x, y, z");
}

TEST(CorelibStringTest, InstanceMembers) {
  Type* str = Core().String;
  Type* i32 = Core().Int32;
  Ref<Object> s = S("  Hello, World  ");
  Ref<Object> trimmed = On(s, "Trim", {}, {});
  EXPECT_EQ(Text(trimmed), "Hello, World");
  EXPECT_EQ(Text(On(trimmed, "Substring", {i32, i32}, {Box(7), Box(5)})), "World");
  // The text is 12 characters long, and a start equal to the length is still valid and gives an
  // empty string.
  EXPECT_EQ(Text(On(trimmed, "Substring", {i32}, {Box(12)})), "");
  // Start 8 plus length 5 is 13, one past the end. The start alone is valid, so the fault names
  // the length parameter.
  Ref<Exception> range = Fault([&] { On(trimmed, "Substring", {i32, i32}, {Box(8), Box(5)}); });
  EXPECT_TRUE(range->Is(ExceptionKind::kArgumentOutOfRange));
  EXPECT_EQ(range->MessageUtf8(),
            "Index and length must refer to a location within the string.\nParameter name: length");
  EXPECT_EQ(Unbox<int32_t>(On(trimmed, "IndexOf", {str}, {S("o")})), 4);
  // The search from 5 skips the "o" at 4 and finds the one at 8, and the result still counts from
  // the start of the string.
  EXPECT_EQ(Unbox<int32_t>(On(trimmed, "IndexOf", {Core().Char, i32}, {Box(u'o'), Box(5)})), 8);
  EXPECT_EQ(Unbox<int32_t>(On(trimmed, "LastIndexOf", {Core().Char}, {Box(u'o')})), 8);
  EXPECT_TRUE(Unbox<bool>(On(trimmed, "StartsWith", {str}, {S("Hell")})));
  EXPECT_TRUE(Unbox<bool>(On(trimmed, "EndsWith", {str}, {S("World")})));
  EXPECT_TRUE(Unbox<bool>(On(trimmed, "Contains", {str}, {S(", ")})));
  EXPECT_EQ(Text(On(trimmed, "Replace", {str, str}, {S("l"), S("L")})), "HeLLo, WorLd");
  // An empty search text is refused, as it would match at every position.
  EXPECT_TRUE(Fault([&] {
                On(trimmed, "Replace", {str, str}, {S(""), S("x")});
              })->Is(ExceptionKind::kArgument));
  EXPECT_EQ(Text(On(trimmed, "ToUpper", {}, {})), "HELLO, WORLD");
  EXPECT_EQ(Text(On(trimmed, "ToLowerInvariant", {}, {})), "hello, world");
  EXPECT_EQ(Text(On(S("7"), "PadLeft", {i32, Core().Char}, {Box(3), Box(u'0')})), "007");
  EXPECT_EQ(Unbox<int32_t>(On(S("abc"), "get_Length", {}, {})), 3);
  EXPECT_EQ(Unbox<char16_t>(On(S("abc"), "get_Chars", {i32}, {Box(1)})), u'b');

  Type* options = T("System.StringSplitOptions");
  // Box(1) would be an Int32, but the parameter is an enum. ToObject makes a boxed value of the
  // enum type, and the Type itself is passed as an object.
  Ref<Object> remove_empty =
      Static("System.Enum", "ToObject", {Core().Type, i32}, {Ref<Object>(options), Box(1)});
  EXPECT_EQ(Joined(On(S("a,,b,"), "Split", {Core().Char->MakeArrayType(), options},
                      {Chars(u","), remove_empty})),
            "a|b");
  EXPECT_EQ(Joined(On(S("a,,b,"), "Split", {Core().Char->MakeArrayType()}, {Chars(u",")})),
            "a||b|");

  EXPECT_TRUE(Unbox<bool>(Static("System.String", "IsNullOrEmpty", {str}, {nullptr})));
  EXPECT_TRUE(Unbox<bool>(Static("System.String", "op_Equality", {str, str}, {S("x"), S("x")})));
  EXPECT_FALSE(Unbox<bool>(Static("System.String", "op_Equality", {str, str}, {S("x"), nullptr})));
  // Compare orders alphabetically, so "a" comes before "B". CompareOrdinal goes by code unit,
  // where 'a' (0x61) is above 'B' (0x42), so the sign flips.
  EXPECT_LT(Unbox<int32_t>(Static("System.String", "Compare", {str, str}, {S("a"), S("B")})), 0);
  EXPECT_GT(Unbox<int32_t>(Static("System.String", "CompareOrdinal", {str, str}, {S("a"), S("B")})),
            0);
  // Null is a legal operand and sorts before the empty string.
  EXPECT_LT(Unbox<int32_t>(Static("System.String", "Compare", {str, str}, {nullptr, S("")})), 0);
}

TEST(CorelibStringTest, SplitBySingleSeparatorWithOptions) {
  Type* str = Core().String;
  Type* chr = Core().Char;
  Type* i32 = Core().Int32;
  Type* options = T("System.StringSplitOptions");
  // Takes the number from the table and boxes it as the enum type that the overloads ask for.
  auto option = [&](int32_t value) {
    return Static("System.Enum", "ToObject", {Core().Type, i32},
                  {Ref<Object>(options), Box(value)});
  };
  struct Case {
    const char* text;
    Ref<Object> separator;  // a Char or a String (none for a null string)
    int32_t count;          // negative: the overload without a count
    int32_t options;
    const char* expected;  // pieces joined by '|'
  };
  // With a count of 2 the last piece keeps the rest unsplit, so "a,b,c" gives "a" and "b,c". When
  // empties are removed they do not use up the count: "a,,b,c" gives "a" and "b,c", not "a" and
  // ",b,c". An empty or null String separator leaves "a b" whole.
  const Case cases[] = {
      {"a,,b,", Box(u','), -1, 0, "a||b|"},
      {"a,,b,", Box(u','), -1, 1, "a|b"},
      {",a,", Box(u','), -1, 1, "a"},
      {",,", Box(u','), -1, 1, ""},
      {"", Box(u','), -1, 0, ""},
      {"a,b,c", Box(u','), 2, 0, "a|b,c"},
      {"a,,b,c", Box(u','), 2, 1, "a|b,c"},
      {"a b", Box(u','), -1, 1, "a b"},
      {"a--b----c", S("--"), -1, 0, "a|b||c"},
      {"a--b----c", S("--"), -1, 1, "a|b|c"},
      {"a--b--c", S("--"), 2, 0, "a|b--c"},
      {"a b", S(""), -1, 0, "a b"},
      {"a b", nullptr, -1, 0, "a b"},
      {"", S(""), -1, 1, ""},
  };
  for (const Case& c : cases) {
    // A null separator has no type to ask, so it goes to the String overload. The choice matters
    // because the lookup needs exact parameter types.
    Type* separator_type = c.separator && c.separator->GetType() == chr ? chr : str;
    std::vector<Type*> parameters{separator_type, options};
    std::vector<Ref<Object>> args{c.separator, option(c.options)};
    // The count sits between separator and options. Types and arguments must be changed together,
    // or the call would pass values in the wrong places.
    if (c.count >= 0) {
      parameters.insert(parameters.begin() + 1, i32);
      args.insert(args.begin() + 1, Box(c.count));
    }
    Ref<Object> pieces = On(S(c.text), "Split", parameters, args);
    ASSERT_NE(pieces, nullptr) << c.text;
    EXPECT_EQ(Joined(pieces), c.expected) << '"' << c.text << "\" by " << Text(c.separator)
                                          << " count " << c.count << " options " << c.options;
  }
  // Joined gives "" for no pieces and for one empty piece, so the length is checked here: both
  // commas' empty neighbours are dropped and nothing is left.
  EXPECT_EQ(static_cast<Array*>(On(S(",,"), "Split", {chr, options}, {Box(u','), option(1)}).get())
                ->Length(),
            0);
  // In the table a negative count means the overload without one, so a count of -1 that is really
  // passed needs its own call.
  EXPECT_TRUE(Fault([&] {
                On(S("a"), "Split", {chr, i32, options}, {Box(u','), Box(-1), option(0)});
              })->Is(ExceptionKind::kArgumentOutOfRange));
}

TEST(CorelibStringTest, PrimitivesFormatAndParse) {
  Type* str = Core().String;
  EXPECT_EQ(Text(On(Box(1234.5678), "ToString", {str}, {S("N2")})), "1,234.57");
  // A Single prints with seven significant digits by default, which turns this value into exponent
  // form.
  EXPECT_EQ(Text(On(Box(123456789.125f), "ToString", {}, {})), "1.234568E+08");
  EXPECT_EQ(Text(On(Box(int32_t{7}), "ToString", {str}, {S("D3")})), "007");
  EXPECT_EQ(Text(Static("System.Globalization.CultureInfo", "get_InvariantCulture", {}, {})), "");
  Ref<Object> invariant =
      Static("System.Globalization.CultureInfo", "get_InvariantCulture", {}, {});
  // Blanks around the number and an exponent are both accepted.
  EXPECT_EQ(Unbox<double>(Static("System.Double", "Parse", {str, T("System.IFormatProvider")},
                                 {S(" 1.5e3 "), invariant})),
            1500);
  EXPECT_EQ(Unbox<int32_t>(Static("System.Int32", "Parse", {str}, {S("-42")})), -42);
  Ref<Exception> format = Fault([&] { Static("System.Int32", "Parse", {str}, {S("4x")}); });
  EXPECT_TRUE(format->Is(ExceptionKind::kFormat));
  EXPECT_EQ(format->MessageUtf8(), "Input string was not in a correct format.");
  // 256 is well formed but one above the largest byte, so the fault is an overflow with a message
  // for that type, not a format fault.
  Ref<Exception> overflow = Fault([&] { Static("System.Byte", "Parse", {str}, {S("256")}); });
  EXPECT_TRUE(overflow->Is(ExceptionKind::kOverflow));
  EXPECT_EQ(overflow->MessageUtf8(),
            "Value was either too large or too small for an unsigned byte.");
  EXPECT_TRUE(Fault([&] {
                Static("System.Int32", "Parse", {str}, {nullptr});
              })->Is(ExceptionKind::kArgumentNull));

  // The result parameter is a reference to a Single, and the lookup must say so. The method writes
  // the parsed value into args[1], which is why the vector is kept here.
  MethodInfo* try_parse =
      T("System.Single")->GetMethod("TryParse", {str, Core().Single->MakeByRefType()});
  ASSERT_NE(try_parse, nullptr);
  std::vector<Ref<Object>> args = {S("2.5"), nullptr};
  EXPECT_TRUE(Unbox<bool>(try_parse->Invoke(nullptr, args)));
  EXPECT_EQ(Unbox<float>(args[1]), 2.5f);
  // The slot starts at 9 to show that a failed parse overwrites it with zero and does not leave
  // the old value.
  args = {S("nope"), Box(9.0f)};
  EXPECT_FALSE(Unbox<bool>(try_parse->Invoke(nullptr, args)));
  EXPECT_EQ(Unbox<float>(args[1]), 0.0f);

  EXPECT_TRUE(Unbox<bool>(Static("System.Boolean", "Parse", {str}, {S(" TRUE ")})));
  EXPECT_TRUE(Fault([&] {
                Static("System.Boolean", "Parse", {str}, {S("yes")});
              })->Is(ExceptionKind::kFormat));
  // The result is -1 and not the difference of -2.
  EXPECT_EQ(Unbox<int32_t>(On(Box(int32_t{3}), "CompareTo", {Core().Int32}, {Box(5)})), -1);
  EXPECT_TRUE(Unbox<bool>(On(Box(2.5), "Equals", {Core().Double}, {Box(2.5)})));
  EXPECT_TRUE(Unbox<bool>(Static("System.Double", "IsNaN", {Core().Double}, {Box(std::nan(""))})));
  EXPECT_TRUE(Unbox<bool>(Static("System.Char", "IsDigit", {Core().Char}, {Box(u'7')})));
  // U+00E9 lies outside ASCII and must still count as a letter.
  EXPECT_TRUE(Unbox<bool>(Static("System.Char", "IsLetter", {Core().Char}, {Box(u'\u00e9')})));
  EXPECT_EQ(Unbox<char16_t>(Static("System.Char", "ToUpper", {Core().Char}, {Box(u'q')})), u'Q');
}

TEST(CorelibStringTest, MathRoundsToEvenAndFaultsLikeThePlatform) {
  Type* d = Core().Double;
  Type* i32 = Core().Int32;
  auto round = [&](double v) {
    return Unbox<double>(Static("System.Math", "Round", {d}, {Box(v)}));
  };
  // Ties go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4.
  EXPECT_EQ(round(2.5), 2);
  EXPECT_EQ(round(3.5), 4);
  EXPECT_EQ(round(-2.5), -2);
  // 2.675 is stored slightly low, but times 100 it comes out in double as exactly 267.5, a tie
  // that goes to 268. 1.005 times 100 stays just under 100.5 and goes down to 100. Rounding the
  // exact decimal expansion would give 2.67 for the first.
  EXPECT_EQ(Unbox<double>(Static("System.Math", "Round", {d, i32}, {Box(2.675), Box(2)})), 2.68);
  EXPECT_EQ(Unbox<double>(Static("System.Math", "Round", {d, i32}, {Box(1.005), Box(2)})), 1.0);
  Type* mode = T("System.MidpointRounding");
  Ref<Object> away =
      Static("System.Enum", "ToObject", {Core().Type, i32}, {Ref<Object>(mode), Box(1)});
  EXPECT_EQ(Unbox<double>(Static("System.Math", "Round", {d, mode}, {Box(2.5), away})), 3);
  // 0.125 is exact, so this is a true tie between 0.12 and 0.13; to even would give 0.12.
  EXPECT_EQ(
      Unbox<double>(Static("System.Math", "Round", {d, i32, mode}, {Box(0.125), Box(2), away})),
      0.13);
  EXPECT_TRUE(Fault([&] {
                Static("System.Math", "Round", {d, i32}, {Box(1.5), Box(16)});
              })->Is(ExceptionKind::kArgumentOutOfRange));
  // The negation would be 2147483648, one more than an Int32 can hold.
  Ref<Exception> abs = Fault([&] { Static("System.Math", "Abs", {i32}, {Box(INT32_MIN)}); });
  EXPECT_TRUE(abs->Is(ExceptionKind::kOverflow));
  EXPECT_TRUE(Fault([&] {
                Static("System.Math", "Sign", {d}, {Box(std::nan(""))});
              })->Is(ExceptionKind::kArithmetic));
  // NaN wins over a number here, unlike in std::fmax, which would return 1.
  EXPECT_TRUE(std::isnan(
      Unbox<double>(Static("System.Math", "Max", {d, d}, {Box(1.0), Box(std::nan(""))}))));
  EXPECT_EQ(Unbox<int32_t>(Static("System.Math", "Max", {i32, i32}, {Box(3), Box(-4)})), 3);
  EXPECT_EQ(Unbox<float>(Static("System.Math", "Min", {Core().Single, Core().Single},
                                {Box(1.5f), Box(-2.0f)})),
            -2.0f);
  // Floor goes toward negative infinity; cutting off the fraction would give -1.
  EXPECT_EQ(Unbox<double>(Static("System.Math", "Floor", {d}, {Box(-1.5)})), -2);
  EXPECT_EQ(Unbox<double>(Static("System.Math", "Log", {d, d}, {Box(8.0), Box(2.0)})), 3);
  // Division truncates toward zero, so 7 / -2 is -3 and the remainder is 7 - 6 = 1, with the sign
  // of the dividend. The remainder comes back through args[2].
  MethodInfo* div_rem = T("System.Math")->GetMethod("DivRem", {i32, i32, i32->MakeByRefType()});
  std::vector<Ref<Object>> args = {Box(7), Box(-2), nullptr};
  EXPECT_EQ(Unbox<int32_t>(div_rem->Invoke(nullptr, args)), -3);
  EXPECT_EQ(Unbox<int32_t>(args[2]), 1);
}

TEST(CorelibStringTest, StringBuilderAndConsole) {
  Type* builder_type = T("System.Text.StringBuilder");
  Type* str = Core().String;
  Type* obj = Core().Object;
  Ref<Object> b = builder_type->CreateInstance();
  On(b, "Append", {str}, {S("n=")});
  On(b, "Append", {Core().Int32}, {Box(5)});
  On(b, "Append", {Core().Char}, {Box(u';')});
  // Has to be appended as a Single; widened to double it would show more digits than 0.1.
  On(b, "Append", {Core().Single}, {Box(0.1f)});
  On(b, "AppendFormat", {str, obj, obj}, {S(" {0:F1}/{1}"), Box(2.25), S("x")});
  On(b, "AppendLine", {}, {});
  EXPECT_EQ(Text(On(b, "ToString", {}, {})), "n=5;0.1 2.3/x\n");
  // The insert gives ">n=5;0.1 ...", removing two characters from index 1 drops "n=", and length 4
  // cuts the rest to ">5;0".
  On(b, "Insert", {Core().Int32, str}, {Box(0), S(">")});
  On(b, "Remove", {Core().Int32, Core().Int32}, {Box(1), Box(2)});
  On(b, "set_Length", {Core().Int32}, {Box(4)});
  // Text goes through the C++ virtual ToString, the check after Replace through the method found
  // by name; both must give the builder's content.
  EXPECT_EQ(Text(b), ">5;0");
  On(b, "Replace", {str, str}, {S(";"), S("::")});
  EXPECT_EQ(Text(On(b, "ToString", {}, {})), ">5::0");
  // The builder holds five characters, so nine from index 3 run past the end.
  EXPECT_TRUE(Fault([&] {
                On(b, "Remove", {Core().Int32, Core().Int32}, {Box(3), Box(9)});
              })->Is(ExceptionKind::kArgumentOutOfRange));
  On(b, "Clear", {}, {});
  EXPECT_EQ(Unbox<int32_t>(On(b, "get_Length", {}, {})), 0);

  std::string written;
  // The sink refers to a local string, so the previous sink must be back in place before this test
  // returns.
  ConsoleSink previous = SetConsoleSink([&](std::string_view text) { written += text; });
  Static("System.Console", "WriteLine", {str, obj, obj}, {S("{0}-{1}"), Box(1), Box(2)});
  // Write adds no line end; the newline after 1E+21 in the expected text comes from the WriteLine
  // of null, which prints only that.
  Static("System.Console", "Write", {Core().Double}, {Box(1e21)});
  Static("System.Console", "WriteLine", {obj}, {nullptr});
  // The two bytes are one character in UTF-8 and must reach the sink as the same two bytes.
  Static("System.Console", "WriteLine", {str}, {S("\xC3\xA9")});
  SetConsoleSink(previous);
  EXPECT_EQ(written, "1-2\n1E+21\n\xC3\xA9\n");
}

}  // namespace
}  // namespace rt
