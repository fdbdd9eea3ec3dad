// A decoded method body: header values, locals, instructions with decoded operands, exception
// clauses and (when symbols are attached) sequence points and local names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "modulereader/members.h"
#include "modulereader/opcodes.h"

namespace cil {

struct LocalVariable {
  uint32_t index = 0;  // the slot in the local signature
  const Type* type = nullptr;
  bool pinned = false;
  std::string name;  // from the symbol file; empty without one
};

enum class ExceptionHandlerType : uint8_t { kCatch = 0, kFilter = 1, kFinally = 2, kFault = 4 };

// One exception clause. Ends are exclusive: try_end is the offset of the first instruction after
// the protected block (the code size when the block runs to the end).
struct ExceptionHandler {
  ExceptionHandlerType type = ExceptionHandlerType::kCatch;
  uint32_t try_start = 0;
  uint32_t try_end = 0;
  uint32_t handler_start = 0;
  uint32_t handler_end = 0;
  uint32_t filter_start = 0;         // kFilter only
  const Type* catch_type = nullptr;  // kCatch only
};

// A source document named by a symbol file.
struct Document {
  std::string url;
};

struct SequencePoint {
  static constexpr int32_t kHiddenLine = 0xFEEFEE;

  uint32_t offset = 0;
  const Document* document = nullptr;
  int32_t start_line = 0;
  int32_t start_column = 0;
  int32_t end_line = 0;
  int32_t end_column = 0;

  // A hidden point marks compiler-made code that has no source line.
  bool IsHidden() const { return start_line == kHiddenLine; }
};

struct Instruction;

// An instruction's operand, decoded by the opcode's operand type:
//   none                    kNone
//   int32_t                 kShortInlineI (sign-extended; unaligned./no. zero-extended), kInlineI
//   int64_t                 kInlineI8
//   float / double          kShortInlineR / kInlineR
//   const std::u16string*   kInlineString (the user string, owned by the module)
//   const Instruction*      the branch kinds (the target instruction)
//   std::vector<const Instruction*>  kInlineSwitch (the targets, in operand order)
//   const Parameter*        argument forms (slot 0 of an instance method is the `this` entry)
//   const LocalVariable*    local forms
//   const Type*             kInlineType, kInlineTok naming a type
//   const FieldReference*   kInlineField, kInlineTok naming a field
//   const MethodReference*  kInlineMethod, kInlineTok naming a method
//   const MethodSignature*  kInlineSig
using Operand = std::variant<std::monostate, int32_t, int64_t, float, double, const std::u16string*,
                             const Instruction*, std::vector<const Instruction*>, const Parameter*,
                             const LocalVariable*, const Type*, const FieldReference*,
                             const MethodReference*, const MethodSignature*>;

struct Instruction {
  uint32_t offset = 0;
  uint32_t index = 0;  // position in MethodBody::Instructions()
  Code code = Code::kNop;
  Operand operand;
  const SequencePoint* sequence_point = nullptr;  // the point at exactly this offset, if any

  // "IL_001f: ldc.i4.s 5"; branch targets print as IL_xxxx, tokens by full name.
  std::string ToString() const;
};

class MethodBody {
 public:
  MethodBody() = default;
  MethodBody(const MethodBody&) = delete;
  MethodBody& operator=(const MethodBody&) = delete;

  const MethodDefinition& Method() const { return *method_; }
  uint32_t MaxStack() const { return max_stack_; }
  uint32_t CodeSize() const { return code_size_; }
  bool InitLocals() const { return init_locals_; }
  Token LocalSignatureToken() const { return local_signature_; }
  bool HasVariables() const { return !variables_.empty(); }
  std::span<const LocalVariable> Variables() const { return variables_; }
  std::span<const Instruction> Instructions() const { return instructions_; }
  std::span<const ExceptionHandler> ExceptionHandlers() const { return handlers_; }
  // The method's sequence points in offset order (empty without symbols).
  std::span<const SequencePoint> SequencePoints() const { return sequence_points_; }
  // The `this` entry of an instance method (index -1); nullptr for a static one.
  const Parameter* ThisParameter() const { return this_ ? &*this_ : nullptr; }

  // The instruction that starts at `offset`, nullptr when none does.
  const Instruction* InstructionAt(uint32_t offset) const;
  // The argument an ldarg/ldarga/starg form names, including ldarg.0..3; nullptr otherwise.
  const Parameter* Argument(const Instruction& instruction) const;
  // The local an ldloc/ldloca/stloc form names, including ldloc.0..3/stloc.0..3.
  const LocalVariable* Local(const Instruction& instruction) const;

 private:
  friend class internal::ModuleData;
  const MethodDefinition* method_ = nullptr;
  uint32_t max_stack_ = 8;
  uint32_t code_size_ = 0;
  bool init_locals_ = false;
  Token local_signature_ = 0;
  std::optional<Parameter> this_;
  std::vector<LocalVariable> variables_;
  std::vector<Instruction> instructions_;
  std::vector<ExceptionHandler> handlers_;
  std::vector<SequencePoint> sequence_points_;
};

}  // namespace cil
