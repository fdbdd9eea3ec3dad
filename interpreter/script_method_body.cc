// Preparation of method bodies into instruction records.
#include "interpreter/script_method_body.h"

#include "interpreter/boxing.h"
#include "interpreter/faults.h"
#include "interpreter/intrinsics.h"
#include "interpreter/opcodes.h"
#include "interpreter/script_dispatch.h"
#include "interpreter/script_members.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// Turns a method definition's body into the instruction records, local templates, handler clauses
// and stack depth needed to run it. The constructor does all of this through Prepare, in passes
// that build on each other: offsets and lines, locals, operands, patterns across neighbouring
// records, handler ranges, stack check and finally dispatch. ResolveOperand handles one record at
// a time and relies on the locals being known. Malformed bodies throw during preparation, but a
// method or field that cannot be found does not: its name is kept in the record instead.
// SourcePosition later maps a record index back to a document and line.
template <typename T>
const T& OperandAs(const cil::Instruction& instruction) {
  // The match is on the exact type held: an int32_t operand asked for as int64_t gives null here
  // and throws, with no widening.
  const T* value = std::get_if<T>(&instruction.operand);
  if (!value) {
    ThrowInvalidCast("The operand of " + instruction.ToString() + " is of another kind.");
  }
  return *value;
}

// Depends on the branch codes being numbered without gaps from kBr_S to kBlt_Un, so a code placed
// in that range is treated as a branch. Switch is left out because it has a list of targets.
bool IsBranch(int32_t code) {
  return (code >= kBr_S && code <= kBlt_Un) || code == kLeave || code == kLeave_S;
}

// ResolveOperand asks this only for codes its own switch does not handle. A type-taking code
// missing from the list would keep a null resolved_type.
bool TakesType(int32_t code) {
  switch (code) {
    case kCastclass:
    case kIsinst:
    case kBox:
    case kNewarr:
    case kInitobj:
    case kConstrained:
    case kUnbox:
    case kUnbox_Any:
    case kLdobj:
    case kStobj:
    case kLdelem_Any:
    case kStelem_Any:
    case kLdelema:
    case kSizeof:
    case kCpobj:
    case kMkrefany:
    case kRefanyval:
      return true;
    default:
      return false;
  }
}

}  // namespace

ScriptMethodBody::ScriptMethodBody(ScriptThreadContext* context, ScriptMethodWrapper* method)
    : definition_(method->Definition()) {
  // Reads the body through definition_, which the initialiser has already set.
  Prepare(context, method);
}

// Offsets count bytes while records are numbered one by one. With instructions at offsets 0, 1 and
// 6, offset 6 gives index 2 and offset 3 throws, as it falls inside an instruction.
int32_t ScriptMethodBody::IndexOfOffset(int32_t offset) const {
  auto it = offset_index_.find(offset);
  if (it == offset_index_.end()) {
    rt::Throw(rt::ExceptionKind::kKeyNotFound,
              "No instruction starts at offset " + std::to_string(offset) + ".");
  }
  return it->second;
}

void ScriptMethodBody::Prepare(ScriptThreadContext* context, ScriptMethodWrapper* method) {
  const cil::MethodBody* body = definition_->Body();
  if (!body) ThrowMissingMethod("The method has no body.");
  IScriptEnvironment* env = method->Owner()->Environment();
  std::span<const cil::Instruction> source = body->Instructions();
  // Sized once up front, so index i means the same instruction in the source, the records and
  // record_documents_.
  instructions_.resize(source.size());
  record_documents_.assign(source.size(), -1);
  for (size_t i = 0; i < source.size(); ++i) {
    const cil::Instruction& in = source[i];
    ScriptInstruction& record = instructions_[i];
    record.offset = static_cast<int32_t>(in.offset);
    record.code = static_cast<int32_t>(in.code);
    // A hidden point leaves the line at -1, which makes SourcePosition look further back.
    if (const cil::SequencePoint* point = in.sequence_point; point && !point->IsHidden()) {
      record.line = point->start_line;
      std::string url = point->document ? point->document->url : std::string();
      first_lines_.emplace(url, point->start_line);
      size_t doc = 0;
      while (doc < documents_.size() && documents_[doc] != url) ++doc;
      // The search stops at the list's size when the document is new, which is exactly the index
      // the appended entry gets.
      if (doc == documents_.size()) documents_.push_back(url);
      record_documents_[i] = static_cast<int32_t>(doc);
    }
    offset_index_[record.offset] = static_cast<int32_t>(i);
  }
  if (body->HasVariables()) {
    local_types_ = ScriptTypeList::FromVariables(env, body->Variables(), method->IsInstantiation());
    for (size_t i = 0; i < local_types_.Count(); ++i) {
      IScriptType* type = local_types_[i];
      ScriptSlot initial = InitialValue(type);
      // Stores copy by the local's type: a native value type without a default value starts
      // empty, and still holds a copy of whatever is stored into it.
      const bool value_type = !initial.IsCell() && type && type->IsValueType();
      // Only locals whose template holds an object are listed here, whereas local_value_type_ also
      // marks value types whose template is empty, so the two can differ.
      if (!initial.IsCell() && !initial.IsNull())
        value_type_locals_.push_back(static_cast<int32_t>(i));
      local_templates_.push_back(std::move(initial));
      local_value_type_.push_back(value_type);
    }
  }
  // Has to follow the locals pass: local operands are checked against local_templates_ and take
  // their copy flag from local_value_type_.
  for (size_t i = 0; i < source.size(); ++i) ResolveOperand(context, method, instructions_[i], i);
  // tail. belongs right before a call that is right before ret; anywhere else the body is not
  // one a compiler writes.
  for (size_t i = 0; i < source.size(); ++i) {
    if (instructions_[i].code != kTail) continue;
    const bool call = i + 1 < source.size() && (instructions_[i + 1].code == kCall ||
                                                instructions_[i + 1].code == kCallvirt ||
                                                instructions_[i + 1].code == kCalli);
    // A prefix at index 4 needs its call at 5 and ret at 6, so a prefix in either of the last two
    // positions is rejected.
    if (!call || i + 2 >= source.size() || instructions_[i + 2].code != kRet) {
      ThrowInvalidProgram("A tail. prefix is not followed by a call and ret in " +
                          instructions_[i].ToString());
    }
  }
  // An enum (a module's or a native one) reached through its address for a call is boxed as the
  // enum first, so the members it inherits (ToString) see its type: the prefix keeps how deep
  // `this` lies.
  for (size_t i = 0; i + 1 < source.size(); ++i) {
    ScriptInstruction& prefix = instructions_[i];
    IScriptType* constrained = prefix.code == kConstrained ? prefix.resolved_type : nullptr;
    if (constrained && constrained->IsEnum() && instructions_[i + 1].code == kCallvirt &&
        instructions_[i + 1].call_arguments > 0) {
      // A call with `this` and two arguments stores 3, as `this` is then third from the top of the
      // stack. Other constrained prefixes keep 0. The type lives outside the operand union, so
      // this write does not disturb it.
      prefix.int32_operand = instructions_[i + 1].call_arguments;
    }
  }
  // The data of a module enum array's initialiser (newarr, dup, ldtoken) is read as the array
  // stores the enum's values.
  for (size_t i = 2; i < source.size(); ++i) {
    ScriptInstruction& token = instructions_[i];
    const ScriptInstruction& newarr = instructions_[i - 2];
    ScriptTypeWrapper* element = newarr.code == kNewarr && newarr.resolved_type
                                     ? newarr.resolved_type->AsInterpreted()
                                     : nullptr;
    // token_data is set only for tokens that own their data, so type tokens are passed over here.
    if (token.code != kLdtoken || !token.token_data || !element || !element->IsEnum()) continue;
    auto* data = static_cast<rt::Array*>(token.token_data.get());
    if (rt::Ref<rt::Array> widened = WidenedEnumData(*data, *element)) {
      // Both fields must change together: token_operand is uncounted, and replacing token_data
      // alone could leave it pointing at a freed array.
      token.token_data = widened;
      token.token_operand = widened.get();
    }
  }
  const int32_t end_index = static_cast<int32_t>(source.size());
  auto index_of = [&](uint32_t offset) {
    // A range may end where the code ends, and no instruction starts there. With 9 instructions in
    // 20 bytes, offset 20 maps to index 9, one past the last record.
    if (offset == body->CodeSize()) return end_index;
    return IndexOfOffset(static_cast<int32_t>(offset));
  };
  for (const cil::ExceptionHandler& h : body->ExceptionHandlers()) {
    ScriptHandlerClause c;
    // The cast requires both enums to use the same numeric values.
    c.kind = static_cast<ScriptHandlerClause::Kind>(h.type);
    c.try_start = index_of(h.try_start);
    c.try_end = index_of(h.try_end);
    c.handler_start = index_of(h.handler_start);
    c.handler_end = index_of(h.handler_end);
    // The filter offset is looked up for filter clauses alone; in other kinds it need not name an
    // instruction, and the lookup could throw.
    if (h.type == cil::ExceptionHandlerType::kFilter) c.filter_start = index_of(h.filter_start);
    if (h.catch_type) c.catch_type = context->GetType(h.catch_type);
    clauses_.push_back(c);
  }
  // Needs the argument counts, return flags and clauses filled in above. An instance call with two
  // parameters and a result has the effect {3, 1}: three slots popped, one pushed.
  max_stack_ = CheckStack(
      instructions_, clauses_, method->ReturnsValue(),
      [](const ScriptInstruction& ins) {
        if (ins.code == kNewobj) return CallEffect{ins.call_arguments, 1};
        return CallEffect{ins.call_arguments, ins.call_returns ? 1 : 0};
      },
      method->Owner()->FullName() + "::" + method->Name());
  // Comes last because the passes above still change the records and clauses it works from.
  AssignDispatch(instructions_, clauses_);
}

// Fills the one operand form that suits the record's code. Codes matching no case or group keep
// the zero operand set by the record's constructor.
void ScriptMethodBody::ResolveOperand(ScriptThreadContext* context, ScriptMethodWrapper* method,
                                      ScriptInstruction& record, size_t index) {
  const cil::MethodBody* body = definition_->Body();
  const cil::Instruction& in = body->Instructions()[index];
  const int32_t code = record.code;
  const int32_t this_slots = method->IsStatic() ? 0 : 1;
  auto local_index = [&]() {
    const cil::LocalVariable* local = body->Local(in);
    // The limit is the number of prepared locals, so a body without variables rejects every local
    // access.
    if (!local || local->index >= local_templates_.size()) {
      ThrowInvalidProgram("A local variable index is out of range in " + in.ToString());
    }
    return static_cast<int32_t>(local->index);
  };
  auto argument_index = [&]() {
    const cil::Parameter* p = body->Argument(in);
    if (!p) ThrowInvalidProgram("An argument index is out of range in " + in.ToString());
    // Parameter index 0 is slot 1 in an instance method and slot 0 in a static one. With two
    // parameters the instance method accepts slots 0 to 2.
    int32_t slot = p->index + this_slots;
    if (slot < 0 || slot >= method->ArgumentSlots()) {
      ThrowInvalidProgram("An argument index is out of range in " + in.ToString());
    }
    return slot;
  };
  switch (code) {
    case kLdloc_0:
    case kLdloc_1:
    case kLdloc_2:
    case kLdloc_3:
    case kStloc_0:
    case kStloc_1:
    case kStloc_2:
    case kStloc_3:
    case kLdloc_S:
    case kLdloca_S:
    case kStloc_S:
    case kLdloc:
    case kLdloca:
    case kStloc:
      record.int32_operand = local_index();
      // Set for loads and address forms too, since they share this case with the stores.
      record.copies_value = local_value_type_[static_cast<size_t>(record.int32_operand)];
      return;
    case kLdarg_0:
    case kLdarg_1:
    case kLdarg_2:
    case kLdarg_3:
    case kLdarg_S:
    case kLdarga_S:
    case kStarg_S:
    case kLdarg:
    case kLdarga:
    case kStarg:
      record.int32_operand = argument_index();
      return;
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
      // Relies on these codes being consecutive, with kLdc_I4_M1 just before kLdc_I4_0: the first
      // gives -1 and kLdc_I4_5 gives 5.
      record.int32_operand = code - kLdc_I4_0;
      return;
    case kLdc_I4_S:
    case kLdc_I4:
      record.int32_operand = OperandAs<int32_t>(in);
      return;
    case kLdc_I8:
      record.int64_operand = OperandAs<int64_t>(in);
      return;
    case kLdc_R4:
      record.float32_operand = OperandAs<float>(in);
      return;
    case kLdc_R8:
      record.float64_operand = OperandAs<double>(in);
      return;
    case kLdstr: {
      const std::u16string* text = OperandAs<const std::u16string*>(in);
      record.text_operand = rt::String::FromUtf16(*text);
      return;
    }
    case kCall:
    case kCallvirt:
    case kNewobj:
    case kLdftn:
    case kLdvirtftn: {
      const cil::MethodReference* reference = OperandAs<const cil::MethodReference*>(in);
      const cil::MethodSignature& signature = reference->Signature();
      // newobj supplies the new object itself, so `this` is not counted: a constructor with two
      // parameters gives 2 through newobj but 3 through call.
      record.call_arguments = static_cast<int32_t>(signature.parameter_types.size()) +
                              (signature.HasThis() && code != kNewobj ? 1 : 0);
      const cil::Type* r = signature.return_type;
      // newobj always gives the new object.
      record.call_returns = code == kNewobj || (r && r->FullName() != "System.Void");
      if (code == kNewobj && (!signature.HasThis() || reference->Name() != ".ctor")) {
        ThrowInvalidProgram("newobj names " + reference->FullName() +
                            ", which is no instance constructor");
      }
      record.resolved_method = context->GetMethod(reference);
      // The name stays available for a later report, so a body can be prepared even when a method
      // it names cannot be found.
      if (!record.resolved_method)
        record.text_operand = rt::String::FromUtf8(reference->FullName());
      return;
    }
    case kLdfld:
    case kLdflda:
    case kStfld:
    case kLdsfld:
    case kLdsflda:
    case kStsfld: {
      const cil::FieldReference* reference = OperandAs<const cil::FieldReference*>(in);
      record.resolved_field = context->GetField(reference);
      const bool static_access = code == kLdsfld || code == kLdsflda || code == kStsfld;
      // Checked only when the field was found, for instance to reject ldsfld on an instance field
      // before it runs without a target object.
      if (record.resolved_field && record.resolved_field->IsStatic() != static_access) {
        ThrowInvalidProgram(std::string(static_access ? "A static" : "An instance") +
                            " field access names the " + (static_access ? "instance" : "static") +
                            " field " + reference->FullName());
      }
      if (!record.resolved_field) {
        record.text_operand = rt::String::FromUtf8(reference->FullName());
      } else if (record.resolved_field->IsInterpreted() && !record.resolved_field->IsStatic()) {
        auto* field = static_cast<ScriptFieldWrapper*>(record.resolved_field);
        record.field_slot = field->Slot();
        record.field_code = field->CellCode();
      }
      return;
    }
    case kSwitch:
      // Order matters: the switch value picks the entry, so value 2 jumps to the third target.
      for (const cil::Instruction* target : OperandAs<std::vector<const cil::Instruction*>>(in)) {
        record.switch_targets.push_back(static_cast<int32_t>(target->index));
      }
      return;
    case kLdtoken:
      // token_operand carries no count of its own; token_data is filled when the token's object
      // needs this record to keep it alive.
      record.token_operand = context->GetToken(in.operand, record.token_data);
      return;
    default:
      break;
  }
  if (IsBranch(code)) {
    // The target's index is its place in the source list, which is also its record index, so no
    // offset lookup is needed.
    record.branch_target = static_cast<int32_t>(OperandAs<const cil::Instruction*>(in)->index);
  } else if (TakesType(code)) {
    record.resolved_type = context->GetType(OperandAs<const cil::Type*>(in));
  }
}

bool ScriptMethodBody::SourcePosition(int32_t index, std::string* document, int32_t* line) const {
  for (int32_t i = std::min<int32_t>(index, static_cast<int32_t>(instructions_.size()) - 1); i >= 0;
       --i) {
    if (instructions_[i].line >= 0 && record_documents_[i] >= 0) {
      *document = documents_[static_cast<size_t>(record_documents_[i])];
      *line = instructions_[i].line;
      return true;
    }
  }
  return false;
}

}  // namespace interp
