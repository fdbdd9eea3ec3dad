// The dispatch loop: runs one prepared body on one frame. Numeric work happens on inline cells in
// the frame's slots; object-level instructions go to ScriptFrameOps. With the handler bypass off,
// faults are matched against the body's clauses here and resume in place; finally and fault
// blocks run on leave and while an exception unwinds through them.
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

// Control moving to pc leaves every handler that does not hold it: the finally blocks and catch
// handlers left that way are forgotten. Handlers nest, so those are at the back of both lists.
void DropHandlersLeft(ScriptFrame& frame, int32_t pc) {
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  auto holds = [&](int32_t clause) {
    const ScriptHandlerClause& c = clauses[static_cast<size_t>(clause)];
    if (c.kind == ScriptHandlerClause::kFilter && pc >= c.filter_start && pc < c.handler_start) {
      return true;
    }
    return pc >= c.handler_start && pc < c.handler_end;
  };
  while (!frame.finally_exits.empty() && !holds(frame.finally_exits.back().running)) {
    frame.finally_exits.pop_back();
  }
  while (!frame.caught.empty() && !holds(frame.caught.back().clause)) frame.caught.pop_back();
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

// Deep enough for ordinary recursion, shallow enough for the native stack of a worker thread.
constexpr int32_t kMaxDepth = 2000;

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
  if (depth_ >= kMaxDepth) [[unlikely]]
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

  // In DispatchOp order. Tracing runs every instruction through the general switch, unfused.
  static const void* const kHandlers[] = {&&general,
                                          &&op_ldarg0,
                                          &&op_ldarg1,
                                          &&op_ldarg2,
                                          &&op_ldarg3,
                                          &&op_ldarg,
                                          &&op_ldloc0,
                                          &&op_ldloc1,
                                          &&op_ldloc2,
                                          &&op_ldloc3,
                                          &&op_ldloc,
                                          &&op_stloc,
                                          &&op_starg,
                                          &&op_ldnull,
                                          &&op_ldc_i4,
                                          &&op_ldc_i8,
                                          &&op_ldc_r4,
                                          &&op_ldc_r8,
                                          &&op_ldstr,
                                          &&op_dup,
                                          &&op_pop,
                                          &&op_ret,
                                          &&op_br,
                                          &&op_brfalse,
                                          &&op_brtrue,
                                          &&op_beq,
                                          &&op_bne_un,
                                          &&op_bge,
                                          &&op_bge_un,
                                          &&op_bgt,
                                          &&op_bgt_un,
                                          &&op_ble,
                                          &&op_ble_un,
                                          &&op_blt,
                                          &&op_blt_un,
                                          &&op_ceq,
                                          &&op_cgt,
                                          &&op_cgt_un,
                                          &&op_clt,
                                          &&op_clt_un,
                                          &&op_add,
                                          &&op_sub,
                                          &&op_mul,
                                          &&op_and,
                                          &&op_or,
                                          &&op_xor,
                                          &&op_div,
                                          &&op_div_un,
                                          &&op_rem,
                                          &&op_rem_un,
                                          &&op_shift,
                                          &&op_conv_i4,
                                          &&op_conv_i8,
                                          &&op_conv_r8,
                                          &&op_call,
                                          &&op_newobj,
                                          &&op_ldfld,
                                          &&op_stfld,
                                          &&op_ldsfld,
                                          &&op_stsfld,
                                          &&op_ldlen,
                                          &&op_ldelem_i4,
                                          &&op_ldelem_ref,
                                          &&op_stelem_i4,
                                          &&op_slot_field,
                                          &&op_slot_dup_field,
                                          &&op_slot_length,
                                          &&op_slot_element,
                                          &&op_slot_const_add,
                                          &&op_slot_const_sub,
                                          &&op_slot_const_mul,
                                          &&op_slot_const_and,
                                          &&op_slot_const_or,
                                          &&op_slot_const_xor,
                                          &&op_slot_const_shl,
                                          &&op_slot_const_shr,
                                          &&op_slot_const_shr_un,
                                          &&op_local_step,
                                          &&op_slot_const_beq,
                                          &&op_slot_const_bge,
                                          &&op_slot_const_bgt,
                                          &&op_slot_const_ble,
                                          &&op_slot_const_blt,
                                          &&op_slot_const_bne_un,
                                          &&op_slot_const_bge_un,
                                          &&op_slot_const_bgt_un,
                                          &&op_slot_const_ble_un,
                                          &&op_slot_const_blt_un,
                                          &&op_slot_borrow,
                                          &&op_nop,
                                          &&op_stloc_return};
  static_assert(std::size(kHandlers) == kOpCount);
  static const std::array<const void*, kOpCount> kTraceHandlers = Filled<kOpCount>(&&general);
  const void* const* const handlers = trace ? kTraceHandlers.data() : kHandlers;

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
// A local or argument named by a fused instruction.
#define FUSED_SLOT(n) \
  (ip->fused_slots[n] >= 0 ? locals[ip->fused_slots[n]] : args[~ip->fused_slots[n]])

  for (;;) {
    try {
      for (;;) {
      general:
        if (trace) TraceInstruction(*ip);
        switch (ip->code) {
          case kConstrained:
            if (ip->int32_operand > 0) ScriptFrameOps::BoxConstrained(*ip, sp);
            NEXT();
            break;
          case kNop:
          op_nop:
          case kVolatile:
          case kReadonly:
          case kUnaligned:
          case kTail:
          case kNo:
            NEXT();
            break;

          case kLdarg_0:
          op_ldarg0:
            (sp++)->Push(args[0]);
            NEXT();
            break;
          case kLdarg_1:
          op_ldarg1:
            (sp++)->Push(args[1]);
            NEXT();
            break;
          case kLdarg_2:
          op_ldarg2:
            (sp++)->Push(args[2]);
            NEXT();
            break;
          case kLdarg_3:
          op_ldarg3:
            (sp++)->Push(args[3]);
            NEXT();
            break;
          case kLdarg_S:
          case kLdarg:
          op_ldarg:
            (sp++)->Push(args[ip->int32_operand]);
            NEXT();
            break;
          case kLdloc_0:
          op_ldloc0:
            (sp++)->Push(locals[0]);
            NEXT();
            break;
          case kLdloc_1:
          op_ldloc1:
            (sp++)->Push(locals[1]);
            NEXT();
            break;
          case kLdloc_2:
          op_ldloc2:
            (sp++)->Push(locals[2]);
            NEXT();
            break;
          case kLdloc_3:
          op_ldloc3:
            (sp++)->Push(locals[3]);
            NEXT();
            break;
          case kLdloc_S:
          case kLdloc:
          op_ldloc:
            (sp++)->Push(locals[ip->int32_operand]);
            NEXT();
            break;

          case kStloc_0:
          case kStloc_1:
          case kStloc_2:
          case kStloc_3:
          case kStloc_S:
          case kStloc:
          op_stloc:
            StoreLocal(locals[StoredLocal(*ip)], *--sp, ip->copies_value);
            NEXT();
            break;
          op_stloc_return : {
            // The value returns as the local holds it, converted to the local's type.
            ScriptSlot& local = locals[StoredLocal(*ip)];
            StoreLocal(local, *--sp, ip->copies_value);
            (sp++)->Push(local);
            goto op_ret;
          }
          case kStarg_S:
          case kStarg: {
          op_starg:
            ScriptSlot& slot = args[ip->int32_operand];
            ScriptSlot& value = *--sp;
            if (slot.IsCell() && value.IsCell() &&
                (slot.Cell().kind != value.Cell().kind || slot.Cell().code == kSingleCode)) {
              slot.Cell().SetFromValue(value.Cell());
            } else {
              slot = std::move(value);
            }
            NEXT();
            break;
          }
          case kLdarga_S:
          case kLdarga:
            SYNC();
            sp = ScriptFrameOps::Ldloca(*this, &args[ip->int32_operand], true, sp);
            NEXT();
            break;
          case kLdloca_S:
          case kLdloca:
            SYNC();
            sp = ScriptFrameOps::Ldloca(*this, &locals[ip->int32_operand], false, sp);
            NEXT();
            break;

          case kLdnull:
          op_ldnull:
            (sp++)->Push(ScriptSlot());
            NEXT();
            break;
          case kLdc_I4_M1:
          case kLdc_I4_0:
          case kLdc_I4_1:
          case kLdc_I4_2:
          case kLdc_I4_3:
          case kLdc_I4_4:
          case kLdc_I4_5:
          case kLdc_I4_6:
          case kLdc_I4_7:
          case kLdc_I4_8:
          case kLdc_I4_S:
          case kLdc_I4:
          op_ldc_i4:
            (sp++)->Push(ScriptValue::Int32(ip->int32_operand));
            NEXT();
            break;
          case kLdc_I8:
          op_ldc_i8:
            (sp++)->Push(ScriptValue::Int64(ip->int64_operand));
            NEXT();
            break;
          case kLdc_R4:
          op_ldc_r4:
            (sp++)->Push(ScriptValue::Double(ip->float32_operand, kSingleCode));
            NEXT();
            break;
          case kLdc_R8:
          op_ldc_r8:
            (sp++)->Push(ScriptValue::Double(ip->float64_operand));
            NEXT();
            break;
          case kLdstr:
          op_ldstr:
            *sp++ = ScriptSlot(ip->text_operand);
            NEXT();
            break;
          case kDup:
          op_dup:
            sp->Push(sp[-1]);
            ++sp;
            NEXT();
            break;
          case kPop:
          op_pop:
            (--sp)->Pop();
            NEXT();
            break;

          case kRet:
          op_ret : {
            frame->sp = sp;
            if (frame == &entry) return;
            // Back to the interpreted caller, stopped at its call: the result replaces the
            // arguments.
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
            break;
          }

          case kBr_S:
          case kBr:
          op_br:
            JUMP(ip->branch_target);
            break;
          case kBrfalse_S:
          case kBrfalse: {
          op_brfalse:
            bool t = IsTrue(*--sp);
            sp->Pop();
            if (!t)
              JUMP(ip->branch_target);
            else
              NEXT();
            break;
          }
          case kBrtrue_S:
          case kBrtrue: {
          op_brtrue:
            bool t = IsTrue(*--sp);
            sp->Pop();
            if (t)
              JUMP(ip->branch_target);
            else
              NEXT();
            break;
          }

#define BRANCH_CASE(SHORT, LONG, OP, LABEL)         \
  case SHORT:                                       \
  case LONG: {                                      \
  LABEL:                                            \
    ScriptSlot& b = sp[-1];                         \
    ScriptSlot& a = sp[-2];                         \
    bool taken;                                     \
    if (a.IsCell() && b.IsCell()) {                 \
      taken = CompareCells(a.Cell(), b.Cell(), OP); \
    } else {                                        \
      SYNC();                                       \
      taken = CompareSlots(a, b, OP);               \
    }                                               \
    a.Pop();                                        \
    b.Pop();                                        \
    sp -= 2;                                        \
    if (taken)                                      \
      JUMP(ip->branch_target);                      \
    else                                            \
      NEXT();                                       \
    break;                                          \
  }
            BRANCH_CASE(kBeq_S, kBeq, Compare::kEq, op_beq)
            BRANCH_CASE(kBne_Un_S, kBne_Un, Compare::kNeUn, op_bne_un)
            BRANCH_CASE(kBge_S, kBge, Compare::kGe, op_bge)
            BRANCH_CASE(kBge_Un_S, kBge_Un, Compare::kGeUn, op_bge_un)
            BRANCH_CASE(kBgt_S, kBgt, Compare::kGt, op_bgt)
            BRANCH_CASE(kBgt_Un_S, kBgt_Un, Compare::kGtUn, op_bgt_un)
            BRANCH_CASE(kBle_S, kBle, Compare::kLe, op_ble)
            BRANCH_CASE(kBle_Un_S, kBle_Un, Compare::kLeUn, op_ble_un)
            BRANCH_CASE(kBlt_S, kBlt, Compare::kLt, op_blt)
            BRANCH_CASE(kBlt_Un_S, kBlt_Un, Compare::kLtUn, op_blt_un)
#undef BRANCH_CASE

#define COMPARE_CASE(CODE, OP, LABEL)           \
  case CODE: {                                  \
  LABEL:                                        \
    ScriptSlot& b = sp[-1];                     \
    ScriptSlot& a = sp[-2];                     \
    bool r;                                     \
    if (a.IsCell() && b.IsCell()) {             \
      r = CompareCells(a.Cell(), b.Cell(), OP); \
    } else {                                    \
      SYNC();                                   \
      r = CompareSlots(a, b, OP);               \
    }                                           \
    b.Pop();                                    \
    a = ScriptValue::Boolean(r);                \
    --sp;                                       \
    NEXT();                                     \
    break;                                      \
  }
            COMPARE_CASE(kCeq, Compare::kEq, op_ceq)
            COMPARE_CASE(kCgt, Compare::kGt, op_cgt)
            COMPARE_CASE(kCgt_Un, Compare::kGtUn, op_cgt_un)
            COMPARE_CASE(kClt, Compare::kLt, op_clt)
            COMPARE_CASE(kClt_Un, Compare::kLtUn, op_clt_un)
#undef COMPARE_CASE

          case kSwitch: {
            ScriptSlot& s = *--sp;
            uint32_t selector;
            if (s.IsCell()) {
              selector = s.Cell().AsUInt32();
            } else {
              SYNC();
              selector = ScriptFrameOps::ToCell(s).AsUInt32();
              s = nullptr;
            }
            if (selector < ip->switch_targets.size()) {
              JUMP(ip->switch_targets[selector]);
            } else {
              NEXT();
            }
            break;
          }

// Two Int32 cells first, reading the slots in place (a kind of Int32 is a cell), when INT_OK
// holds for them; then two cells of one kind, for an operation that cannot fault; anything else
// converts out of line, where division's faults are raised.
#define ARITH_CASE(CODE, LABEL, METHOD, INT_EXPR, INT_OK, MAY_FAULT)            \
  case CODE: {                                                                  \
  LABEL:                                                                        \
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
    break;                                                                      \
  }
#define WRAPPING(OP) static_cast<int32_t>(static_cast<uint32_t>(x) OP static_cast<uint32_t>(y))
// Division by zero and MinValue / -1 fault.
#define DIVIDES (y != 0 && (y != -1 || x != std::numeric_limits<int32_t>::min()))
            ARITH_CASE(kAdd, op_add, Add, WRAPPING(+), true, false)
            ARITH_CASE(kSub, op_sub, Sub, WRAPPING(-), true, false)
            ARITH_CASE(kMul, op_mul, Mul, WRAPPING(*), true, false)
            ARITH_CASE(kAnd, op_and, And, x & y, true, false)
            ARITH_CASE(kOr, op_or, Or, x | y, true, false)
            ARITH_CASE(kXor, op_xor, Xor, x ^ y, true, false)
            ARITH_CASE(kDiv, op_div, Div, x / y, DIVIDES, true)
            ARITH_CASE(kDiv_Un, op_div_un, DivUn, WRAPPING(/), y != 0, true)
            ARITH_CASE(kRem, op_rem, Rem, x % y, DIVIDES, true)
            ARITH_CASE(kRem_Un, op_rem_un, RemUn, WRAPPING(%), y != 0, true)
#undef DIVIDES
#undef WRAPPING
#undef ARITH_CASE

          case kAdd_Ovf:
          case kAdd_Ovf_Un:
          case kSub_Ovf:
          case kSub_Ovf_Un:
          case kMul_Ovf:
          case kMul_Ovf_Un: {
            SYNC();
            char op = ip->code <= kAdd_Ovf_Un ? '+' : ip->code <= kMul_Ovf_Un ? '*' : '-';
            bool is_unsigned =
                ip->code == kAdd_Ovf_Un || ip->code == kSub_Ovf_Un || ip->code == kMul_Ovf_Un;
            ScriptValue y = CellOf(sp[-1]);
            CheckedArithmetic(CellOf(sp[-2]), y, op, is_unsigned);
            (--sp)->Pop();
            NEXT();
            break;
          }

          case kShl:
          case kShr:
          case kShr_Un: {
          op_shift:
            if (sp[-1].IsCell() && sp[-2].IsCell()) {
              int32_t count = sp[-1].Cell().AsInt32();
              ScriptValue& v = sp[-2].Cell();
              if (ip->code == kShl) {
                v.Shl(count);
              } else if (ip->code == kShr) {
                v.Shr(count);
              } else {
                v.ShrUn(count);
              }
              --sp;
              NEXT();
              break;
            }
            SYNC();
            int32_t count = CellOf(sp[-1]).AsInt32();
            ScriptValue& v = CellOf(sp[-2]);
            if (ip->code == kShl) {
              v.Shl(count);
            } else if (ip->code == kShr) {
              v.Shr(count);
            } else {
              v.ShrUn(count);
            }
            (--sp)->Pop();
            NEXT();
            break;
          }
          case kNeg:
            SYNC();
            CellOf(sp[-1]).Neg();
            NEXT();
            break;
          case kNot:
            SYNC();
            CellOf(sp[-1]).Not();
            NEXT();
            break;

          case kConv_I4:
          case kConv_I:
          op_conv_i4:
            if (sp[-1].IsCell() && sp[-1].Cell().kind == kInt32Kind) {
              sp[-1].Cell().code = kInt32Code;
              NEXT();
              break;
            }
            [[fallthrough]];
          case kConv_I8:
          op_conv_i8:
            if (ip->code == kConv_I8 && sp[-1].IsCell() && sp[-1].Cell().kind == kInt32Kind) {
              sp[-1] = ScriptValue::Int64(sp[-1].Cell().int_value);
              NEXT();
              break;
            }
            [[fallthrough]];
          case kConv_R8:
          op_conv_r8:
            if (ip->code == kConv_R8 && sp[-1].IsCell()) {
              sp[-1] = ConvertToDouble(sp[-1].Cell());
              NEXT();
              break;
            }
            [[fallthrough]];
          case kConv_I1:
          case kConv_I2:
          case kConv_R4:
          case kConv_U4:
          case kConv_U8:
          case kConv_U2:
          case kConv_U1:
          case kConv_U:
          case kConv_R_Un:
          case kConv_Ovf_I1:
          case kConv_Ovf_U1:
          case kConv_Ovf_I2:
          case kConv_Ovf_U2:
          case kConv_Ovf_I4:
          case kConv_Ovf_U4:
          case kConv_Ovf_I8:
          case kConv_Ovf_U8:
          case kConv_Ovf_I:
          case kConv_Ovf_U:
          case kConv_Ovf_I1_Un:
          case kConv_Ovf_I2_Un:
          case kConv_Ovf_I4_Un:
          case kConv_Ovf_I8_Un:
          case kConv_Ovf_U1_Un:
          case kConv_Ovf_U2_Un:
          case kConv_Ovf_U4_Un:
          case kConv_Ovf_U8_Un:
          case kConv_Ovf_I_Un:
          case kConv_Ovf_U_Un: {
            SYNC();
            ScriptValue r = ConvertCell(CellOf(sp[-1]), ip->code);
            sp[-1] = r;
            NEXT();
            break;
          }
          case kCkfinite: {
            SYNC();
            ScriptValue& v = CellOf(sp[-1]);
            double d = v.AsDouble();
            if (!std::isfinite(d)) ThrowArithmetic("The value is not a finite number.");
            NEXT();
            break;
          }

          case kCall:
          case kCallvirt:
          op_call:
            SYNC();
            {
              const bool is_virtual = ip->code == kCallvirt;
              ScriptSlot* const a = sp - ip->call_arguments;
              IScriptMethod* m = ip->resolved_method;
              auto* method = ExactCast<ScriptMethodWrapper>(m);
              // The common calls need none of CallTarget's receiver and argument work: a static
              // interpreted method of an initialized type, or an instance method on an
              // interpreted object whose class this call met last, taking no structure.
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
            }
            NEXT();
            break;
          case kNewobj:
          op_newobj:
            SYNC();
            sp = ScriptFrameOps::Newobj(*this, *frame, *ip, sp);
            NEXT();
            break;
          case kLdfld: {
          op_ldfld:
            rt::Object* o = sp[-1].Object();
            if (ip->field_slot >= 0 && IsExactly<ScriptObject>(o) &&
                static_cast<size_t>(ip->field_slot) < static_cast<ScriptObject*>(o)->FieldCount()) {
              {
                // The object may go with the slot it leaves: copy the value out first.
                ScriptSlot v = static_cast<ScriptObject*>(o)->Fields()[ip->field_slot];
                sp[-1] = std::move(v);
              }
              NEXT();
              break;
            }
            SYNC();
            sp = ScriptFrameOps::Ldfld(*this, *ip, sp);
            NEXT();
            break;
          }
          case kLdflda:
            SYNC();
            sp = ScriptFrameOps::Ldflda(*ip, sp);
            NEXT();
            break;
          case kStfld: {
          op_stfld:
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
              break;
            }
            SYNC();
            sp = ScriptFrameOps::Stfld(*this, *ip, sp);
            NEXT();
            break;
          }
          case kLdsfld:
          op_ldsfld:
            SYNC();
            sp = ScriptFrameOps::Ldsfld(*this, *ip, sp);
            NEXT();
            break;
          case kLdsflda:
            SYNC();
            sp = ScriptFrameOps::Ldsflda(*this, *ip, sp);
            NEXT();
            break;
          case kStsfld:
          op_stsfld:
            SYNC();
            sp = ScriptFrameOps::Stsfld(*this, *ip, sp);
            NEXT();
            break;
          case kBox:
            SYNC();
            sp = ScriptFrameOps::Box(*ip, sp);
            NEXT();
            break;
          case kUnbox:
          case kUnbox_Any:
            SYNC();
            sp = ScriptFrameOps::Unbox(*ip, sp);
            NEXT();
            break;
          case kNewarr:
            SYNC();
            sp = ScriptFrameOps::Newarr(*ip, sp);
            NEXT();
            break;
          case kLdlen:
          op_ldlen:
            SYNC();
            sp = ScriptFrameOps::Ldlen(sp);
            NEXT();
            break;
          case kLdelema:
            SYNC();
            sp = ScriptFrameOps::Ldelema(sp);
            NEXT();
            break;
          case kLdelem_I1:
          case kLdelem_U1:
          case kLdelem_I2:
          case kLdelem_U2:
          case kLdelem_I4:
          op_ldelem_i4:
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
                  break;
                }
              }
            }
            SYNC();
            sp = ScriptFrameOps::Ldelem(ip->code, sp);
            NEXT();
            break;
          case kLdelem_Ref: {
          op_ldelem_ref:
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
            SYNC();
            sp = ScriptFrameOps::Ldelem(ip->code, sp);
            NEXT();
            break;
          }
          case kLdelem_U4:
          case kLdelem_I8:
          case kLdelem_I:
          case kLdelem_R4:
          case kLdelem_R8:
          case kLdelem_Any:
            SYNC();
            sp = ScriptFrameOps::Ldelem(ip->code, sp);
            NEXT();
            break;
          case kStelem_I4:
          op_stelem_i4:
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
                  break;
                }
              }
            }
            SYNC();
            sp = ScriptFrameOps::Stelem(ip->code, sp);
            NEXT();
            break;
          case kStelem_I:
          case kStelem_I1:
          case kStelem_I2:
          case kStelem_I8:
          case kStelem_R4:
          case kStelem_R8:
          case kStelem_Ref:
          case kStelem_Any:
            SYNC();
            sp = ScriptFrameOps::Stelem(ip->code, sp);
            NEXT();
            break;
          case kIsinst:
            SYNC();
            sp = ScriptFrameOps::Isinst(*ip, sp);
            NEXT();
            break;
          case kCastclass:
            SYNC();
            sp = ScriptFrameOps::Castclass(*ip, sp);
            NEXT();
            break;
          case kThrow:
            SYNC();
            ScriptFrameOps::Throw(sp);
          case kRethrow:
            SYNC();
            Rethrow(*frame);
          case kLdtoken:
            SYNC();
            sp = ScriptFrameOps::Ldtoken(*this, *ip, sp);
            NEXT();
            break;
          case kLdftn:
            SYNC();
            sp = ScriptFrameOps::Ldftn(*ip, sp, false);
            NEXT();
            break;
          case kLdvirtftn:
            SYNC();
            sp = ScriptFrameOps::Ldftn(*ip, sp, true);
            NEXT();
            break;
          case kLdind_I1:
          case kLdind_U1:
          case kLdind_I2:
          case kLdind_U2:
          case kLdind_I4:
          case kLdind_U4:
          case kLdind_I8:
          case kLdind_I:
          case kLdind_R4:
          case kLdind_R8:
          case kLdind_Ref:
            SYNC();
            sp = ScriptFrameOps::Ldind(ip->code, sp);
            NEXT();
            break;
          case kStind_Ref:
          case kStind_I1:
          case kStind_I2:
          case kStind_I4:
          case kStind_I8:
          case kStind_R4:
          case kStind_R8:
          case kStind_I:
          case kStobj:
            SYNC();
            sp = ScriptFrameOps::Stind(sp);
            NEXT();
            break;
          case kLdobj:
            SYNC();
            sp = ScriptFrameOps::Ldobj(sp);
            NEXT();
            break;
          case kInitobj:
            SYNC();
            sp = ScriptFrameOps::Initobj(*ip, sp);
            NEXT();
            break;

          case kLeave:
          case kLeave_S:
            while (sp > stack_base) (--sp)->Pop();
            SYNC();
            frame->pc = Leave(*frame, frame->pc, ip->branch_target);
            ip = code + frame->pc;
            break;
          case kEndfinally:
            while (sp > stack_base) (--sp)->Pop();
            SYNC();
            frame->pc = EndFinally(*frame);
            // Unwinding may have reached a catch handler, which starts with the exception pushed.
            sp = frame->sp;
            ip = code + frame->pc;
            break;
          case kEndfilter: {
            const bool accepted = IsTrue(sp[-1]);
            while (sp > stack_base) (--sp)->Pop();
            SYNC();
            frame->pc = EndFilter(*frame, accepted);
            sp = frame->sp;
            ip = code + frame->pc;
            break;
          }

            // Fused sequences take their short way only where nothing can fault; otherwise the
            // first instruction runs on its own and the others follow one by one.
            {
            op_slot_field:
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
            {
            op_slot_dup_field:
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
            {
            op_slot_length:
              rt::Object* o = FUSED_SLOT(0).Object();
              if (IsExactly<rt::Array>(o)) {
                (sp++)->Push(ScriptValue::Int32(static_cast<rt::Array*>(o)->Length()));
                ip += 2;
                DISPATCH();
              }
              goto general;
            }
            {
            op_slot_element:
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

            // A local or argument holding an Int32-kind cell with an ldc.i4 operand: the result
            // keeps the slot's cell code, as the separate instructions leave it.
#define SLOT_CONST_ARITH(LABEL, EXPR)                                                 \
  {                                                                                   \
  LABEL:                                                                              \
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
            SLOT_CONST_ARITH(op_slot_const_add, x + y)
            SLOT_CONST_ARITH(op_slot_const_sub, x - y)
            SLOT_CONST_ARITH(op_slot_const_mul, x * y)
            SLOT_CONST_ARITH(op_slot_const_and, x & y)
            SLOT_CONST_ARITH(op_slot_const_or, x | y)
            SLOT_CONST_ARITH(op_slot_const_xor, x ^ y)
            SLOT_CONST_ARITH(op_slot_const_shl, x << (y & 31))
            SLOT_CONST_ARITH(op_slot_const_shr, static_cast<int32_t>(x) >> (y & 31))
            SLOT_CONST_ARITH(op_slot_const_shr_un, x >> (y & 31))
#undef SLOT_CONST_ARITH
            {
            op_local_step:
              ScriptValue& v = locals[ip->fused_slots[0]].Cell();
              if (locals[ip->fused_slots[0]].IsCell() && v.kind == kInt32Kind) {
                v.int_value = static_cast<int32_t>(static_cast<uint32_t>(v.int_value) +
                                                   static_cast<uint32_t>(ip->fused_slots[1]));
                ip += 4;
                DISPATCH();
              }
              goto general;
            }
#define SLOT_CONST_BRANCH(LABEL, EXPR)                     \
  {                                                        \
  LABEL:                                                   \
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
            SLOT_CONST_BRANCH(op_slot_const_beq, x == y)
            SLOT_CONST_BRANCH(op_slot_const_bge, x >= y)
            SLOT_CONST_BRANCH(op_slot_const_bgt, x > y)
            SLOT_CONST_BRANCH(op_slot_const_ble, x <= y)
            SLOT_CONST_BRANCH(op_slot_const_blt, x < y)
            SLOT_CONST_BRANCH(op_slot_const_bne_un, x != y)
            SLOT_CONST_BRANCH(op_slot_const_bge_un,
                              static_cast<uint32_t>(x) >= static_cast<uint32_t>(y))
            SLOT_CONST_BRANCH(op_slot_const_bgt_un,
                              static_cast<uint32_t>(x) > static_cast<uint32_t>(y))
            SLOT_CONST_BRANCH(op_slot_const_ble_un,
                              static_cast<uint32_t>(x) <= static_cast<uint32_t>(y))
            SLOT_CONST_BRANCH(op_slot_const_blt_un,
                              static_cast<uint32_t>(x) < static_cast<uint32_t>(y))
#undef SLOT_CONST_BRANCH
          op_slot_borrow:
            (sp++)->PushBorrowed(FUSED_SLOT(0));
            NEXT();
            break;

          default:
            SYNC();
            ScriptFrameOps::Unsupported(*ip);
        }
      }
    } catch (rt::ManagedException& fault) {
      SYNC();
      // The innermost frame with a handler takes the fault; the frames it leaves are unwound.
      rt::Ref<rt::Object> exception(fault.Object());
      int32_t fault_pc = frame->pc;
      size_t first_clause = 0;
      for (;;) {
        if (!handler_bypass_) {
          DeclineFaultedFilter(*frame, exception, fault_pc, first_clause);
          if (DispatchException(*frame, exception, fault_pc, first_clause)) break;
        }
        auto* judged = static_cast<rt::Exception*>(exception.get());
        RecordFaultFrame(*frame, judged);
        if (frame == &entry) {
          if (judged != fault.Object().get()) rt::Throw(rt::Ref<rt::Exception>(judged));
          throw;
        }
        PopFrame(stack_.Top());
        frame = frames_;
        fault_pc = frame->pc;
        first_clause = 0;
      }
      LOAD_FRAME();
      sp = frame->sp;
      ip = code + frame->pc;
    } catch (...) {
      SYNC();
      for (;;) {
        RecordFaultFrame(*frame, nullptr);
        if (frame == &entry) throw;
        PopFrame(stack_.Top());
        frame = frames_;
      }
    }
  }
#undef SYNC
#undef LOAD_FRAME
#undef JUMP
#undef NEXT
#undef DISPATCH
#undef FUSED_SLOT
}

int32_t ScriptThreadContext::Leave(ScriptFrame& frame, int32_t from, int32_t target) {
  // The finally blocks of the protected regions the leave exits, innermost first.
  ScriptFinallyExit exit;
  exit.leave_target = target;
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  for (size_t i = 0; i < clauses.size(); ++i) {
    const ScriptHandlerClause& c = clauses[i];
    if (c.kind != ScriptHandlerClause::kFinally) continue;
    bool inside_from = from >= c.try_start && from < c.try_end;
    bool inside_target = target >= c.try_start && target < c.try_end;
    if (inside_from && !inside_target) exit.pending.push_back(static_cast<int32_t>(i));
  }
  DropHandlersLeft(frame, target);
  if (exit.pending.empty()) return target;
  exit.running = exit.pending.front();
  int32_t first = clauses[exit.running].handler_start;
  exit.pending.erase(exit.pending.begin());
  frame.finally_exits.push_back(std::move(exit));
  return first;
}

int32_t ScriptThreadContext::EndFinally(ScriptFrame& frame) {
  if (frame.finally_exits.empty()) ThrowInvalidProgram("endfinally outside a finally block");
  ScriptFinallyExit& exit = frame.finally_exits.back();
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  if (!exit.pending.empty()) {
    exit.running = exit.pending.front();
    int32_t next = clauses[exit.running].handler_start;
    exit.pending.erase(exit.pending.begin());
    return next;
  }
  if (exit.leave_target >= 0) {
    int32_t target = exit.leave_target;
    frame.finally_exits.pop_back();
    return target;
  }
  // An exception unwinding through this finally goes on looking for its handler.
  rt::Ref<rt::Object> exception = std::move(exit.exception);
  int32_t fault_pc = exit.fault_pc;
  int32_t next_clause = exit.next_clause;
  frame.finally_exits.pop_back();
  if (DispatchException(frame, exception, fault_pc, next_clause)) return frame.pc;
  rt::Throw(rt::Ref<rt::Exception>(static_cast<rt::Exception*>(exception.get())));
}

bool ScriptThreadContext::DispatchException(ScriptFrame& frame,
                                            const rt::Ref<rt::Object>& exception, int32_t fault_pc,
                                            size_t first_clause) {
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  const rt::Type* type = exception->GetType();
  for (size_t i = first_clause; i < clauses.size(); ++i) {
    const ScriptHandlerClause& c = clauses[i];
    if (fault_pc < c.try_start || fault_pc >= c.try_end) continue;
    if (c.kind == ScriptHandlerClause::kCatch) {
      if (!c.catch_type || !c.catch_type->PlatformType() ||
          !c.catch_type->PlatformType()->IsAssignableFrom(type)) {
        continue;
      }
      EnterCatch(frame, i, exception);
      return true;
    }
    const bool filter = c.kind == ScriptHandlerClause::kFilter;
    if (filter || c.kind == ScriptHandlerClause::kFinally ||
        c.kind == ScriptHandlerClause::kFault) {
      // A finally or fault block runs on the fault's way out; a filter runs with the exception
      // pushed, and its endfilter enters the handler or goes on. Both come back through the exit.
      const int32_t start = filter ? c.filter_start : c.handler_start;
      ClearStack(frame);
      DropHandlersLeft(frame, start);
      ScriptFinallyExit exit;
      exit.exception = exception;
      exit.fault_pc = fault_pc;
      exit.next_clause = static_cast<int32_t>(i + 1);
      exit.running = static_cast<int32_t>(i);
      frame.finally_exits.push_back(std::move(exit));
      if (filter) *frame.sp++ = ScriptSlot(exception);
      frame.pc = start;
      return true;
    }
  }
  return false;
}

void ScriptThreadContext::EnterCatch(ScriptFrame& frame, size_t clause,
                                     const rt::Ref<rt::Object>& exception) {
  const ScriptHandlerClause& c = frame.Body()->Clauses()[clause];
  ClearStack(frame);
  DropHandlersLeft(frame, c.handler_start);
  *frame.sp++ = ScriptSlot(exception);
  frame.pc = c.handler_start;
  frame.caught.push_back({static_cast<int32_t>(clause), exception});
  fault_trace_.clear();
}

void ScriptThreadContext::DeclineFaultedFilter(ScriptFrame& frame, rt::Ref<rt::Object>& exception,
                                               int32_t& fault_pc, size_t& first_clause) {
  if (frame.finally_exits.empty()) return;
  ScriptFinallyExit& exit = frame.finally_exits.back();
  const ScriptHandlerClause& c = frame.Body()->Clauses()[static_cast<size_t>(exit.running)];
  if (c.kind != ScriptHandlerClause::kFilter || frame.pc < c.filter_start ||
      frame.pc >= c.handler_start) {
    return;
  }
  exception = std::move(exit.exception);
  fault_pc = exit.fault_pc;
  first_clause = static_cast<size_t>(exit.next_clause);
  frame.finally_exits.pop_back();
}

int32_t ScriptThreadContext::EndFilter(ScriptFrame& frame, bool accepted) {
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  if (frame.finally_exits.empty() ||
      clauses[static_cast<size_t>(frame.finally_exits.back().running)].kind !=
          ScriptHandlerClause::kFilter) {
    ThrowInvalidProgram("endfilter outside a filter");
  }
  ScriptFinallyExit exit = std::move(frame.finally_exits.back());
  frame.finally_exits.pop_back();
  if (accepted) {
    EnterCatch(frame, static_cast<size_t>(exit.running), exit.exception);
    return frame.pc;
  }
  if (DispatchException(frame, exit.exception, exit.fault_pc, exit.next_clause)) return frame.pc;
  rt::Throw(rt::Ref<rt::Exception>(static_cast<rt::Exception*>(exit.exception.get())));
}

void ScriptThreadContext::Rethrow(ScriptFrame& frame) {
  // The exception of the innermost catch handler that holds the rethrow.
  const std::vector<ScriptHandlerClause>& clauses = frame.Body()->Clauses();
  for (auto it = frame.caught.rbegin(); it != frame.caught.rend(); ++it) {
    const ScriptHandlerClause& c = clauses[it->clause];
    if (frame.pc >= c.handler_start && frame.pc < c.handler_end) {
      rt::Throw(rt::Ref<rt::Exception>(static_cast<rt::Exception*>(it->exception.get())));
    }
  }
  ThrowInvalidProgram("rethrow outside a catch handler");
}

void ScriptThreadContext::ClearStack(ScriptFrame& frame) {
  while (frame.sp > frame.stack) *--frame.sp = nullptr;
}

}  // namespace interp
