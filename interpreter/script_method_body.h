// A prepared method body: the instruction records with decoded operands, the map from IL offsets
// to record indexes, the source lines from the symbol file, the local variables' types and
// initial values, the exception clauses as record indexes, and the evaluation stack's depth.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "interpreter/script_instruction.h"
#include "interpreter/script_slot.h"
#include "interpreter/script_type_list.h"
#include "interpreter/stack_check.h"

namespace cil {
class MethodDefinition;
class MethodBody;
}  // namespace cil

namespace interp {

class ScriptMethodWrapper;
class ScriptThreadContext;

class ScriptMethodBody {
 public:
  // Prepares at once; a fault leaves nothing behind (the next call prepares again).
  ScriptMethodBody(ScriptThreadContext* context, ScriptMethodWrapper* method);

  const cil::MethodDefinition* Definition() const { return definition_; }
  const std::vector<ScriptInstruction>& Instructions() const { return instructions_; }
  ScriptInstruction* Code() { return instructions_.data(); }
  // The record index of an IL offset; KeyNotFound for an offset that starts no instruction.
  int32_t IndexOfOffset(int32_t offset) const;
  const std::map<std::string, int32_t>& FirstLines() const { return first_lines_; }
  const ScriptTypeList& LocalTypes() const { return local_types_; }
  // Initial values of the locals: zero cells of the local's type, none for references.
  const std::vector<ScriptSlot>& LocalTemplates() const { return local_templates_; }
  // The locals whose initial values are values of a value type, which each frame copies.
  const std::vector<int32_t>& ValueTypeLocals() const { return value_type_locals_; }
  const std::vector<ScriptHandlerClause>& Clauses() const { return clauses_; }
  int32_t MaxStack() const { return max_stack_; }
  // The document and line of the nearest sequence point at or before a record, if any.
  bool SourcePosition(int32_t index, std::string* document, int32_t* line) const;

 private:
  void Prepare(ScriptThreadContext* context, ScriptMethodWrapper* method);
  void ResolveOperand(ScriptThreadContext* context, ScriptMethodWrapper* method,
                      ScriptInstruction& record, size_t index);

  const cil::MethodDefinition* definition_;
  std::vector<ScriptInstruction> instructions_;
  std::unordered_map<int32_t, int32_t> offset_index_;
  std::map<std::string, int32_t> first_lines_;
  std::vector<std::string> documents_;  // per record: index into first-line documents
  std::vector<int32_t> record_documents_;
  ScriptTypeList local_types_;
  std::vector<ScriptSlot> local_templates_;
  std::vector<bool> local_value_type_;
  std::vector<int32_t> value_type_locals_;
  std::vector<ScriptHandlerClause> clauses_;
  int32_t max_stack_ = 0;
};

}  // namespace interp
