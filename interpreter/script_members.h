// Interpreted methods and fields: one wrapper per definition, and one per instantiation of a
// generic method (its signature and body resolve with its method arguments). A method wrapper
// prepares its body once and runs it on the executor with virtual dispatch, constructor handling
// and cross-binding of interface results; a field wrapper reads and writes its slot in the
// object (or in the type's static instance).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interpreter/script_types.h"

namespace cil {
class MethodDefinition;
class FieldDefinition;
}  // namespace cil

namespace interp {

class ScriptTypeWrapper;
class ScriptMethodBody;

class ScriptMethodWrapper final : public IScriptMethod {
 public:
  // `method_arguments` (names in the module reader's form) make the wrapper the instantiation of
  // a generic method definition; none the definition itself.
  ScriptMethodWrapper(ScriptTypeWrapper* declaring_type, const cil::MethodDefinition* definition,
                      std::vector<std::string> method_arguments = {});
  ~ScriptMethodWrapper() override;

  ScriptSlot Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                    std::span<ScriptSlot> arguments, bool is_virtual) override;
  ScriptSlot InvokeLogged(ScriptThreadContext* context, const ScriptSlot& instance,
                          std::span<ScriptSlot> arguments, bool is_virtual) override;
  bool IsStatic() const override { return is_static_; }
  bool IsConstructor() const override { return is_constructor_; }
  const std::string& Name() const override { return name_; }
  IScriptType* DeclaringType() const override;
  IScriptType* ReturnType() const override;
  const ScriptTypeList& ParameterTypes() const override;
  bool IsInterpreted() const override { return true; }

  ScriptTypeWrapper* Owner() const { return declaring_; }
  const cil::MethodDefinition* Definition() const { return definition_; }
  // What "!!n" in the names of the signature and body stands for (empty unless an instantiation).
  const std::vector<std::string>& MethodArguments() const { return method_arguments_; }
  bool IsInstantiation() const { return !method_arguments_.empty(); }
  // The prepared body, made on first request; none for methods without a body.
  ScriptMethodBody* Body() { return body_ ? body_.get() : PrepareBody(); }
  bool HasBody() const { return has_body_; }
  bool IsVirtual() const { return is_virtual_; }
  bool IsNewSlot() const { return is_new_slot_; }
  bool IsAbstract() const { return is_abstract_; }
  // Argument slots of a call (parameters, plus one for `this`).
  int32_t ArgumentSlots() const { return argument_slots_; }
  bool ReturnsValue() const { return returns_value_; }
  // Parameter positions (in argument slots) whose type is a value type: copied on the way in.
  const std::vector<int32_t>& ValueTypeArguments() const {
    if (!signature_resolved_) ResolveSignature();
    return value_type_arguments_;
  }

 private:
  void ResolveSignature() const;
  ScriptMethodBody* PrepareBody();

  ScriptTypeWrapper* declaring_;
  const cil::MethodDefinition* definition_;
  std::vector<std::string> method_arguments_;
  std::string name_;
  bool is_static_;
  bool is_constructor_;
  bool is_virtual_;
  bool is_new_slot_;
  bool is_abstract_;
  bool has_body_;
  bool returns_value_;
  int32_t argument_slots_;
  mutable bool signature_resolved_ = false;
  mutable IScriptType* return_type_ = nullptr;
  mutable ScriptTypeList parameters_;
  mutable std::vector<int32_t> value_type_arguments_;
  std::unique_ptr<ScriptMethodBody> body_;
};

class ScriptFieldWrapper final : public IScriptField {
 public:
  ScriptFieldWrapper(ScriptTypeWrapper* declaring_type, const cil::FieldDefinition* definition,
                     int32_t slot);

  void SetValue(const ScriptSlot& target, const ScriptSlot& value) override;
  ScriptSlot GetValue(const ScriptSlot& target) override;
  bool IsStatic() const override { return is_static_; }
  IScriptType* DeclaringType() const override;
  IScriptType* FieldType() const override { return field_type_; }
  const std::string& Name() const override { return name_; }
  bool IsInterpreted() const override { return true; }
  ScriptSlot* SlotIn(const ScriptSlot& target) override;

  const cil::FieldDefinition* Definition() const { return definition_; }
  ScriptTypeWrapper* Owner() const { return declaring_; }
  int32_t Slot() const { return slot_; }
  // The cell code of the field's type (kNotNumeric for references).
  int32_t CellCode() const { return cell_code_; }
  bool HoldsValueType() const { return holds_value_type_; }
  // Converts a value into the field's own type (a numeric cell narrowed to the field's width).
  ScriptSlot Coerce(const ScriptSlot& value) const;

 private:
  ScriptTypeWrapper* declaring_;
  const cil::FieldDefinition* definition_;
  std::string name_;
  bool is_static_;
  int32_t slot_;
  IScriptType* field_type_ = nullptr;
  int32_t cell_code_ = 0;
  bool holds_value_type_ = false;
};

}  // namespace interp
