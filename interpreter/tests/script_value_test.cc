// Numeric cells, slots, the interpreter stack, opcode numbering and placeholder substitution.
#include "interpreter/script_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interpreter/conversions.h"
#include "interpreter/generic_names.h"
#include "interpreter/opcodes.h"
#include "interpreter/script_slot.h"
#include "interpreter/script_stack.h"
#include "runtime/exception.h"

namespace interp {
namespace {

// The rows sit on the edges of the ranges: 6 and 7 part int32 from int64, 8 and 9 part int64 from
// double, and 14 to 16 come back to int32 after a gap. Codes outside, such as -1 and 17, give
// kNoKind.
TEST(ScriptValueTest, KindsOfCodes) {
  struct Case {
    int32_t code;
    ValueKind kind;
  } cases[] = {{0, kNoKind},    {1, kInt32Kind},  {6, kInt32Kind},   {7, kInt64Kind},
               {8, kInt64Kind}, {9, kDoubleKind}, {10, kDoubleKind}, {11, kNoKind},
               {13, kNoKind},   {14, kInt32Kind}, {15, kInt32Kind},  {16, kInt32Kind},
               {17, kNoKind},   {-1, kNoKind}};
  for (const Case& c : cases) EXPECT_EQ(KindOfCode(c.code), c.kind) << c.code;
}

TEST(ScriptValueTest, ReadersTruncateAndSaturate) {
  // NaN reads as 0 and values out of range stop at the nearest limit. A bare C++ cast of such
  // doubles is undefined, so the readers must deal with them before casting.
  EXPECT_EQ(ScriptValue::Double(std::nan("")).AsInt32(), 0);
  EXPECT_EQ(ScriptValue::Double(1e20).AsInt32(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ScriptValue::Double(-1e20).AsInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ScriptValue::Double(-2.9).AsInt32(), -2);
  // 300 is 256 + 44, and the low byte is what remains.
  EXPECT_EQ(ScriptValue::Int32(300).AsByte(), 44);
  EXPECT_EQ(ScriptValue::Int32(-1).AsUInt16(), 0xFFFF);
  EXPECT_EQ(ScriptValue::Int32(-1).AsInt64(), -1);
  // Only bit 40 is set, so the low 32 bits are zero, while the truth test below looks at all 64
  // bits.
  EXPECT_EQ(ScriptValue::Int64(int64_t{1} << 40).AsInt32(), 0);
  EXPECT_TRUE(ScriptValue::Int64(int64_t{1} << 40).AsBoolean());
  // Truth of a double is not a non-zero test: 1.0 reads as false.
  EXPECT_FALSE(ScriptValue::Double(1.0).AsBoolean());
}

TEST(ScriptValueTest, IntegerArithmeticWraps) {
  // Signed overflow is undefined in C++, so Add may not rely on a plain signed addition to wrap.
  ScriptValue a = ScriptValue::Int32(std::numeric_limits<int32_t>::max());
  a.Add(ScriptValue::Int32(1));
  EXPECT_EQ(a.int_value, std::numeric_limits<int32_t>::min());
  // Division truncates toward zero (-3.5 gives -3), and the remainder takes the sign of the
  // dividend: -7 = -3 * 2 - 1.
  ScriptValue b = ScriptValue::Int32(7);
  b.Div(ScriptValue::Int32(-2));
  EXPECT_EQ(b.int_value, -3);
  ScriptValue c = ScriptValue::Int32(-7);
  c.Rem(ScriptValue::Int32(2));
  EXPECT_EQ(c.int_value, -1);
  // Read as unsigned, -2 is 4294967294, and half of it is 2147483647. In the same way -1 is
  // 4294967295 below, which leaves 5 modulo 10.
  ScriptValue d = ScriptValue::Int32(-2);
  d.DivUn(ScriptValue::Int32(2));
  EXPECT_EQ(d.int_value, 2147483647);
  ScriptValue e = ScriptValue::Int32(-1);
  e.RemUn(ScriptValue::Int32(10));
  EXPECT_EQ(e.int_value, 5);
  ScriptValue f = ScriptValue::Double(-7.5);
  f.Rem(ScriptValue::Double(2));
  EXPECT_DOUBLE_EQ(f.double_value, -1.5);
  // The left operand's code survives the addition but does not narrow the sum: the cell holds 300,
  // not 44, until a reader or a conversion cuts it.
  ScriptValue g = ScriptValue::Int32(200, kByteCode);
  g.Add(ScriptValue::Int32(100));
  EXPECT_EQ(g.int_value, 300);
  EXPECT_EQ(g.code, kByteCode);
}

TEST(ScriptValueTest, ShiftsUseTheCountModuloTheWidth) {
  ScriptValue a = ScriptValue::Int32(1);
  // 33 modulo 32 is 1. The 64-bit cell below takes its count modulo 64, so 40 stays whole.
  a.Shl(33);
  EXPECT_EQ(a.int_value, 2);
  ScriptValue b = ScriptValue::Int64(1);
  b.Shl(40);
  EXPECT_EQ(b.long_value, int64_t{1} << 40);
  // Shr copies the sign bit in, ShrUn shifts zeros in: 0xFFFFFFF8 moved right by 28 leaves 0xF.
  ScriptValue c = ScriptValue::Int32(-8);
  c.Shr(1);
  EXPECT_EQ(c.int_value, -4);
  ScriptValue d = ScriptValue::Int32(-8);
  d.ShrUn(28);
  EXPECT_EQ(d.int_value, 15);
  ScriptValue e = ScriptValue::Double(2.5);
  e.Not();
  EXPECT_EQ(e.double_value, 2.5);
}

// With a NaN operand the ordered comparisons are false and the Un forms true, so an Un form is not
// simply the same test on other bits.
TEST(ScriptValueTest, ComparisonsWithNaN) {
  ScriptValue nan = ScriptValue::Double(std::nan(""));
  ScriptValue one = ScriptValue::Double(1.0);
  EXPECT_FALSE(nan.Equal(nan));
  EXPECT_TRUE(nan.NotEqualUn(nan));
  EXPECT_FALSE(nan.GreaterOrEqual(one));
  EXPECT_FALSE(nan.Less(one));
  EXPECT_TRUE(nan.GreaterOrEqualUn(one));
  EXPECT_TRUE(nan.LessUn(one));
  EXPECT_TRUE(one.GreaterUn(nan));
  EXPECT_FALSE(one.GreaterUn(ScriptValue::Double(2.0)));
  // For integers Un means unsigned: -1 is 4294967295 and so greater than 1.
  EXPECT_TRUE(ScriptValue::Int32(-1).GreaterUn(ScriptValue::Int32(1)));
  EXPECT_FALSE(ScriptValue::Int32(-1).Greater(ScriptValue::Int32(1)));
  EXPECT_TRUE(ScriptValue::Int64(-1).LessOrEqualUn(ScriptValue::Int64(-1)));
}

TEST(ScriptSlotTest, HoldsCellsInlineAndCountsReferences) {
  auto obj = rt::MakeRef<rt::Object>();
  {
    ScriptSlot a(obj);
    EXPECT_EQ(obj->RefCount(), 2u);
    ScriptSlot b = a;
    EXPECT_EQ(obj->RefCount(), 3u);
    // Storing a cell over a reference must release that reference, or the object would leak.
    b = ScriptValue::Int32(4);
    EXPECT_EQ(obj->RefCount(), 2u);
    EXPECT_TRUE(b.IsCell());
    EXPECT_EQ(b.Cell().int_value, 4);
    // A move hands the reference over: the count stays at 2 and the source becomes null, so its
    // destructor releases nothing.
    ScriptSlot c = std::move(a);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(c.Object(), obj.get());
    EXPECT_EQ(obj->RefCount(), 2u);
  }
  EXPECT_EQ(obj->RefCount(), 1u);
}

TEST(ScriptSlotTest, BorrowedSlotsOwnNothingAndTheirCopiesOwn) {
  auto obj = rt::MakeRef<rt::Object>();
  ScriptSlot owner(obj);
  ScriptStack stack(8);
  ScriptSlot* s = stack.Reserve(4);
  s[0].PushBorrowed(owner);
  // The two references are obj and owner. The borrowed slot adds none, so something else must keep
  // the object alive while the slot is in use.
  EXPECT_EQ(obj->RefCount(), 2u);
  EXPECT_FALSE(s[0].IsCell());
  EXPECT_FALSE(s[0].IsNull());
  EXPECT_EQ(s[0].Object(), obj.get());
  // Every way out of a borrowed slot owns a reference: copies, pushes, moves, taking it.
  {
    ScriptSlot copy = s[0];
    s[1].Push(s[0]);
    EXPECT_EQ(obj->RefCount(), 4u);
    // A borrowed slot has no reference to hand over, so moving out of it has to take a new one,
    // unlike the move of an owning slot.
    ScriptSlot moved = std::move(s[0]);
    EXPECT_TRUE(s[0].IsNull());
    EXPECT_EQ(obj->RefCount(), 5u);
    s[2].PushBorrowed(owner);
    rt::Ref<rt::Object> taken = s[2].TakeRef();
    // Six holders: obj, owner, copy, s[1], moved and taken.
    EXPECT_EQ(obj->RefCount(), 6u);
    // s[1] belongs to the stack and outlives this block, so it is popped by hand; the three locals
    // release theirs at the brace.
    s[1].Pop();
  }
  EXPECT_EQ(obj->RefCount(), 2u);
  // The owner takes back its own object from a borrowed slot: the count is taken first.
  s[0].PushBorrowed(owner);
  // Were the old reference dropped first, an object held by owner alone would be destroyed before
  // the slot could count it.
  owner = std::move(s[0]);
  EXPECT_EQ(obj->RefCount(), 2u);
  EXPECT_EQ(owner.Object(), obj.get());
  // Popping or releasing a borrowed slot leaves the count alone; cells and none copy as they are.
  s[0].PushBorrowed(owner);
  s[0].Pop();
  s[3].PushBorrowed(owner);
  stack.ReleaseTo(s);
  EXPECT_EQ(obj->RefCount(), 2u);
  s = stack.Reserve(2);
  // The source slot is a temporary that dies with this statement, so the cell's value has to be
  // copied rather than pointed to.
  s[0].PushBorrowed(ScriptSlot(ScriptValue::Int32(3)));
  s[1].PushBorrowed(ScriptSlot());
  EXPECT_TRUE(s[0].IsCell());
  EXPECT_TRUE(s[1].IsNull());
}

TEST(ScriptStackTest, ReserveAndReleaseDropReferences) {
  ScriptStack stack(8);
  auto obj = rt::MakeRef<rt::Object>();
  ScriptSlot* s = stack.Reserve(3);
  s[0] = ScriptSlot(obj);
  s[1] = ScriptValue::Int64(9);
  EXPECT_EQ(obj->RefCount(), 2u);
  // Releasing to a slot clears it and those above it, and makes it the top again.
  stack.ReleaseTo(s);
  EXPECT_EQ(obj->RefCount(), 1u);
  EXPECT_EQ(stack.Top(), s);
}

TEST(ScriptStackTest, MakesSlotsAsFramesReachThemAndFaultsPastTheLimit) {
  ScriptStack stack;
  EXPECT_EQ(stack.Capacity(), ScriptStack::kDefaultSlots);
  EXPECT_EQ(stack.Made(), 0u);
  ScriptSlot* first = stack.Reserve(10);
  // The first reservation makes a whole chunk; the sizes below are expressed in it so that the
  // test does not fix the chunk size.
  const size_t chunk = stack.Made();
  EXPECT_GE(chunk, 10u);
  EXPECT_LT(chunk, ScriptStack::kDefaultSlots / 16);
  // A reservation larger than a chunk is made whole; the slots below keep their values.
  first[9] = ScriptValue::Int64(7);
  // Growth must not move existing slots, since first is still used as a pointer afterwards.
  ScriptSlot* big = stack.Reserve(3 * chunk);
  EXPECT_GE(stack.Made(), 10 + 3 * chunk);
  big[3 * chunk - 1] = ScriptSlot(rt::MakeRef<rt::Object>());
  EXPECT_EQ(first[9].Cell().long_value, 7);
  stack.ReleaseTo(first);
  // Slots already made are reused, not made again.
  const size_t made = stack.Made();
  stack.Reserve(20);
  EXPECT_EQ(stack.Made(), made);
  stack.ReleaseTo(first);

  ScriptStack small(8);
  small.Reserve(5);
  // Making slots stops at the capacity, here 8.
  EXPECT_EQ(small.Made(), 8u);
  // 5 + 4 passes the limit of 8. The failed reservation leaves the top where it was, so the 3
  // remaining slots can still be reserved.
  EXPECT_THROW(small.Reserve(4), rt::ManagedException);
  small.Reserve(3);
  EXPECT_EQ(small.Top(), small.Base() + 8);
}

TEST(OpcodesTest, NamesFollowTheNumbering) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {{kNop, "Nop"},
               {kLdc_R8, "Ldc_R8"},
               {kDup, "Dup"},
               {kSwitch, "Switch"},
               {kAdd, "Add"},
               {kUnbox, "Unbox"},
               {kUnbox_Any, "Unbox_Any"},
               {kConv_Ovf_I1, "Conv_Ovf_I1"},
               {kLdtoken, "Ldtoken"},
               {kArglist, "Arglist"},
               {kLdarg, "Ldarg"},
               {kReadonly, "Readonly"}};
  for (const Case& c : cases) EXPECT_EQ(CodeName(c.code), c.name) << c.code;
  EXPECT_EQ(kReadonly, 218);
  // Codes past either end of the numbering give an empty name.
  EXPECT_EQ(CodeName(219), "");
  EXPECT_EQ(CodeName(-1), "");
}

TEST(GenericNamesTest, PlaceholdersAreReplacedWhole) {
  auto arg = [](size_t i) { return "A" + std::to_string(i); };
  EXPECT_EQ(SubstitutePlaceholders("!!1", nullptr, arg), "A1");
  EXPECT_EQ(SubstitutePlaceholders("!!10", nullptr, arg), "A10");
  EXPECT_EQ(SubstitutePlaceholders("List`1<!!10>[]", nullptr, arg), "List`1<A10>[]");
  // The second parameter serves "!" and the third "!!"; a null one leaves its kind of placeholder
  // in place.
  EXPECT_EQ(SubstitutePlaceholders("Pair`2<!0,!!1>", arg, nullptr), "Pair`2<A0,!!1>");
  EXPECT_EQ(SubstitutePlaceholders("Plain", arg, nullptr), "Plain");
  // Both kinds in one pass: an argument's own placeholders (the caller's) stay as they are.
  auto caller = [](size_t i) { return "!!" + std::to_string(i); };
  // The "!!0" put in for "!0" is not scanned again; a second pass would turn it into A0.
  EXPECT_EQ(SubstitutePlaceholders("Pair`2<!0,!!1>", caller, arg), "Pair`2<!!0,A1>");
  EXPECT_EQ(SubstitutePlaceholders("Pair`2<!!1,!0>", arg, caller), "Pair`2<!!1,A0>");
  EXPECT_EQ(PlaceholderIndex("!!12", "!!"), 12);
  EXPECT_EQ(PlaceholderIndex("!3", "!"), 3);
  EXPECT_EQ(PlaceholderIndex("T", "!"), -1);
}

TEST(GenericNamesTest, ReflectionSyntaxOfGenericInstances) {
  auto arg = [](std::string_view a) { return "<" + std::string(a) + ">"; };
  EXPECT_EQ(ToReflectionSyntax("System.Collections.Generic.List`1<System.Int32>", arg),
            "System.Collections.Generic.List`1[[<System.Int32>]]");
  // Only commas outside inner brackets part the arguments, so B<C,D> stays one argument.
  EXPECT_EQ(ToReflectionSyntax("D`2<A,B<C,D>>", arg), "D`2[[<A>],[<B<C,D>>]]");
  EXPECT_EQ(ToReflectionSyntax("Outer/Inner`1<X>[]", arg), "Outer/Inner`1[[<X>]][]");
  // A name with unbalanced brackets or without an arity comes back unchanged.
  EXPECT_EQ(ToReflectionSyntax("Odd>", arg), "Odd>");
  EXPECT_EQ(ToReflectionSyntax("<Module>", arg), "<Module>");
  // The angle brackets of compiler-made names are part of the name.
  EXPECT_EQ(ToReflectionSyntax("List`1<P.C/<Evens>c__Iterator0>", arg),
            "List`1[[<P.C/<Evens>c__Iterator0>]]");
  EXPECT_EQ(ToReflectionSyntax("D`2<<>c,P.<Run>d__1>", arg), "D`2[[<<>c>],[<P.<Run>d__1>]]");
  EXPECT_TRUE(IsGenericInstanceName("List`1<System.Int32>"));
  EXPECT_TRUE(IsGenericInstanceName("P.C/<Evens>c__Iterator0`1<X>"));
  // The backtick arity may stand on an outer type, but without one the brackets are just part of
  // the name.
  EXPECT_TRUE(IsGenericInstanceName("List`1/Enumerator<System.Int32>"));
  EXPECT_FALSE(IsGenericInstanceName("P.C/<Evens>c__Iterator0"));
  EXPECT_FALSE(IsGenericInstanceName("P.C/<>c__DisplayClass0_0"));
}

TEST(ConversionsTest, PlainConversionsNarrowAndExtend) {
  struct Case {
    ScriptValue src;
    int32_t code;
    int64_t expected;
  } cases[] = {
      {ScriptValue::Int32(300), kByteCode, 44},
      {ScriptValue::Int32(200), kSByteCode, -56},
      {ScriptValue::Int32(-1), kUInt16Code, 65535},
      {ScriptValue::Int32(0x18000), kInt16Code, -32768},
      {ScriptValue::Int64(5000000000), kInt32Code, 705032704},
      {ScriptValue::Int32(-1), kUInt64Code, 0xFFFFFFFF},
      {ScriptValue::Int32(-1), kInt64Code, -1},
      {ScriptValue::Double(-2.7), kInt32Code, -2},
      {ScriptValue::Double(3e9), kUInt32Code, static_cast<int32_t>(3000000000u)},
  };
  for (const Case& c : cases) {
    // Narrowing keeps the low bits: 200 - 256 = -56, and 5000000000 - 4294967296 = 705032704.
    // Widening follows the target code: int32 -1 is zero-extended for kUInt64Code and
    // sign-extended for kInt64Code.
    ScriptValue r = ConvertToInteger(c.src, c.code, ConvMode::kPlain);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.AsInt64(), c.expected) << c.code;
  }
  // The result is rounded to float precision but still stored in double_value.
  EXPECT_EQ(ConvertToSingle(ScriptValue::Double(1.0 / 3.0)).double_value,
            static_cast<double>(1.0f / 3.0f));
  EXPECT_EQ(ConvertUnsignedToFloat(ScriptValue::Int32(-1)).double_value, 4294967295.0);
}

TEST(ConversionsTest, CheckedConversionsRaiseOverflow) {
  EXPECT_ANY_THROW(ConvertToInteger(ScriptValue::Int32(300), kByteCode, ConvMode::kChecked));
  EXPECT_ANY_THROW(ConvertToInteger(ScriptValue::Int32(-1), kUInt32Code, ConvMode::kChecked));
  EXPECT_ANY_THROW(
      ConvertToInteger(ScriptValue::Int32(-1), kInt32Code, ConvMode::kCheckedUnsigned));
  EXPECT_ANY_THROW(
      ConvertToInteger(ScriptValue::Double(std::nan("")), kInt32Code, ConvMode::kChecked));
  // The int64 limit is about 9.223e18.
  EXPECT_ANY_THROW(ConvertToInteger(ScriptValue::Double(9.3e18), kInt64Code, ConvMode::kChecked));
  EXPECT_EQ(ConvertToInteger(ScriptValue::Int32(255), kByteCode, ConvMode::kChecked).int_value,
            255);
  // The unsigned mode reads the source as 4294967295, which fits uint32 but not int32; the cell
  // keeps the same bits and shows -1.
  EXPECT_EQ(
      ConvertToInteger(ScriptValue::Int32(-1), kUInt32Code, ConvMode::kCheckedUnsigned).int_value,
      -1);
  ScriptValue a = ScriptValue::Int32(INT32_MAX);
  EXPECT_ANY_THROW(CheckedArithmetic(a, ScriptValue::Int32(1), '+', false));
  ScriptValue b = ScriptValue::Int32(-1);
  // The last argument selects unsigned checking. Signed, -1 + 1 is 0; unsigned it would be
  // 4294967295 + 1 and overflow, as 1 - 2 does below.
  CheckedArithmetic(b, ScriptValue::Int32(1), '+', false);
  EXPECT_EQ(b.int_value, 0);
  ScriptValue c = ScriptValue::Int32(1);
  EXPECT_ANY_THROW(CheckedArithmetic(c, ScriptValue::Int32(2), '-', true));
}

TEST(ScriptValueTest, IntegerDivisionFaults) {
  ScriptValue a = ScriptValue::Int32(5);
  EXPECT_ANY_THROW(a.Div(ScriptValue::Int32(0)));
  EXPECT_ANY_THROW(a.Rem(ScriptValue::Int32(0)));
  // The quotient 2147483648 does not fit int32, so this division faults rather than wraps as Add
  // does.
  ScriptValue m = ScriptValue::Int32(INT32_MIN);
  EXPECT_ANY_THROW(m.Div(ScriptValue::Int32(-1)));
  // Division of doubles follows IEEE rules: a zero divisor gives infinity, not a fault.
  ScriptValue d = ScriptValue::Double(1.0);
  d.Div(ScriptValue::Double(0.0));
  EXPECT_TRUE(std::isinf(d.double_value));
}

}  // namespace
}  // namespace interp
