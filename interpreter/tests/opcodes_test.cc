// The instruction groups through the dispatch loop, table by table: each template method of
// tests/fixtures/opcodes.cs is prepared once, then the record of its one instruction is rewritten
// to every code of the group (and the record after it to ret, so the raw value on the stack is the
// result). Rows give the operands and the expected cell, object type or fault.
#include "interpreter/opcodes.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "interpreter/boxing.h"
#include "interpreter/script_dispatch.h"
#include "interpreter/script_members.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_object.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/tests/test_support.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace interp {
namespace {

// Runs single instructions through the interpreter's own dispatch loop and compares the outcome as
// text. Rig finds the record of a known instruction in a template method's prepared body, Set puts
// another code into it, and RunTable does so for each row before Run invokes the method with the
// row's operands. A value, an object and a fault all become one string, so a row needs a single
// expected text. Records are changed in place and stay changed until the test ends, so a later Rig
// in the same test searches the body as earlier steps left it.
ScriptSlot I4(int32_t v) { return ScriptValue::Int32(v); }
ScriptSlot I8(int64_t v) { return ScriptValue::Int64(v); }
ScriptSlot R8(double v) { return ScriptValue::Double(v); }
// A number held as an object: arithmetic takes its value as it takes a cell's.
ScriptSlot BoxedI4(int32_t v) { return ScriptSlot(rt::Box(v)); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// "I4 5", "U8 18446744073709551615", "R8 0.5", "Bool 1": the cell's code and value.
std::string CellText(const ScriptValue& v) {
  // A code that is not listed prints as "?", so it cannot match a row by accident.
  const char* name = "?";
  switch (v.code) {
    case kSByteCode:
      name = "I1";
      break;
    case kByteCode:
      name = "U1";
      break;
    case kInt16Code:
      name = "I2";
      break;
    case kUInt16Code:
      name = "U2";
      break;
    case kInt32Code:
      name = "I4";
      break;
    case kUInt32Code:
      name = "U4";
      break;
    case kInt64Code:
      name = "I8";
      break;
    case kUInt64Code:
      name = "U8";
      break;
    case kSingleCode:
      name = "R4";
      break;
    case kDoubleCode:
      name = "R8";
      break;
    case kCharCode:
      name = "Char";
      break;
    case kBooleanCode:
      name = "Bool";
      break;
    default:
      break;
  }
  // The longest text is a double with 17 digits, at most 24 characters with sign and exponent, so
  // the buffer has room to spare.
  char value[64];
  // Signed and unsigned values share the same storage, and only the code tells them apart: the
  // bits of -1 print as "U4 4294967295" under the unsigned code and "I4 -1" under the signed one.
  if (v.kind == kInt32Kind && v.code == kUInt32Code) {
    std::snprintf(value, sizeof(value), "%" PRIu32, static_cast<uint32_t>(v.int_value));
  } else if (v.kind == kInt32Kind) {
    std::snprintf(value, sizeof(value), "%" PRId32, v.int_value);
  } else if (v.kind == kInt64Kind && v.code == kUInt64Code) {
    std::snprintf(value, sizeof(value), "%" PRIu64, static_cast<uint64_t>(v.long_value));
  } else if (v.kind == kInt64Kind) {
    std::snprintf(value, sizeof(value), "%" PRId64, v.long_value);
  } else if (std::isnan(v.double_value)) {
    // Spelled out here because printf may add a sign to NaN or write it differently on another
    // platform.
    std::snprintf(value, sizeof(value), "nan");
  } else {
    // Nine significant digits tell any two floats apart and seventeen any two doubles, so equal
    // texts mean equal values.
    std::snprintf(value, sizeof(value), v.code == kSingleCode ? "%.9g" : "%.17g", v.double_value);
  }
  return std::string(name) + " " + value;
}

// A cell's text, an object's type name, or "null".
std::string Text(const ScriptSlot& s) {
  if (s.IsCell()) return CellText(s.Cell());
  if (s.IsNull()) return "null";
  // An interpreted object is asked for its interpreted type; other objects give the name of their
  // native type.
  if (auto* script = dynamic_cast<ScriptObject*>(s.Object())) return script->Type()->FullName();
  return s.Object()->GetType()->FullName();
}

// The float parameter rounds the caller's value to single precision before it is formatted, as the
// tested instruction should.
std::string R4Text(float f) { return CellText(ScriptValue::Double(f, kSingleCode)); }
std::string R8Text(double d) { return CellText(ScriptValue::Double(d)); }

// `expected` is either a text made by Text or the full type name of the managed fault; Run returns
// both in the same way.
struct Row {
  int32_t code;
  std::vector<ScriptSlot> arguments;
  std::string expected;
};

// Every test loads its own module, so rewritten records do not reach other tests.
class OpcodesTest : public ::testing::Test {
 protected:
  OpcodesTest() : module_(OPCODES_FIXTURE) {}

  ScriptTypeWrapper* Type(const std::string& name) {
    return module_.runtime->GetType(name)->AsInterpreted();
  }
  ScriptMethodWrapper* Method(const std::string& name) {
    return static_cast<ScriptMethodWrapper*>(Type("Opcodes.Templates")->GetMethods(name)[0]);
  }
  // The record of the first `code` in the template's body. With `result_on_stack`, the record
  // after it becomes ret, so the method gives the value the instruction leaves.
  ScriptInstruction& Rig(const std::string& method, int32_t code, bool result_on_stack = true) {
    // The body hands out its records as const, and the cast allows them to be changed where they
    // lie. Their number never changes here, so references to single records stay valid.
    ScriptMethodBody* body = Method(method)->Body();
    std::vector<ScriptInstruction>& code_records =
        const_cast<std::vector<ScriptInstruction>&>(body->Instructions());
    // Stops before the last record, so a match has a following record that can become ret.
    for (size_t i = 0; i + 1 < code_records.size(); ++i) {
      if (code_records[i].code != code) continue;
      if (result_on_stack) Set(method, code_records[i + 1], kRet);
      return code_records[i];
    }
    // Reports the miss and still returns a record, since a reference is needed; the caller goes on
    // with the first one.
    ADD_FAILURE() << method << " has no " << CodeName(code);
    return code_records[0];
  }
  // Rewrites a record of the template's body; the handlers are assigned again, since the code may
  // have been part of a fused sequence.
  void Set(const std::string& method, ScriptInstruction& record, int32_t code) {
    // Only the code changes. The operand and whatever was resolved for it stay, so the new code
    // must be able to work with them: a branch keeps its target, for example.
    record.code = code;
    ScriptMethodBody* body = Method(method)->Body();
    AssignDispatch(const_cast<std::vector<ScriptInstruction>&>(body->Instructions()),
                   body->Clauses());
  }
  // The result's text, or the type name of the managed fault.
  std::string Run(const std::string& method, std::vector<ScriptSlot> arguments) {
    try {
      return Text(Method(method)->Invoke(module_.context.get(), ScriptSlot(), arguments, false));
    } catch (const rt::ManagedException& fault) {
      // Kept for tests that check the wording. A run without a fault does not clear it, so it is
      // meaningful only right after a run that faulted. Exceptions other than managed ones are not
      // caught here.
      last_message_ = fault.Object()->MessageUtf8();
      return fault.Object()->GetType()->FullName();
    }
  }
  // Runs the rows with the rigged record set to each row's code.
  void RunTable(const std::string& method, ScriptInstruction& record,
                const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // `record` must belong to the body of `method`, because the handlers are assigned again for
      // that body alone. The code of the last row stays in the record after the table.
      Set(method, record, rows[i].code);
      EXPECT_EQ(Run(method, rows[i].arguments), rows[i].expected)
          << method << " with " << CodeName(rows[i].code) << ", row " << i;
    }
  }
  // The local reference is gone on return, so the returned slot is the only owner. The check of
  // the reference count in the fused-sequence test depends on this.
  ScriptSlot NewHolder(int32_t i) {
    rt::Ref<rt::Object> holder = Type("Opcodes.Holder")->NewInstance();
    Type("Opcodes.Holder")->GetField("I")->SetValue(ScriptSlot(holder), I4(i));
    return ScriptSlot(holder);
  }

  testing::LoadedModule module_;
  std::string last_message_;
};

TEST_F(OpcodesTest, IntegerArithmeticWrapsAndFaults) {
  const std::string div_zero = "System.DivideByZeroException";
  const std::string overflow = "System.OverflowException";
  // Signed division cuts toward zero and the remainder takes the sign of the dividend: -7 by 2
  // gives -3 and -1. The unsigned forms read -1 as 4294967295, so dividing by 2 gives 2147483647
  // and the remainder by 7 is 3. The plain product of 65536 by itself is 2^32 and wraps to 0,
  // where the checked form faults. The smallest Int32 divided by -1 would be 2^31, one past the
  // range, so it faults instead of wrapping.
  RunTable("BinaryI4", Rig("BinaryI4", kAdd),
           {
               {kAdd, {I4(7), I4(5)}, "I4 12"},
               {kAdd, {I4(INT32_MAX), I4(1)}, "I4 -2147483648"},
               {kSub, {I4(5), I4(7)}, "I4 -2"},
               {kMul, {I4(65536), I4(65536)}, "I4 0"},
               {kDiv, {I4(-7), I4(2)}, "I4 -3"},
               {kDiv, {I4(1), I4(0)}, div_zero},
               {kDiv, {I4(kMin32), I4(-1)}, overflow},
               {kDiv_Un, {I4(-1), I4(2)}, "I4 2147483647"},
               {kDiv_Un, {I4(1), I4(0)}, div_zero},
               {kRem, {I4(-7), I4(2)}, "I4 -1"},
               {kRem, {I4(7), I4(0)}, div_zero},
               {kRem, {I4(kMin32), I4(-1)}, overflow},
               {kRem_Un, {I4(-1), I4(7)}, "I4 3"},
               {kRem_Un, {I4(7), I4(0)}, div_zero},
               // Operands held as objects take the converting path, faults included.
               {kAdd, {BoxedI4(7), I4(5)}, "I4 12"},
               {kSub, {I4(5), BoxedI4(7)}, "I4 -2"},
               {kDiv, {BoxedI4(9), BoxedI4(2)}, "I4 4"},
               {kDiv, {I4(1), BoxedI4(0)}, div_zero},
               {kRem, {BoxedI4(kMin32), I4(-1)}, overflow},
               {kAnd, {I4(0xF0F), I4(0xFF)}, "I4 15"},
               {kOr, {I4(0xF00), I4(0xF)}, "I4 3855"},
               {kXor, {I4(-1), I4(1)}, "I4 -2"},
               {kAdd_Ovf, {I4(INT32_MAX), I4(1)}, overflow},
               {kAdd_Ovf, {I4(2), I4(3)}, "I4 5"},
               {kAdd_Ovf_Un, {I4(-1), I4(1)}, overflow},
               {kSub_Ovf, {I4(kMin32), I4(1)}, overflow},
               {kSub_Ovf_Un, {I4(0), I4(1)}, overflow},
               {kMul_Ovf, {I4(65536), I4(65536)}, overflow},
               {kMul_Ovf, {I4(-3), I4(4)}, "I4 -12"},
               {kMul_Ovf_Un, {I4(65536), I4(65536)}, overflow},
           });
  // The same rules at 64 bits. The product 12000000000 shows that the upper half is kept, and -1
  // read as unsigned, halved, is the largest Int64.
  RunTable("BinaryI8", Rig("BinaryI8", kAdd),
           {
               {kAdd, {I8(INT64_MAX), I8(1)}, "I8 -9223372036854775808"},
               {kMul, {I8(4000000000), I8(3)}, "I8 12000000000"},
               {kDiv, {I8(kMin64), I8(-1)}, overflow},
               {kDiv, {I8(1), I8(0)}, div_zero},
               {kRem, {I8(kMin64), I8(-1)}, overflow},
               {kDiv_Un, {I8(-1), I8(2)}, "I8 9223372036854775807"},
               {kRem_Un, {I8(5), I8(0)}, div_zero},
               {kAdd_Ovf, {I8(INT64_MAX), I8(1)}, overflow},
               {kMul_Ovf_Un, {I8(-1), I8(2)}, overflow},
           });
}

TEST_F(OpcodesTest, FloatingArithmeticHasNoFaults) {
  // Division by zero gives an infinity or NaN instead of a fault. The remainder takes the sign of
  // the dividend, and with a zero divisor it is NaN. The infinity goes through R8Text so that both
  // sides use the same spelling.
  RunTable("BinaryR8", Rig("BinaryR8", kAdd),
           {
               {kAdd, {R8(0.5), R8(0.25)}, "R8 0.75"},
               {kDiv, {R8(1), R8(0)}, R8Text(kInf)},
               {kDiv, {R8(0), R8(0)}, "R8 nan"},
               {kRem, {R8(5.5), R8(2)}, "R8 1.5"},
               {kRem, {R8(1), R8(0)}, "R8 nan"},
               {kSub, {R8(kInf), R8(kInf)}, "R8 nan"},
           });
  // ckfinite passes a finite value on and faults on NaN and infinities.
  RunTable("Unary", Rig("Unary", kNeg),
           {
               {kNeg, {I4(5)}, "I4 -5"},
               {kNeg, {R8(2.5)}, "R8 -2.5"},
               {kCkfinite, {R8(2.5)}, "R8 2.5"},
               {kCkfinite, {R8(kNaN)}, "System.ArithmeticException"},
               {kCkfinite, {R8(-kInf)}, "System.ArithmeticException"},
               {kNot, {I4(0)}, "I4 -1"},
               {kNot, {I8(0)}, "I8 -1"},
           });
}

// The checked conversions of floating values cut the fraction first and test the range afterwards.
// So 2147483647.9 becomes 2147483647 and fits an Int32, while -2147483649.0 does not; -0.9 becomes
// 0 and fits an unsigned type, while -1.0 does not. NaN fits no integer type and faults.
TEST_F(OpcodesTest, ConversionsNarrowExtendAndCheck) {
  const std::string overflow = "System.OverflowException";
  // Narrowing keeps the low bits: 200 becomes 200 - 256 = -56 as I1, 40000 becomes 40000 - 65536 =
  // -25536 as I2, and 0x100000005 becomes 5 as I4. From a 32-bit -1, conv.i8 extends the sign and
  // gives -1, while conv.u8 extends with zeros and gives 4294967295. The checked forms ending in
  // _Un read the source as unsigned, so -1 counts as a very large number and overflows I4, though
  // as a 64-bit source it fits U8 exactly.
  RunTable("Convert", Rig("Convert", kConv_I4),
           {
               {kConv_I1, {I4(200)}, "I1 -56"},
               {kConv_U1, {I4(-1)}, "U1 255"},
               {kConv_I2, {I4(40000)}, "I2 -25536"},
               {kConv_U2, {I4(-1)}, "U2 65535"},
               {kConv_I4, {I8(0x100000005)}, "I4 5"},
               {kConv_U4, {I4(-1)}, "U4 4294967295"},
               {kConv_I8, {I4(-1)}, "I8 -1"},
               {kConv_U8, {I4(-1)}, "U8 4294967295"},
               {kConv_I4, {R8(-2.9)}, "I4 -2"},
               {kConv_I8, {R8(1e10)}, "I8 10000000000"},
               {kConv_R4, {R8(1.0 / 3.0)}, R4Text(1.0f / 3.0f)},
               {kConv_R8, {I4(-3)}, "R8 -3"},
               {kConv_R_Un, {I4(-1)}, "R8 4294967295"},
               {kConv_R_Un, {I8(-1)}, R8Text(18446744073709551615.0)},
               {kConv_Ovf_I1, {I4(-128)}, "I1 -128"},
               {kConv_Ovf_I1, {I4(128)}, overflow},
               {kConv_Ovf_U1, {I4(-1)}, overflow},
               {kConv_Ovf_U4, {I4(-1)}, overflow},
               {kConv_Ovf_I4, {R8(3e9)}, overflow},
               {kConv_Ovf_I4, {R8(kNaN)}, overflow},
               {kConv_Ovf_I4, {R8(-2.9)}, "I4 -2"},
               {kConv_Ovf_U8, {I8(-1)}, overflow},
               {kConv_Ovf_U1_Un, {I4(-1)}, overflow},
               {kConv_Ovf_U1_Un, {I4(255)}, "U1 255"},
               {kConv_Ovf_I4_Un, {I4(-1)}, overflow},
               {kConv_Ovf_I4_Un, {I4(kMin32)}, overflow},
               {kConv_Ovf_I4_Un, {I4(INT32_MAX)}, "I4 2147483647"},
               {kConv_Ovf_I4, {R8(2147483647.9)}, "I4 2147483647"},
               {kConv_Ovf_I4, {R8(-2147483649.0)}, overflow},
               {kConv_Ovf_U4, {R8(-0.9)}, "U4 0"},
               {kConv_Ovf_U4, {R8(-1.0)}, overflow},
               {kConv_Ovf_U8, {R8(-0.5)}, "U8 0"},
               {kConv_Ovf_U8, {R8(18446744073709551616.0)}, overflow},
               {kConv_Ovf_I8, {R8(kNaN)}, overflow},
               {kConv_Ovf_I8_Un, {I8(-1)}, overflow},
               {kConv_Ovf_U8_Un, {I8(-1)}, "U8 18446744073709551615"},
           });
}

TEST_F(OpcodesTest, StoresToSingleLocationsRound) {
  // C# keeps a float product in a local, an argument or through an address without conv.r4:
  // the store rounds it to single precision. A product returned at once goes through the local
  // a debug build returns by.
  const float a = 0.1f, b = 0.3f;
  // A condition for the test to mean anything: if the float and double products were equal, a
  // store that did not round would go unnoticed.
  ASSERT_NE(static_cast<double>(a * b), static_cast<double>(a) * static_cast<double>(b));
  // A Single cell carries its value as a double, which is why an unrounded product could survive
  // in it.
  const ScriptSlot x = ScriptValue::Double(a, kSingleCode), y = ScriptValue::Double(b, kSingleCode);
  for (const char* method : {"MulLocal", "MulArgument", "MulThrough", "MulReturned"}) {
    EXPECT_EQ(Run(method, {x, y}), R4Text(a * b)) << method;
  }
}

TEST_F(OpcodesTest, ComparisonsOfNumbersNaNAndReferences) {
  // The unsigned forms read -1 as 4294967295, so it is above 1 for cgt.un and not below it for
  // clt.un.
  RunTable("CompareI4", Rig("CompareI4", kCeq),
           {
               {kCeq, {I4(3), I4(3)}, "Bool 1"},
               {kCgt, {I4(-1), I4(1)}, "Bool 0"},
               {kCgt_Un, {I4(-1), I4(1)}, "Bool 1"},
               {kClt, {I4(-1), I4(1)}, "Bool 1"},
               {kClt_Un, {I4(-1), I4(1)}, "Bool 0"},
           });
  // The ordered forms are false with NaN; the unordered forms hold.
  RunTable("CompareR8", Rig("CompareR8", kCeq),
           {
               {kCeq, {R8(kNaN), R8(kNaN)}, "Bool 0"},
               {kCgt, {R8(kNaN), R8(1)}, "Bool 0"},
               {kCgt_Un, {R8(kNaN), R8(1)}, "Bool 1"},
               {kClt, {R8(kNaN), R8(1)}, "Bool 0"},
               {kClt_Un, {R8(kNaN), R8(1)}, "Bool 1"},
               {kClt, {R8(-kInf), R8(1)}, "Bool 1"},
           });
  // References compare by identity; boxed numbers order like cells.
  ScriptSlot text(rt::String::FromUtf8("same"));
  // Two boxes of 5 are different objects, so ceq is false although the numbers agree. Comparing a
  // reference with null through cgt.un is the usual test for "not null".
  RunTable("CompareObjects", Rig("CompareObjects", kCeq),
           {
               {kCeq, {text, text}, "Bool 1"},
               {kCeq, {ScriptSlot(rt::Box(5)), ScriptSlot(rt::Box(5))}, "Bool 0"},
               {kCgt_Un, {text, ScriptSlot()}, "Bool 1"},
               {kCgt_Un, {ScriptSlot(), ScriptSlot()}, "Bool 0"},
               {kClt, {ScriptSlot(rt::Box(1)), I4(2)}, "Bool 1"},
               {kClt, {ScriptSlot(rt::Box(3)), ScriptSlot(rt::Box(2))}, "Bool 0"},
           });
}

TEST_F(OpcodesTest, FusedSlotAndConstantSequencesMatchTheSeparateInstructions) {
  // "ldarg.0; ldc.i4.s 33; <operation>" runs as one handler on an Int32-kind cell, keeping the
  // cell's code as the separate instructions do; any other operand takes them one by one.
  ScriptInstruction& operation = Rig("ConstI4", kAdd);
  // Worked results with the constant 33: the largest Int32 wraps to -2147483648 + 32 =
  // -2147483616, 65 + 33 gives 98 and is still a Char, and 2^26 * 33 leaves -2080374784 in 32
  // bits. A shift count of 33 acts as 1 on a 32-bit value, so 1 becomes 2, but counts in full on a
  // 64-bit one, giving 2^33.
  RunTable("ConstI4", operation,
           {
               {kAdd, {I4(7)}, "I4 40"},
               {kAdd, {I4(INT32_MAX)}, "I4 -2147483616"},
               {kAdd, {ScriptValue::Int32('A', kCharCode)}, "Char 98"},
               {kAdd, {I8(7)}, "I8 40"},
               {kAdd, {R8(0.5)}, "R8 33.5"},
               {kSub, {I4(0)}, "I4 -33"},
               {kMul, {I4(1 << 26)}, "I4 -2080374784"},
               {kAnd, {I4(-1)}, "I4 33"},
               {kOr, {I4(64)}, "I4 97"},
               {kXor, {I4(33)}, "I4 0"},
               {kShl, {I4(1)}, "I4 2"},
               {kShl, {I8(1)}, "I8 8589934592"},
               {kShr, {I4(-64)}, "I4 -32"},
               {kShr_Un, {I4(-64)}, "I4 2147483616"},
           });
  // The table's last row left shr.un in the record. The fused handler belongs to the first record
  // of the sequence, the ldarg.0 two places earlier.
  EXPECT_EQ((&operation)[-2].op, kOpSlotConstShrUn);

  // "ldarg.0; ldc.i4.5; <branch>", the branch going to "return 0" when taken.
  ScriptInstruction& branch = Rig("ConstBranch", kBge, false);
  const struct {
    int32_t code;
    // Whether the branch is taken with 4, 5 or -1 compared with the constant 5. The -1 column
    // separates signed from unsigned forms: read as unsigned it is above 5, so bge.un is taken and
    // blt.un is not.
    bool four, five, minus_one;
  } branches[] = {
      {kBeq, false, true, false},    {kBge, false, true, false},    {kBgt, false, false, false},
      {kBle, true, true, true},      {kBlt, true, false, true},     {kBne_Un, true, false, true},
      {kBge_Un, false, true, true},  {kBgt_Un, false, false, true}, {kBle_Un, true, true, false},
      {kBlt_Un, true, false, false}, {kBlt_S, true, false, true},   {kBgt_Un_S, false, false, true},
  };
  auto taken = [](bool t) { return std::string(t ? "I4 0" : "I4 1"); };
  std::vector<Row> rows;
  for (const auto& b : branches) {
    rows.push_back({b.code, {I4(4)}, taken(b.four)});
    rows.push_back({b.code, {I4(5)}, taken(b.five)});
    rows.push_back({b.code, {I4(-1)}, taken(b.minus_one)});
    // 4.5 is below 5 just as 4 is, so it must branch the same way, but as a double it does not fit
    // the fused handler and takes the separate instructions.
    rows.push_back({b.code, {R8(4.5)}, taken(b.four)});
  }
  RunTable("ConstBranch", branch, rows);
  // The last row used the short form bgt.un.s, so this also shows that short and long forms share
  // one fused handler.
  EXPECT_EQ((&branch)[-2].op, kOpSlotConstBgtUn);

  // "ldloc; ldc.i4; add or sub; stloc" to the same local steps it in place.
  EXPECT_EQ((&Rig("Steps", kSub, false))[-2].op, kOpLocalStep);
  EXPECT_EQ((&Rig("Steps", kAdd, false))[-2].op, kOpLocalStep);
  // The results are checked beside the handlers, because a fused step could be chosen correctly
  // and still write a wrong value. Starts of 0 and below give 0.
  for (const auto& [n, c] : {std::pair{5, "I4 9"}, {6, "I4 9"}, {0, "I4 0"}, {-3, "I4 0"}}) {
    EXPECT_EQ(Run("Steps", {I4(n)}), c) << n;
  }

  // A debug build's return through a local ("stloc; br; ldloc; ret") stores, then returns.
  EXPECT_EQ((&Rig("MulReturned", kMul, false))[1].op, kOpStlocReturn);

  // An argument used at once by a field store or a call borrows its object.
  EXPECT_EQ((&Rig("StoreField", kStfld, false))[-2].op, kOpSlotBorrow);
  // The place of the borrowed object depends on the operands: for the field store above, the
  // value's record lies between it and the instruction; for this call it comes directly before.
  EXPECT_EQ((&Rig("CallGet", kCallvirt, false))[-1].op, kOpSlotBorrow);
  ScriptSlot holder = NewHolder(12);
  EXPECT_EQ(Run("CallGet", {holder}), "I4 12");
  // After the call the test's slot must be the sole owner again. A borrow that released its object
  // too often, or took a reference and kept it, would change this count.
  EXPECT_EQ(holder.Object()->RefCount(), 1u);
}

// In the Truth rows, 2^40 has its low 32 bits all zero, so a test of only the lower half would
// wrongly call it false. A box holding 0 counts as true because it is an object, whatever its
// value.
TEST_F(OpcodesTest, BranchesIncludingNaNAndTruth) {
  // BranchX gives 1 when its branch (to "return 0") is not taken.
  auto taken = [](bool t) { return std::string(t ? "I4 0" : "I4 1"); };
  std::vector<Row> integer_rows, float_rows;
  const struct {
    int32_t code;
    // -1 is below 1 for the signed forms; for the unsigned ones it is 4294967295 and above 1.
    bool minus_one_vs_one;
    // With NaN no ordered comparison holds, so the plain forms fall through and the forms ending
    // in _Un are taken.
    bool nan_vs_one;
  } branches[] = {
      {kBeq, false, false}, {kBne_Un, true, true},  {kBge, false, false},  {kBge_Un, true, true},
      {kBgt, false, false}, {kBgt_Un, true, true},  {kBle, true, false},   {kBle_Un, false, true},
      {kBlt, true, false},  {kBlt_Un, false, true}, {kBlt_S, true, false}, {kBge_Un_S, true, true},
  };
  for (const auto& b : branches) {
    integer_rows.push_back({b.code, {I4(-1), I4(1)}, taken(b.minus_one_vs_one)});
    float_rows.push_back({b.code, {R8(kNaN), R8(1)}, taken(b.nan_vs_one)});
  }
  // The last argument of Rig is false because a branch leaves no value. The record after it begins
  // the path that gives 1 and must stay as it is.
  RunTable("BranchI4", Rig("BranchI4", kBge, false), integer_rows);
  RunTable("BranchR8", Rig("BranchR8", kBge_Un, false), float_rows);
  // brtrue/brfalse: any non-zero bits are true, an object is a test against none.
  RunTable("Truth", Rig("Truth", kBrfalse, false),
           {
               {kBrfalse, {ScriptSlot()}, "I4 0"},
               {kBrfalse, {ScriptSlot(rt::Box(0))}, "I4 1"},
               {kBrfalse, {I8(int64_t{1} << 40)}, "I4 1"},
               {kBrfalse, {I4(0)}, "I4 0"},
               {kBrtrue, {ScriptSlot()}, "I4 1"},
               {kBrtrue_S, {I4(2)}, "I4 0"},
           });
}

TEST_F(OpcodesTest, ShiftsAndSwitch) {
  // Without the compiler's own masking of the count (ldc 31, and), the instruction's rule shows.
  for (const char* method : {"Shift", "ShiftI8"}) {
    // Both records have to go together: the constant pushes one value and the `and` turns two into
    // one, so with both as nop the stack has the height that the shift expects.
    Set(method, Rig(method, kLdc_I4_S, false), kNop);
    Set(method, Rig(method, kAnd, false), kNop);
  }
  // For a 32-bit value the instruction uses only the low five bits of the count: 33 acts as 1, so
  // 1 becomes 2. shr keeps the sign, giving -4 from -8, while shr.un fills with zeros and gives
  // 2147483644.
  RunTable("Shift", Rig("Shift", kShl),
           {
               {kShl, {I4(1), I4(33)}, "I4 2"},
               {kShl, {I4(1), I4(31)}, "I4 -2147483648"},
               {kShr, {I4(-8), I4(1)}, "I4 -4"},
               {kShr_Un, {I4(-8), I4(1)}, "I4 2147483644"},
           });
  // The count is a 32-bit cell even though the value has 64 bits, and counts up to 63 take effect:
  // 1 shifted by 40 is 2^40, and shifting -1 right by 60 with zeros leaves the four bits of 15.
  RunTable("ShiftI8", Rig("ShiftI8", kShl),
           {
               {kShl, {I8(1), I4(40)}, "I8 1099511627776"},
               {kShr, {I8(-1), I4(63)}, "I8 -1"},
               {kShr_Un, {I8(-1), I4(60)}, "I8 15"},
           });
  // A selector past the targets, also a negative one read as unsigned, falls through.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "I4 10"}, {1, "I4 11"}, {2, "I4 12"}, {3, "I4 -1"}, {-1, "I4 -1"}};
  for (const auto& [selector, expected] : cases) {
    EXPECT_EQ(Run("Switch", {I4(selector)}), expected) << selector;
  }
}

TEST_F(OpcodesTest, ArrayStoresNarrowCheckTypesAndBounds) {
  const rt::CoreTypes& core = rt::Core();
  // A store leaves nothing to return, so the template keeps its own ending and the element is read
  // from the array instead.
  ScriptInstruction& store = Rig("StoreElement", kStelem_I4, false);
  struct Case {
    int32_t code;
    rt::Type* element;
    ScriptSlot value;
    std::string expected;  // the element read back, or the fault
  };
  // The element type of the array decides how the value is kept. 300 is 0x12C, and its low byte
  // 0x2C is 44; -1 becomes 255 in a Byte array; 2 becomes 1 in a Boolean array. A number stored by
  // reference into an Object array arrives as a boxed Int32.
  const Case cases[] = {
      {kStelem_I1, core.SByte, I4(300), "I1 44"},
      {kStelem_I1, core.Byte, I4(-1), "U1 255"},
      {kStelem_I1, core.Boolean, I4(2), "Bool 1"},
      {kStelem_I2, core.Int16, I4(40000), "I2 -25536"},
      {kStelem_I2, core.Char, I4(65), "Char 65"},
      {kStelem_I4, core.Int32, I4(-9), "I4 -9"},
      {kStelem_I4, core.UInt32, I4(-1), "U4 4294967295"},
      {kStelem_I8, core.Int64, I8(-5000000000), "I8 -5000000000"},
      {kStelem_R4, core.Single, R8(1.0 / 3.0), R4Text(1.0f / 3.0f)},
      {kStelem_R8, core.Double, R8(kNaN), "R8 nan"},
      {kStelem_Any, core.Int32, I4(6), "I4 6"},
      {kStelem_Ref, core.Object, I4(7), "System.Int32"},
      {kStelem_Ref, core.String, ScriptSlot(rt::Box(1)), "System.ArrayTypeMismatchException"},
      {kStelem_I4, core.Object, I4(1), "System.ArrayTypeMismatchException"},
  };
  for (const Case& c : cases) {
    Set("StoreElement", store, c.code);
    rt::Ref<rt::Array> array = rt::Array::New(c.element, 2);
    // Index 1 of 2, so a store that ignored the index would leave the element under test
    // unchanged.
    std::string outcome = Run("StoreElement", {ScriptSlot(array), I4(1), c.value});
    // The names of the faults expected here all contain "Exception". Without one the store went
    // through, and the template's own result is replaced by the element read back.
    if (outcome.find("Exception") == std::string::npos) {
      // The element comes out as an object; turning it into a slot by the element type gives a
      // cell with that type's code, so the row can tell U1 from I1.
      outcome = Text(ObjectToSlot(array->GetValue(1), c.element));
    }
    EXPECT_EQ(outcome, c.expected) << CodeName(c.code) << " into " << c.element->FullName();
  }
  // Set by name, so that the checks below do not depend on which row came last. They cover the
  // first index past the end, a negative index and a null array.
  Set("StoreElement", store, kStelem_I4);
  rt::Ref<rt::Array> ints = rt::Array::New(core.Int32, 2);
  EXPECT_EQ(Run("StoreElement", {ScriptSlot(ints), I4(2), I4(1)}),
            "System.IndexOutOfRangeException");
  EXPECT_EQ(Run("StoreElement", {ScriptSlot(ints), I4(-1), I4(1)}),
            "System.IndexOutOfRangeException");
  EXPECT_EQ(Run("StoreElement", {ScriptSlot(), I4(0), I4(1)}), "System.NullReferenceException");
  // A reference store checks the element type against the array's.
  rt::Ref<rt::Array> strings = rt::Array::New(core.String, 1);
  EXPECT_EQ(Run("StoreReference", {ScriptSlot(strings), I4(0), NewHolder(1)}),
            "System.ArrayTypeMismatchException");
  // The template returns its array, so a store that succeeds shows as the array's type name.
  EXPECT_EQ(
      Run("StoreReference", {ScriptSlot(strings), I4(0), ScriptSlot(rt::String::FromUtf8("s"))}),
      "System.String[]");
}

TEST_F(OpcodesTest, ArrayLoadsByElementKind) {
  const rt::CoreTypes& core = rt::Core();
  ScriptInstruction& load = Rig("LoadElement", kLdelem_I4);
  struct Case {
    int32_t code;
    rt::Type* element;
    ScriptSlot stored;
    std::string expected;
  };
  // The cell takes its code from the element type as well as its value: ldelem.u1 gives "Bool 1"
  // from a Boolean array and "U1 250" from a Byte array, and ldelem.u2 gives a Char. A numeric
  // load from an Object array that holds null is an invalid cast.
  const Case cases[] = {
      {kLdelem_I1, core.SByte, I4(-5), "I1 -5"},
      {kLdelem_U1, core.Byte, I4(250), "U1 250"},
      {kLdelem_U1, core.Boolean, I4(1), "Bool 1"},
      {kLdelem_I2, core.Int16, I4(-300), "I2 -300"},
      {kLdelem_U2, core.Char, I4(66), "Char 66"},
      {kLdelem_U4, core.UInt32, I4(-1), "U4 4294967295"},
      {kLdelem_I8, core.Int64, I8(kMin64), "I8 -9223372036854775808"},
      {kLdelem_R4, core.Single, R8(0.5), "R4 0.5"},
      {kLdelem_R8, core.Double, R8(-kInf), R8Text(-kInf)},
      {kLdelem_Ref, core.Object, ScriptSlot(rt::String::FromUtf8("x")), "System.String"},
      {kLdelem_I4, core.Object, ScriptSlot(), "System.InvalidCastException"},
  };
  for (const Case& c : cases) {
    Set("LoadElement", load, c.code);
    rt::Ref<rt::Array> array = rt::Array::New(c.element, 1);
    // The array takes objects, so a cell is first boxed as the element type: the I4 250 goes into
    // the Byte array as a Byte. An object or null is stored as it is.
    array->SetValue(
        0, SlotToObject(c.stored.IsCell() ? ScriptSlot(BoxCellAs(c.stored.Cell(), c.element))
                                          : c.stored));
    EXPECT_EQ(Run("LoadElement", {ScriptSlot(array), I4(0)}), c.expected)
        << CodeName(c.code) << " from " << c.element->FullName();
  }
  Set("LoadElement", load, kLdelem_I4);
  rt::Ref<rt::Array> ints = rt::Array::New(core.Int32, 1);
  EXPECT_EQ(Run("LoadElement", {ScriptSlot(ints), I4(1)}), "System.IndexOutOfRangeException");
  EXPECT_EQ(Run("LoadElement", {ScriptSlot(), I4(0)}), "System.NullReferenceException");
  EXPECT_EQ(Run("Length", {ScriptSlot()}), "System.NullReferenceException");
  EXPECT_EQ(Run("Length", {ScriptSlot(rt::Array::New(core.Int32, 3))}), "I4 3");
}

TEST_F(OpcodesTest, BoxingUnboxingAndCasts) {
  ScriptSlot holder = NewHolder(3);
  EXPECT_EQ(Run("BoxI4", {I4(5)}), "System.Int32");
  ScriptInstruction& box = Rig("BoxI4", kBox, false);
  // The record's resolved type decides what the value is boxed as, so changing it alone is enough;
  // the code stays box.
  box.resolved_type = module_.runtime->GetType(rt::Core().Boolean);
  EXPECT_EQ(Run("BoxI4", {I4(1)}), "System.Boolean");
  // A module enum boxes as the native enum of its own name and members.
  box.resolved_type = module_.runtime->GetType("Opcodes.Colour");
  EXPECT_EQ(Run("BoxI4", {I4(7)}), "Opcodes.Colour");

  // The type in the box must match exactly: an Int64 holding 5 is refused although the number
  // would fit. Null gives a null reference fault, not an invalid cast.
  EXPECT_EQ(Run("UnboxI4", {ScriptSlot(rt::Box(5))}), "I4 5");
  EXPECT_EQ(Run("UnboxI4", {ScriptSlot(rt::Box(int64_t{5}))}), "System.InvalidCastException");
  EXPECT_EQ(Run("UnboxI4", {ScriptSlot(rt::String::FromUtf8("5"))}), "System.InvalidCastException");
  EXPECT_EQ(Run("UnboxI4", {ScriptSlot()}), "System.NullReferenceException");
  // A boxed number stored into a numeric local is held there as a cell.
  Set("UnboxI4", Rig("UnboxI4", kUnbox_Any, false), kNop);
  EXPECT_EQ(Run("UnboxI4", {ScriptSlot(rt::Box(9))}), "I4 9");

  // Unboxing a structure copies it.
  rt::Ref<rt::Object> pair = Type("Opcodes.Pair")->NewInstance();
  // Invoked directly instead of through Run, because the returned object itself is needed and not
  // its text.
  std::vector<ScriptSlot> boxed = {ScriptSlot(pair)};
  ScriptSlot copy = Method("UnboxPair")->Invoke(module_.context.get(), ScriptSlot(), boxed, false);
  EXPECT_EQ(Text(copy), "Opcodes.Pair");
  // The type is the same but the object must be another one; otherwise changes to the unboxed
  // structure would reach the box.
  EXPECT_NE(copy.Object(), pair.get());
  EXPECT_EQ(Run("UnboxPair", {holder}), "System.InvalidCastException");
  EXPECT_EQ(Run("UnboxPair", {ScriptSlot()}), "System.NullReferenceException");

  EXPECT_EQ(Run("CastHolder", {holder}), "Opcodes.Holder");
  // A cast lets null through, whereas the type test further down answers false for it.
  EXPECT_EQ(Run("CastHolder", {ScriptSlot()}), "null");
  EXPECT_EQ(Run("CastHolder", {ScriptSlot(rt::String::FromUtf8("s"))}),
            "System.InvalidCastException");
  // The message must name both the type of the object and the type asked for.
  EXPECT_NE(last_message_.find("System.String"), std::string::npos) << last_message_;
  EXPECT_NE(last_message_.find("Opcodes.Holder"), std::string::npos) << last_message_;
  EXPECT_EQ(Run("IsHolder", {holder}), "Bool 1");
  EXPECT_EQ(Run("IsHolder", {ScriptSlot(rt::Box(1))}), "Bool 0");
  EXPECT_EQ(Run("IsHolder", {ScriptSlot()}), "Bool 0");
}

TEST_F(OpcodesTest, FieldsAddressesAndCalls) {
  ScriptSlot holder = NewHolder(4);
  EXPECT_EQ(Run("LoadField", {holder}), "I4 4");
  EXPECT_EQ(Run("LoadField", {ScriptSlot()}), "System.NullReferenceException");
  EXPECT_EQ(Run("StoreField", {ScriptSlot(), I4(1)}), "System.NullReferenceException");
  EXPECT_EQ(Run("StoreObjectField", {ScriptSlot(), ScriptSlot()}), "System.NullReferenceException");
  // The method returns nothing, and its empty result slot prints as "null".
  EXPECT_EQ(Run("StoreField", {holder, I4(8)}), "null");
  EXPECT_EQ(Run("LoadField", {holder}), "I4 8");
  // Field stores through the address of a structure field or a structure array element write
  // back; a copy taken from the element is independent.
  EXPECT_EQ(Run("StructField", {holder}), "I8 5000000000");
  EXPECT_EQ(Run("StructElement", {}), "I8 -7");

  // ldind/stind through the addresses of a local, an element, a field and a static field.
  EXPECT_EQ(Run("IncrementLocal", {}), "I4 42");
  rt::Ref<rt::Array> ints = rt::Array::FromVector<int32_t>({1, 2});
  // The element at index 1 goes from 2 to 3. The returned value alone could come from a temporary,
  // so the native array is read as well.
  EXPECT_EQ(Run("IncrementElement", {ScriptSlot(ints)}), "I4 3");
  EXPECT_EQ(ints->Data<int32_t>()[1], 3);
  // Continues from the 8 stored above, and the CallGet check below reads the 9 left here, so the
  // order of these checks matters.
  EXPECT_EQ(Run("IncrementField", {holder}), "I4 9");
  EXPECT_EQ(Run("IncrementStatic", {}), "I4 10");
  // An array of one element has no index 1, so taking the address already faults.
  EXPECT_EQ(Run("IncrementElement", {ScriptSlot(rt::Array::FromVector<int32_t>({1}))}),
            "System.IndexOutOfRangeException");
  EXPECT_EQ(Run("IncrementThrough", {ScriptSlot()}), "System.NullReferenceException");

  // A call on none, a call whose method did not resolve, and a non-virtual call of an abstract
  // method all fault.
  EXPECT_EQ(Run("CallGet", {holder}), "I4 9");
  EXPECT_EQ(Run("CallGet", {ScriptSlot()}), "System.NullReferenceException");
  ScriptSlot square(Type("Opcodes.Square")->NewInstance());
  EXPECT_EQ(Run("AreaOf", {square}), "I4 9");
  ScriptInstruction& area = Rig("AreaOf", kCallvirt, false);
  // callvirt picks the override in Square by the object's type. As a plain call the instruction
  // stays with the abstract method it names, which has nothing to run.
  Set("AreaOf", area, kCall);
  EXPECT_EQ(Run("AreaOf", {square}), "System.MissingMethodException");
  EXPECT_NE(last_message_.find("no body"), std::string::npos) << last_message_;
  ScriptInstruction& get = Rig("CallGet", kCallvirt, false);
  // Puts the record in the state of a call whose method was not found. It comes last because the
  // template cannot be called normally afterwards.
  get.resolved_method = nullptr;
  EXPECT_EQ(Run("CallGet", {holder}), "System.MissingMethodException");
}

TEST_F(OpcodesTest, UnsupportedInstructionsNameThemselves) {
  // The records after this one stay as they are, since each code tried here faults before it could
  // leave a value.
  ScriptInstruction& record = Rig("Unary", kNeg, false);
  for (int32_t code : {kJmp, kCalli, kBreak, kCpobj, kMkrefany, kRefanyval, kRefanytype, kArglist,
                       kLocalloc, kCpblk, kInitblk, kSizeof}) {
    Set("Unary", record, code);
    EXPECT_EQ(Run("Unary", {I4(1)}), "System.NotImplementedException") << CodeName(code);
    // The message is compared in full, so the instruction's name must be the one that CodeName
    // gives.
    EXPECT_EQ(last_message_, "The instruction " + std::string(CodeName(code)) +
                                 " is not supported by the interpreter.");
  }
  // The ends of filter and finally blocks met outside those blocks are malformed bodies.
  for (int32_t code : {kEndfilter, kEndfinally}) {
    Set("Unary", record, code);
    EXPECT_EQ(Run("Unary", {I4(1)}), "System.InvalidOperationException") << CodeName(code);
  }
  // Codes past the instruction set are a general fault.
  for (int32_t code : {static_cast<int32_t>(kCodeCount), 219, 1000, -1}) {
    // Assigning the handlers has to cope with numbers outside the instruction set, including a
    // negative one, so that the fault comes when the instruction runs.
    Set("Unary", record, code);
    EXPECT_EQ(Run("Unary", {I4(1)}), "System.Exception") << code;
    EXPECT_EQ(last_message_, "Unknown instruction code " + std::to_string(code));
  }
}

}  // namespace
}  // namespace interp
