// The dispatch loop: runs one prepared body on one frame. Numeric work happens on inline cells in
// the frame's slots; object-level instructions go to ScriptFrameOps; leave, endfinally and faults
// go to the handler machinery in script_handlers.cc, and execution resumes where it says.
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "interpreter/boxing.h"
#include "interpreter/conversions.h"
#include "interpreter/exact_class.h"
#include "interpreter/faults.h"
#include "interpreter/opcodes.h"
#include "interpreter/script_dispatch.h"
#include "interpreter/script_frame_ops.h"
#include "interpreter/script_members.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_object.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/script_types.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/type.h"

namespace interp {

namespace {

// Truth of a branch operand: a cell is true when not zero, an object when not none.
inline bool IsTrue(const ScriptSlot& s) {
  if (s.IsCell()) {
    const ScriptValue& v = s.Cell();
    switch (v.kind) {
      case kInt32Kind:
        return v.int_value != 0;
      case kInt64Kind:
        return v.long_value != 0;
      default:
        return v.double_value != 0;
    }
  }
  return s.Object() != nullptr;
}

enum class Compare { kEq, kNeUn, kGe, kGeUn, kGt, kGtUn, kLe, kLeUn, kLt, kLtUn };

inline bool CompareCells(const ScriptValue& a, const ScriptValue& b, Compare op) {
  switch (op) {
    case Compare::kEq:
      return a.Equal(b);
    case Compare::kNeUn:
      return a.NotEqualUn(b);
    case Compare::kGe:
      return a.GreaterOrEqual(b);
    case Compare::kGeUn:
      return a.GreaterOrEqualUn(b);
    case Compare::kGt:
      return a.Greater(b);
    case Compare::kGtUn:
      return a.GreaterUn(b);
    case Compare::kLe:
      return a.LessOrEqual(b);
    case Compare::kLeUn:
      return a.LessOrEqualUn(b);
    case Compare::kLt:
      return a.Less(b);
    case Compare::kLtUn:
      return a.LessUn(b);
  }
  return false;
}

// Compares two operands: cells by value (boxed numbers turned into cells), references by
// identity for the equality forms and the unordered greater form (the test against none).
bool CompareSlots(const ScriptSlot& a, const ScriptSlot& b, Compare op) {
  if (a.IsCell() && b.IsCell()) return CompareCells(a.Cell(), b.Cell(), op);
  if (!a.IsCell() && !b.IsCell()) {
    rt::Object* x = a.Object();
    rt::Object* y = b.Object();
    if (op == Compare::kEq) return x == y;
    if (op == Compare::kNeUn) return x != y;
    if (op == Compare::kGtUn && !y) return x != nullptr;
    if (op == Compare::kLtUn && !x) return y != nullptr;
  }
  ScriptValue x = ScriptFrameOps::ToCell(a);
  ScriptValue y = ScriptFrameOps::ToCell(b);
  return CompareCells(x, y, op);
}

inline ScriptValue& CellOf(ScriptSlot& s) {
  if (!s.IsCell()) s = ScriptFrameOps::ToCell(s);
  return s.Cell();
}

template <size_t N>
std::array<const void*, N> Filled(const void* value) {
  std::array<const void*, N> table;
  table.fill(value);
  return table;
}

ScriptValue ConvertCell(const ScriptValue& v, int32_t code) {
  switch (code) {
    case kConv_I1:
      return ConvertToInteger(v, kSByteCode, ConvMode::kPlain);
    case kConv_U1:
      return ConvertToInteger(v, kByteCode, ConvMode::kPlain);
    case kConv_I2:
      return ConvertToInteger(v, kInt16Code, ConvMode::kPlain);
    case kConv_U2:
      return ConvertToInteger(v, kUInt16Code, ConvMode::kPlain);
    case kConv_I4:
    case kConv_I:
      return ConvertToInteger(v, kInt32Code, ConvMode::kPlain);
    case kConv_U4:
    case kConv_U:
      return ConvertToInteger(v, kUInt32Code, ConvMode::kPlain);
    case kConv_I8:
      return ConvertToInteger(v, kInt64Code, ConvMode::kPlain);
    case kConv_U8:
      return ConvertToInteger(v, kUInt64Code, ConvMode::kPlain);
    case kConv_R4:
      return ConvertToSingle(v);
    case kConv_R8:
      return ConvertToDouble(v);
    case kConv_R_Un:
      return ConvertUnsignedToFloat(v);
    case kConv_Ovf_I1:
      return ConvertToInteger(v, kSByteCode, ConvMode::kChecked);
    case kConv_Ovf_U1:
      return ConvertToInteger(v, kByteCode, ConvMode::kChecked);
    case kConv_Ovf_I2:
      return ConvertToInteger(v, kInt16Code, ConvMode::kChecked);
    case kConv_Ovf_U2:
      return ConvertToInteger(v, kUInt16Code, ConvMode::kChecked);
    case kConv_Ovf_I4:
    case kConv_Ovf_I:
      return ConvertToInteger(v, kInt32Code, ConvMode::kChecked);
    case kConv_Ovf_U4:
    case kConv_Ovf_U:
      return ConvertToInteger(v, kUInt32Code, ConvMode::kChecked);
    case kConv_Ovf_I8:
      return ConvertToInteger(v, kInt64Code, ConvMode::kChecked);
    case kConv_Ovf_U8:
      return ConvertToInteger(v, kUInt64Code, ConvMode::kChecked);
    case kConv_Ovf_I1_Un:
      return ConvertToInteger(v, kSByteCode, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_U1_Un:
      return ConvertToInteger(v, kByteCode, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_I2_Un:
      return ConvertToInteger(v, kInt16Code, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_U2_Un:
      return ConvertToInteger(v, kUInt16Code, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_I4_Un:
    case kConv_Ovf_I_Un:
      return ConvertToInteger(v, kInt32Code, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_U4_Un:
    case kConv_Ovf_U_Un:
      return ConvertToInteger(v, kUInt32Code, ConvMode::kCheckedUnsigned);
    case kConv_Ovf_I8_Un:
      return ConvertToInteger(v, kInt64Code, ConvMode::kCheckedUnsigned);
    default:
      return ConvertToInteger(v, kUInt64Code, ConvMode::kCheckedUnsigned);
  }
}

// The local a stloc stores to.
[[gnu::always_inline]] inline int32_t StoredLocal(const ScriptInstruction& ins) {
  return ins.code <= kStloc_3 ? ins.code - kStloc_0 : ins.int32_operand;
}

// stloc: a numeric local keeps its type (the value converts to it); any other takes the value, a
// copy of it when the local is of a value type. Always inlined: the dispatch loop is too large
// for the compiler to inline it on its own, and stloc is among the most frequent instructions.
[[gnu::always_inline]] inline void StoreLocal(ScriptSlot& local, ScriptSlot& value,
                                              bool copies_value) {
  if (local.IsCell()) {
    ScriptValue& dst = local.Cell();
    if (value.IsCell()) {
      const ScriptValue& src = value.Cell();
      if (src.kind == dst.kind && dst.code != kSingleCode) {
        dst.long_value = src.long_value;
      } else {
        dst.SetFromValue(src);
      }
    } else {
      dst.SetFromValue(CellFromObject(value.Object(), dst.code));
      value = nullptr;
    }
  } else {
    local = std::move(value);
    if (copies_value) CopyIfValueType(local);
  }
}

// A binary operation on operands of different kinds, on an object that holds a number, or one
// that may fault: both become cells, the result takes the first's place and the second's slot
// is freed.
template <void (ScriptValue::*kOperation)(const ScriptValue&)>
[[gnu::noinline]] void MixedArithmetic(ScriptSlot* sp) {
  ScriptValue y = CellOf(sp[-1]);
  (CellOf(sp[-2]).*kOperation)(y);
  sp[-1].Pop();
}

}  // namespace

// Frame set-up lives beside the dispatch loop, whose calls it serves, so that it is inlined there.
void ScriptFrame::Enter(ScriptMethodWrapper* method, ScriptMethodBody* body, ScriptSlot* arguments,
                        int32_t argument_count) {
  method_ = method;
  body_ = body;
  args_ = arguments;
  arg_count_ = argument_count;
  returns_value_ = method->ReturnsValue();
  pc = 0;
}

namespace {

[[noreturn, gnu::cold]] void ThrowNoBody(const ScriptMethodWrapper* method) {
  ThrowMissingMethod("Method has no body: " + method->Owner()->FullName() + "::" + method->Name());
}

[[noreturn, gnu::cold]] void ThrowTooDeep() {
  ThrowInvalidOperation("The interpreted call stack is too deep.");
}

}  // namespace

void ScriptThreadContext::TraceEnter(const ScriptMethodWrapper* method) {
  runtime_->Logger()->Info("Enter " + method->Owner()->FullName() + "::" + method->Name());
}

void ScriptThreadContext::GrowFramePool() {
  frame_pool_.push_back(std::make_unique<ScriptFrame>());
}

void ScriptThreadContext::CopyValueTypeLocals(const ScriptMethodBody* body, ScriptSlot* locals) {
  try {
    for (int32_t i : body->ValueTypeLocals()) CopyIfValueType(locals[i]);
  } catch (...) {
    PopFrame(stack_.Top());
    throw;
  }
}

inline ScriptFrame* ScriptThreadContext::EnterFrame(ScriptMethodWrapper* method, ScriptSlot* args) {
  ScriptMethodBody* body = method->Body();
  if (!body) [[unlikely]]
    ThrowNoBody(method);
  if (depth_ >= kMaxCallDepth) [[unlikely]]
    ThrowTooDeep();
  if (debug_level_ > 8) [[unlikely]]
    TraceEnter(method);
  const std::vector<ScriptSlot>& templates = body->LocalTemplates();
  const size_t local_count = templates.size();
  // One slot more than the deepest stack: newobj moves its arguments up to make room for `this`.
  ScriptSlot* base = stack_.Reserve(local_count + static_cast<size_t>(body->MaxStack()) + 1);
  const size_t depth = static_cast<size_t>(depth_);
  if (depth == frame_pool_.size()) [[unlikely]]
    GrowFramePool();
  ScriptFrame& frame = *frame_pool_[depth];
  frame.Enter(method, body, args, method->ArgumentSlots());
  frame.locals = base;
  frame.local_count = static_cast<int32_t>(local_count);
  frame.stack = base + local_count;
  frame.sp = frame.stack;
  frame.caller = frames_;
  frames_ = &frame;
  ++depth_;
  // Slots above the stack's top hold no references, so the initial values go in without
  // releasing anything first.
  for (size_t i = 0; i < local_count; ++i) base[i].Push(templates[i]);
  if (!body->ValueTypeLocals().empty()) [[unlikely]]
    CopyValueTypeLocals(body, base);
  return &frame;
}

ScriptFrame* ScriptThreadContext::PushFrame(ScriptMethodWrapper* method, ScriptSlot* args) {
  return EnterFrame(method, args);
}

void ScriptThreadContext::RunCode(ScriptFrame& entry) {
  // The frame running: `entry`, or one of the interpreted calls it made, which run here too.
  ScriptFrame* frame = &entry;
  ScriptInstruction* code;
  ScriptSlot* locals;
  ScriptSlot* args;
  ScriptSlot* stack_base;
// Takes the running frame's code and slots; sp and ip are set where the frame changes.
#define LOAD_FRAME()                                                           \
  (code = frame->Body()->Code(), locals = frame->locals, args = frame->args(), \
   stack_base = frame->stack)
  LOAD_FRAME();
  ScriptSlot* sp = frame->sp;
  ScriptInstruction* ip = code + frame->pc;
  const bool trace = debug_level_ > 8;
  const bool counting = budget_ > 0;
  // An exception on its way to its handler: set by the fault's first pass or by the endfinally
  // of a finally block it ran, read by the second pass below.
  ScriptUnwind unwind;

  // By DispatchOp: each code's handler as opcodes.def names it, the fused handlers, the handler of
  // a code outside the set. Tracing runs every instruction through `general`, unfused; a budget
  // counts every dispatch.
  static const void* const kHandlers[] = {
#define OPCODE(member, reader, mnemonic, encoding, operand, pops, pushes, flow, handler) \
  &&op_##handler,
#include "modulereader/opcodes.def"
#undef OPCODE
#define FUSED_LABEL(name) &&op_##name,
      INTERP_FUSED_OPS(FUSED_LABEL)
#undef FUSED_LABEL
      && op_Unsupported};
  static_assert(std::size(kHandlers) == kOpCount);
  static const std::array<const void*, kOpCount> kTraceHandlers = Filled<kOpCount>(&&general);
  static const std::array<const void*, kOpCount> kCountedHandlers = Filled<kOpCount>(&&counted);
  const void* const* const handlers = trace      ? kTraceHandlers.data()
                                      : counting ? kCountedHandlers.data()
                                                 : kHandlers;

#define SYNC() (frame->sp = sp, frame->pc = static_cast<int32_t>(ip - code))
#define DISPATCH() goto* handlers[ip->op]
#define JUMP(target)      \
  do {                    \
    ip = code + (target); \
    DISPATCH();           \
  } while (0)
#define NEXT()  \
  do {          \
    ++ip;       \
    DISPATCH(); \
  } while (0)
// The start of a handler's body; every body ends in NEXT, JUMP, a goto or a fault.
#define OP(name) op_##name:
// A local or argument named by a fused instruction.
#define FUSED_SLOT(n) \
  (ip->fused_slots[n] >= 0 ? locals[ip->fused_slots[n]] : args[~ip->fused_slots[n]])

  for (;;) {
    rt::Ref<rt::Object> thrown;
    try {
      // The instruction at ip run by its code's own handler: where execution starts and resumes
      // after a handler boundary, and where a fused sequence that cannot take its short way goes.
    general:
      if (trace) TraceInstruction(*ip);
      if (counting) CountInstruction();
      if (static_cast<uint32_t>(ip->code) >= static_cast<uint32_t>(kCodeCount)) [[unlikely]] {
        SYNC();
        ScriptFrameOps::Unsupported(*ip);
      }
      goto* kHandlers[ip->code];
    counted:
      CountInstruction();
      goto* kHandlers[ip->op];

      OP(Unsupported) {
        SYNC();
        ScriptFrameOps::Unsupported(*ip);
      }
      OP(Constrained) {
        if (ip->int32_operand > 0) ScriptFrameOps::BoxConstrained(*ip, sp);
        NEXT();
      }
      OP(Nop) { NEXT(); }

      OP(Ldarg0) {
        (sp++)->Push(args[0]);
        NEXT();
      }
      OP(Ldarg1) {
        (sp++)->Push(args[1]);
        NEXT();
      }
      OP(Ldarg2) {
        (sp++)->Push(args[2]);
        NEXT();
      }
      OP(Ldarg3) {
        (sp++)->Push(args[3]);
        NEXT();
      }
      OP(Ldarg) {
        (sp++)->Push(args[ip->int32_operand]);
        NEXT();
      }
      OP(Ldloc0) {
        (sp++)->Push(locals[0]);
        NEXT();
      }
      OP(Ldloc1) {
        (sp++)->Push(locals[1]);
        NEXT();
      }
      OP(Ldloc2) {
        (sp++)->Push(locals[2]);
        NEXT();
      }
      OP(Ldloc3) {
        (sp++)->Push(locals[3]);
        NEXT();
      }
      OP(Ldloc) {
        (sp++)->Push(locals[ip->int32_operand]);
        NEXT();
      }
      OP(Stloc) {
        StoreLocal(locals[StoredLocal(*ip)], *--sp, ip->copies_value);
        NEXT();
      }
      OP(StlocReturn) {
        // The value returns as the local holds it, converted to the local's type.
        ScriptSlot& local = locals[StoredLocal(*ip)];
        StoreLocal(local, *--sp, ip->copies_value);
        (sp++)->Push(local);
        goto op_Ret;
      }
      OP(Starg) {
        ScriptSlot& slot = args[ip->int32_operand];
        ScriptSlot& value = *--sp;
        if (slot.IsCell() && value.IsCell() &&
            (slot.Cell().kind != value.Cell().kind || slot.Cell().code == kSingleCode)) {
          slot.Cell().SetFromValue(value.Cell());
        } else {
          slot = std::move(value);
        }
        NEXT();
      }
      OP(Ldarga) {
        SYNC();
        sp = ScriptFrameOps::Ldloca(*this, &args[ip->int32_operand], true, sp);
        NEXT();
      }
      OP(Ldloca) {
        SYNC();
        sp = ScriptFrameOps::Ldloca(*this, &locals[ip->int32_operand], false, sp);
        NEXT();
      }

      OP(Ldnull) {
        (sp++)->Push(ScriptSlot());
        NEXT();
      }
      OP(LdcI4) {
        (sp++)->Push(ScriptValue::Int32(ip->int32_operand));
        NEXT();
      }
      OP(LdcI8) {
        (sp++)->Push(ScriptValue::Int64(ip->int64_operand));
        NEXT();
      }
      OP(LdcR4) {
        (sp++)->Push(ScriptValue::Double(ip->float32_operand, kSingleCode));
        NEXT();
      }
      OP(LdcR8) {
        (sp++)->Push(ScriptValue::Double(ip->float64_operand));
        NEXT();
      }
      OP(Ldstr) {
        *sp++ = ScriptSlot(ip->text_operand);
        NEXT();
      }
      OP(Dup) {
        sp->Push(sp[-1]);
        ++sp;
        NEXT();
      }
      OP(Pop) {
        (--sp)->Pop();
        NEXT();
      }

      OP(Ret) {
        frame->sp = sp;
        if (frame == &entry) return;
        // Back to the interpreted caller, stopped at its call: the result replaces the arguments.
        Return(*frame);
        ScriptSlot* const arguments = args;
        PopFrame(sp);
        frame = frames_;
        LOAD_FRAME();
        ip = code + frame->pc;
        sp = frame->sp;
        ScriptSlot* const top = arguments + (ip->call_returns ? 1 : 0);
        while (sp > top) (--sp)->Pop();
        sp = top;
        NEXT();
      }

      OP(Br) { JUMP(ip->branch_target); }
      OP(Brfalse) {
        bool t = IsTrue(*--sp);
        sp->Pop();
        if (!t) JUMP(ip->branch_target);
        NEXT();
      }
      OP(Brtrue) {
        bool t = IsTrue(*--sp);
        sp->Pop();
        if (t) JUMP(ip->branch_target);
        NEXT();
      }

#define BRANCH_OP(NAME, OPERATION)                         \
  OP(NAME) {                                               \
    ScriptSlot& b = sp[-1];                                \
    ScriptSlot& a = sp[-2];                                \
    bool taken;                                            \
    if (a.IsCell() && b.IsCell()) {                        \
      taken = CompareCells(a.Cell(), b.Cell(), OPERATION); \
    } else {                                               \
      SYNC();                                              \
      taken = CompareSlots(a, b, OPERATION);               \
    }                                                      \
    a.Pop();                                               \
    b.Pop();                                               \
    sp -= 2;                                               \
    if (taken) JUMP(ip->branch_target);                    \
    NEXT();                                                \
  }
      BRANCH_OP(Beq, Compare::kEq)
      BRANCH_OP(BneUn, Compare::kNeUn)
      BRANCH_OP(Bge, Compare::kGe)
      BRANCH_OP(BgeUn, Compare::kGeUn)
      BRANCH_OP(Bgt, Compare::kGt)
      BRANCH_OP(BgtUn, Compare::kGtUn)
      BRANCH_OP(Ble, Compare::kLe)
      BRANCH_OP(BleUn, Compare::kLeUn)
      BRANCH_OP(Blt, Compare::kLt)
      BRANCH_OP(BltUn, Compare::kLtUn)
#undef BRANCH_OP

#define COMPARE_OP(NAME, OPERATION)                    \
  OP(NAME) {                                           \
    ScriptSlot& b = sp[-1];                            \
    ScriptSlot& a = sp[-2];                            \
    bool r;                                            \
    if (a.IsCell() && b.IsCell()) {                    \
      r = CompareCells(a.Cell(), b.Cell(), OPERATION); \
    } else {                                           \
      SYNC();                                          \
      r = CompareSlots(a, b, OPERATION);               \
    }                                                  \
    b.Pop();                                           \
    a = ScriptValue::Boolean(r);                       \
    --sp;                                              \
    NEXT();                                            \
  }
      COMPARE_OP(Ceq, Compare::kEq)
      COMPARE_OP(Cgt, Compare::kGt)
      COMPARE_OP(CgtUn, Compare::kGtUn)
      COMPARE_OP(Clt, Compare::kLt)
      COMPARE_OP(CltUn, Compare::kLtUn)
#undef COMPARE_OP

      OP(Switch) {
        ScriptSlot& s = *--sp;
        uint32_t selector;
        if (s.IsCell()) {
          selector = s.Cell().AsUInt32();
        } else {
          SYNC();
          selector = ScriptFrameOps::ToCell(s).AsUInt32();
          s = nullptr;
        }
        if (selector < ip->switch_targets.size()) JUMP(ip->switch_targets[selector]);
        NEXT();
      }

// Two Int32 cells first, reading the slots in place (a kind of Int32 is a cell), when INT_OK
// holds for them; then two cells of one kind, for an operation that cannot fault; anything else
// converts out of line, where division's faults are raised.
#define ARITH_OP(NAME, METHOD, INT_EXPR, INT_OK, MAY_FAULT)                     \
  OP(NAME) {                                                                    \
    if (sp[-2].Cell().kind == kInt32Kind && sp[-1].Cell().kind == kInt32Kind) { \
      const int32_t x = sp[-2].Cell().int_value;                                \
      const int32_t y = sp[-1].Cell().int_value;                                \
      if (INT_OK) {                                                             \
        sp[-2].Cell().int_value = (INT_EXPR);                                   \
        --sp;                                                                   \
        NEXT();                                                                 \
      }                                                                         \
    }                                                                           \
    if (!(MAY_FAULT) && sp[-2].IsCell() && sp[-1].IsCell() &&                   \
        sp[-2].Cell().kind == sp[-1].Cell().kind) {                             \
      sp[-2].Cell().METHOD(sp[-1].Cell());                                      \
    } else {                                                                    \
      SYNC();                                                                   \
      MixedArithmetic<&ScriptValue::METHOD>(sp);                                \
    }                                                                           \
    --sp;                                                                       \
    NEXT();                                                                     \
  }
#define WRAPPING(OP) static_cast<int32_t>(static_cast<uint32_t>(x) OP static_cast<uint32_t>(y))
// Division by zero and MinValue / -1 fault.
#define DIVIDES (y != 0 && (y != -1 || x != std::numeric_limits<int32_t>::min()))
      ARITH_OP(Add, Add, WRAPPING(+), true, false)
      ARITH_OP(Sub, Sub, WRAPPING(-), true, false)
      ARITH_OP(Mul, Mul, WRAPPING(*), true, false)
      ARITH_OP(And, And, x & y, true, false)
      ARITH_OP(Or, Or, x | y, true, false)
      ARITH_OP(Xor, Xor, x ^ y, true, false)
      ARITH_OP(Div, Div, x / y, DIVIDES, true)
      ARITH_OP(DivUn, DivUn, WRAPPING(/), y != 0, true)
      ARITH_OP(Rem, Rem, x % y, DIVIDES, true)
      ARITH_OP(RemUn, RemUn, WRAPPING(%), y != 0, true)
#undef DIVIDES
#undef WRAPPING
#undef ARITH_OP

      OP(ArithOvf) {
        SYNC();
        char op = ip->code <= kAdd_Ovf_Un ? '+' : ip->code <= kMul_Ovf_Un ? '*' : '-';
        bool is_unsigned =
            ip->code == kAdd_Ovf_Un || ip->code == kSub_Ovf_Un || ip->code == kMul_Ovf_Un;
        ScriptValue y = CellOf(sp[-1]);
        CheckedArithmetic(CellOf(sp[-2]), y, op, is_unsigned);
        (--sp)->Pop();
        NEXT();
      }

      OP(Shift) {
        const bool cells = sp[-1].IsCell() && sp[-2].IsCell();
        if (!cells) SYNC();
        int32_t count = CellOf(sp[-1]).AsInt32();
        ScriptValue& v = CellOf(sp[-2]);
        if (ip->code == kShl) {
          v.Shl(count);
        } else if (ip->code == kShr) {
          v.Shr(count);
        } else {
          v.ShrUn(count);
        }
        if (cells) {
          --sp;
        } else {
          (--sp)->Pop();
        }
        NEXT();
      }
      OP(Neg) {
        SYNC();
        CellOf(sp[-1]).Neg();
        NEXT();
      }
      OP(Not) {
        SYNC();
        CellOf(sp[-1]).Not();
        NEXT();
      }

      OP(ConvI4) {
        if (!sp[-1].IsCell() || sp[-1].Cell().kind != kInt32Kind) goto op_Conv;
        sp[-1].Cell().code = kInt32Code;
        NEXT();
      }
      OP(ConvI8) {
        if (!sp[-1].IsCell() || sp[-1].Cell().kind != kInt32Kind) goto op_Conv;
        sp[-1] = ScriptValue::Int64(sp[-1].Cell().int_value);
        NEXT();
      }
      OP(ConvR8) {
        if (!sp[-1].IsCell()) goto op_Conv;
        sp[-1] = ConvertToDouble(sp[-1].Cell());
        NEXT();
      }
      OP(Conv) {
        SYNC();
        ScriptValue r = ConvertCell(CellOf(sp[-1]), ip->code);
        sp[-1] = r;
        NEXT();
      }
      OP(Ckfinite) {
        SYNC();
        ScriptValue& v = CellOf(sp[-1]);
        double d = v.AsDouble();
        if (!std::isfinite(d)) ThrowArithmetic("The value is not a finite number.");
        NEXT();
      }

      OP(Call) {
        SYNC();
        const bool is_virtual = ip->code == kCallvirt;
        ScriptSlot* const a = sp - ip->call_arguments;
        IScriptMethod* m = ip->resolved_method;
        auto* method = ExactCast<ScriptMethodWrapper>(m);
        // The common calls need none of CallTarget's receiver and argument work: a static
        // interpreted method of an initialized type, or an instance method on an interpreted
        // object whose class this call met last, taking no structure.
        ScriptMethodWrapper* direct = nullptr;
        if (method && method->IsStatic()) {
          if (!method->Owner()->StaticConstructorPending()) direct = method;
        } else if (method) {
          rt::Object* o = a[0].Object();
          if (IsExactly<ScriptObject>(o)) {
            direct = is_virtual ? ExactCast<ScriptMethodWrapper>(
                                      ip->CachedTarget(static_cast<ScriptObject*>(o)->Type()))
                                : method;
          }
        }
        if (direct && direct->HasBody() && direct->ValueTypeArguments().empty()) {
          method = direct;
        } else {
          m = ScriptFrameOps::CallTarget(*this, *ip, a, is_virtual);
          method = ExactCast<ScriptMethodWrapper>(m);
        }
        if (method) {
          frame = EnterFrame(method, a);
          LOAD_FRAME();
          sp = stack_base;
          ip = code;
          DISPATCH();
        }
        sp = ScriptFrameOps::CallNative(*this, *ip, m, a, sp, is_virtual);
        NEXT();
      }
      OP(Newobj) {
        SYNC();
        // An interpreted constructor of an initialized type, taking no structure, runs here like
        // a call, on `this` put below its arguments (the frame reserved one slot more for it);
        // its ret leaves `this` as the result.
        auto* method = ExactCast<ScriptMethodWrapper>(ip->resolved_method);
        if (method && method->HasBody() && method->ValueTypeArguments().empty() &&
            !method->Owner()->StaticConstructorPending()) {
          ScriptSlot* const a = sp - ip->call_arguments;
          {
            // Gone before the jump: no object with a destructor stays in scope across it.
            ScriptSlot instance(method->Owner()->NewInstance());
            for (ScriptSlot* p = sp; p > a; --p) *p = std::move(p[-1]);
            *a = std::move(instance);
          }
          ++sp;
          SYNC();
          frame = EnterFrame(method, a);
          LOAD_FRAME();
          sp = stack_base;
          ip = code;
          DISPATCH();
        }
        sp = ScriptFrameOps::Newobj(*this, *frame, *ip, sp);
        NEXT();
      }
      OP(Ldfld) {
        rt::Object* o = sp[-1].Object();
        if (ip->field_slot >= 0 && IsExactly<ScriptObject>(o) &&
            static_cast<size_t>(ip->field_slot) < static_cast<ScriptObject*>(o)->FieldCount()) {
          {
            // The object may go with the slot it leaves: copy the value out first.
            ScriptSlot v = static_cast<ScriptObject*>(o)->Fields()[ip->field_slot];
            sp[-1] = std::move(v);
          }
          NEXT();
        }
        SYNC();
        sp = ScriptFrameOps::Ldfld(*this, *ip, sp);
        NEXT();
      }
      OP(Ldflda) {
        SYNC();
        sp = ScriptFrameOps::Ldflda(*ip, sp);
        NEXT();
      }
      OP(Stfld) {
        rt::Object* o = sp[-2].Object();
        const ScriptSlot& v = sp[-1];
        const int32_t fc = ip->field_code;
        if (ip->field_slot >= 0 && IsExactly<ScriptObject>(o) &&
            static_cast<size_t>(ip->field_slot) < static_cast<ScriptObject*>(o)->FieldCount() &&
            ((v.IsCell() && (fc == kInt32Code || fc == kInt64Code || fc == kDoubleCode) &&
              v.Cell().kind == KindOfCode(fc)) ||
             (fc == kNotNumeric && !v.IsCell() &&
              !static_cast<ScriptFieldWrapper*>(ip->resolved_field)->HoldsValueType()))) {
          ScriptSlot& dst = static_cast<ScriptObject*>(o)->Fields()[ip->field_slot];
          if (v.IsCell()) {
            dst.Cell().long_value = v.Cell().long_value;
          } else {
            dst = std::move(sp[-1]);
          }
          sp[-1].Pop();
          sp[-2].Pop();
          sp -= 2;
          NEXT();
        }
        SYNC();
        sp = ScriptFrameOps::Stfld(*this, *ip, sp);
        NEXT();
      }
      OP(Ldsfld) {
        SYNC();
        sp = ScriptFrameOps::Ldsfld(*this, *ip, sp);
        NEXT();
      }
      OP(Ldsflda) {
        SYNC();
        sp = ScriptFrameOps::Ldsflda(*this, *ip, sp);
        NEXT();
      }
      OP(Stsfld) {
        SYNC();
        sp = ScriptFrameOps::Stsfld(*this, *ip, sp);
        NEXT();
      }
      OP(Box) {
        SYNC();
        sp = ScriptFrameOps::Box(*ip, sp);
        NEXT();
      }
      OP(Unbox) {
        SYNC();
        sp = ScriptFrameOps::Unbox(*ip, sp);
        NEXT();
      }
      OP(Newarr) {
        SYNC();
        sp = ScriptFrameOps::Newarr(*this, *ip, sp);
        NEXT();
      }
      OP(Ldlen) {
        SYNC();
        sp = ScriptFrameOps::Ldlen(sp);
        NEXT();
      }
      OP(Ldelema) {
        SYNC();
        sp = ScriptFrameOps::Ldelema(sp);
        NEXT();
      }
      OP(LdelemI4) {
        if (sp[-1].IsCell()) {
          rt::Object* o = sp[-2].Object();
          if (IsExactly<rt::Array>(o)) {
            auto* array = static_cast<rt::Array*>(o);
            int64_t index = sp[-1].Cell().AsInt64();
            if (array->StorageKind() == rt::Primitive::kInt32 && index >= 0 &&
                index < array->Length() && !array->ElementType()->IsEnum()) {
              int32_t value = array->Data<int32_t>()[index];
              sp[-1].Pop();
              sp[-2] = ScriptValue::Int32(value);
              --sp;
              NEXT();
            }
          }
        }
        goto op_Ldelem;
      }
      OP(LdelemRef) {
        rt::Object* o = sp[-2].Object();
        if (sp[-1].IsCell() && IsExactly<rt::Array>(o)) {
          auto* array = static_cast<rt::Array*>(o);
          int64_t index = sp[-1].Cell().AsInt64();
          if (array->StorageKind() == rt::Primitive::kNone && index >= 0 &&
              index < array->Length()) {
            {
              // The array may go with the slot it leaves: take the element first.
              ScriptSlot element(array->References()[static_cast<size_t>(index)]);
              sp[-2] = std::move(element);
            }
            --sp;
            NEXT();
          }
        }
        goto op_Ldelem;
      }
      OP(Ldelem) {
        SYNC();
        sp = ScriptFrameOps::Ldelem(ip->code, sp);
        NEXT();
      }
      OP(StelemI4) {
        if (sp[-1].IsCell() && sp[-2].IsCell()) {
          rt::Object* o = sp[-3].Object();
          if (IsExactly<rt::Array>(o)) {
            auto* array = static_cast<rt::Array*>(o);
            int64_t index = sp[-2].Cell().AsInt64();
            if (array->StorageKind() == rt::Primitive::kInt32 && index >= 0 &&
                index < array->Length()) {
              array->Data<int32_t>()[index] = sp[-1].Cell().AsInt32();
              sp[-3].Pop();
              sp -= 3;
              NEXT();
            }
          }
        }
        goto op_Stelem;
      }
      OP(Stelem) {
        SYNC();
        sp = ScriptFrameOps::Stelem(ip->code, sp);
        NEXT();
      }
      OP(Isinst) {
        SYNC();
        sp = ScriptFrameOps::Isinst(*ip, sp);
        NEXT();
      }
      OP(Castclass) {
        SYNC();
        sp = ScriptFrameOps::Castclass(*ip, sp);
        NEXT();
      }
      OP(Throw) {
        SYNC();
        ScriptFrameOps::Throw(sp);
      }
      OP(Rethrow) {
        SYNC();
        Rethrow(*frame);
      }
      OP(Ldtoken) {
        SYNC();
        sp = ScriptFrameOps::Ldtoken(*this, *ip, sp);
        NEXT();
      }
      OP(Ldftn) {
        SYNC();
        sp = ScriptFrameOps::Ldftn(*ip, sp, false);
        NEXT();
      }
      OP(Ldvirtftn) {
        SYNC();
        sp = ScriptFrameOps::Ldftn(*ip, sp, true);
        NEXT();
      }
      OP(Ldind) {
        SYNC();
        sp = ScriptFrameOps::Ldind(ip->code, sp);
        NEXT();
      }
      OP(Stind) {
        SYNC();
        sp = ScriptFrameOps::Stind(sp);
        NEXT();
      }
      OP(Ldobj) {
        SYNC();
        sp = ScriptFrameOps::Ldobj(sp);
        NEXT();
      }
      OP(Initobj) {
        SYNC();
        sp = ScriptFrameOps::Initobj(*ip, sp);
        NEXT();
      }

      // Handler boundaries (script_handlers.cc) set the frame's pc; the instruction there runs
      // through `general`.
      OP(Leave) {
        while (sp > stack_base) (--sp)->Pop();
        SYNC();
        frame->pc = Leave(*frame, frame->pc, ip->branch_target);
        ip = code + frame->pc;
        goto general;
      }
      OP(Endfinally) {
        while (sp > stack_base) (--sp)->Pop();
        SYNC();
        if (EndFinally(*frame, unwind)) goto unwind_frames;
        ip = code + frame->pc;
        goto general;
      }
      OP(Endfilter) {
        const bool accepted = IsTrue(sp[-1]);
        while (sp > stack_base) (--sp)->Pop();
        SYNC();
        // A filter runs as a run of its own (RunFilter), whose entry is the filter's frame.
        if (!frame->runs_filter || frame != &entry)
          ThrowInvalidProgram("endfilter outside a filter");
        frame->filter_accepted = accepted;
        return;
      }

      // Fused sequences take their short way only where nothing can fault; otherwise the first
      // instruction runs on its own and the others follow one by one.
      OP(SlotField) {
        rt::Object* o = FUSED_SLOT(0).Object();
        const int32_t field = ip[1].field_slot;
        if (IsExactly<ScriptObject>(o) &&
            static_cast<size_t>(field) < static_cast<ScriptObject*>(o)->FieldCount()) {
          (sp++)->Push(static_cast<ScriptObject*>(o)->Fields()[field]);
          ip += 2;
          DISPATCH();
        }
        goto general;
      }
      OP(SlotDupField) {
        const ScriptSlot& held = FUSED_SLOT(0);
        rt::Object* o = held.Object();
        const int32_t field = ip[2].field_slot;
        if (IsExactly<ScriptObject>(o) &&
            static_cast<size_t>(field) < static_cast<ScriptObject*>(o)->FieldCount()) {
          if (ip->borrows) {
            sp[0].PushBorrowed(held);
          } else {
            sp[0].Push(held);
          }
          sp[1].Push(static_cast<ScriptObject*>(o)->Fields()[field]);
          sp += 2;
          ip += 3;
          DISPATCH();
        }
        goto general;
      }
      OP(SlotLength) {
        rt::Object* o = FUSED_SLOT(0).Object();
        if (IsExactly<rt::Array>(o)) {
          (sp++)->Push(ScriptValue::Int32(static_cast<rt::Array*>(o)->Length()));
          ip += 2;
          DISPATCH();
        }
        goto general;
      }
      OP(SlotElement) {
        const ScriptSlot& index_slot = FUSED_SLOT(1);
        rt::Object* o = FUSED_SLOT(0).Object();
        if (index_slot.IsCell() && IsExactly<rt::Array>(o)) {
          auto* array = static_cast<rt::Array*>(o);
          int64_t index = index_slot.Cell().AsInt64();
          if (array->StorageKind() == rt::Primitive::kInt32 && index >= 0 &&
              index < array->Length() && !array->ElementType()->IsEnum()) {
            (sp++)->Push(ScriptValue::Int32(array->Data<int32_t>()[index]));
            ip += 3;
            DISPATCH();
          }
        }
        goto general;
      }

// A local or argument holding an Int32-kind cell with an ldc.i4 operand: the result keeps the
// slot's cell code, as the separate instructions leave it.
#define SLOT_CONST_ARITH(NAME, EXPR)                                                  \
  OP(NAME) {                                                                          \
    const ScriptSlot& held = FUSED_SLOT(0);                                           \
    if (held.IsCell() && held.Cell().kind == kInt32Kind) {                            \
      const uint32_t x = static_cast<uint32_t>(held.Cell().int_value);                \
      const uint32_t y = static_cast<uint32_t>(ip[1].int32_operand);                  \
      (sp++)->Push(ScriptValue::Int32(static_cast<int32_t>(EXPR), held.Cell().code)); \
      ip += 3;                                                                        \
      DISPATCH();                                                                     \
    }                                                                                 \
    goto general;                                                                     \
  }
      SLOT_CONST_ARITH(SlotConstAdd, x + y)
      SLOT_CONST_ARITH(SlotConstSub, x - y)
      SLOT_CONST_ARITH(SlotConstMul, x * y)
      SLOT_CONST_ARITH(SlotConstAnd, x & y)
      SLOT_CONST_ARITH(SlotConstOr, x | y)
      SLOT_CONST_ARITH(SlotConstXor, x ^ y)
      SLOT_CONST_ARITH(SlotConstShl, x << (y & 31))
      SLOT_CONST_ARITH(SlotConstShr, static_cast<int32_t>(x) >> (y & 31))
      SLOT_CONST_ARITH(SlotConstShrUn, x >> (y & 31))
#undef SLOT_CONST_ARITH
      OP(LocalStep) {
        ScriptValue& v = locals[ip->fused_slots[0]].Cell();
        if (locals[ip->fused_slots[0]].IsCell() && v.kind == kInt32Kind) {
          v.int_value = static_cast<int32_t>(static_cast<uint32_t>(v.int_value) +
                                             static_cast<uint32_t>(ip->fused_slots[1]));
          ip += 4;
          DISPATCH();
        }
        goto general;
      }
#define SLOT_CONST_BRANCH(NAME, EXPR)                      \
  OP(NAME) {                                               \
    const ScriptSlot& held = FUSED_SLOT(0);                \
    if (held.IsCell() && held.Cell().kind == kInt32Kind) { \
      const int32_t x = held.Cell().int_value;             \
      const int32_t y = ip[1].int32_operand;               \
      if (EXPR) JUMP(ip[2].branch_target);                 \
      ip += 3;                                             \
      DISPATCH();                                          \
    }                                                      \
    goto general;                                          \
  }
      SLOT_CONST_BRANCH(SlotConstBeq, x == y)
      SLOT_CONST_BRANCH(SlotConstBge, x >= y)
      SLOT_CONST_BRANCH(SlotConstBgt, x > y)
      SLOT_CONST_BRANCH(SlotConstBle, x <= y)
      SLOT_CONST_BRANCH(SlotConstBlt, x < y)
      SLOT_CONST_BRANCH(SlotConstBneUn, x != y)
      SLOT_CONST_BRANCH(SlotConstBgeUn, static_cast<uint32_t>(x) >= static_cast<uint32_t>(y))
      SLOT_CONST_BRANCH(SlotConstBgtUn, static_cast<uint32_t>(x) > static_cast<uint32_t>(y))
      SLOT_CONST_BRANCH(SlotConstBleUn, static_cast<uint32_t>(x) <= static_cast<uint32_t>(y))
      SLOT_CONST_BRANCH(SlotConstBltUn, static_cast<uint32_t>(x) < static_cast<uint32_t>(y))
#undef SLOT_CONST_BRANCH
      OP(SlotBorrow) {
        (sp++)->PushBorrowed(FUSED_SLOT(0));
        NEXT();
      }
    } catch (rt::ManagedException& fault) {
      SYNC();
      thrown = rt::Ref<rt::Object>(fault.Object());
    } catch (...) {
      SYNC();
      AbandonFrames(frame, entry);
    }
    // The fault's first pass: the handler that takes it, filters run on the way.
    try {
      FindHandler(*frame, entry, thrown, unwind);
    } catch (...) {
      AbandonFrames(frame, entry);
    }
  unwind_frames:
    // The second pass: the finally and fault blocks the exception leaves run, innermost first, up
    // to the handler the first pass chose; the frames left on the way end.
    while (!UnwindFrame(*frame, unwind)) LeaveFrameOf(frame, entry, unwind);
    LOAD_FRAME();
    sp = frame->sp;
    ip = code + frame->pc;
  }
#undef SYNC
#undef LOAD_FRAME
#undef JUMP
#undef NEXT
#undef DISPATCH
#undef OP
#undef FUSED_SLOT
}

}  // namespace interp
