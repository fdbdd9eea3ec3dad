// Managed addresses.
#include "interpreter/script_address.h"

#include "interpreter/boxing.h"
#include "interpreter/faults.h"
#include "interpreter/script_stack.h"
#include "interpreter/script_types.h"
#include "runtime/array.h"

namespace interp {

// The stack and slot are held as plain pointers and target_ stays empty, so this address keeps
// nothing alive; CheckedSlot tests the slot at each use instead.
rt::Ref<ScriptAddress> ScriptAddress::OfSlot(Kind kind, ScriptStack* stack, ScriptSlot* slot) {
  rt::Ref<ScriptAddress> a(new ScriptAddress());
  a->kind_ = kind;
  a->stack_ = stack;
  a->slot_ = slot;
  return a;
}

// Holds a counted reference to the target, so the object outlives the address; the field is a
// plain pointer.
rt::Ref<ScriptAddress> ScriptAddress::OfField(rt::Ref<rt::Object> target, IScriptField* field) {
  rt::Ref<ScriptAddress> a(new ScriptAddress());
  a->kind_ = kField;
  a->target_ = std::move(target);
  a->field_ = field;
  return a;
}

rt::Ref<ScriptAddress> ScriptAddress::OfElement(rt::Ref<rt::Object> array, int32_t index) {
  rt::Ref<ScriptAddress> a(new ScriptAddress());
  a->kind_ = kArrayElement;
  a->target_ = std::move(array);
  a->index_ = index;
  return a;
}

// The live part is half-open: a slot at Base passes, one at Top is refused, because Top is one
// past the last live slot.
ScriptSlot* ScriptAddress::CheckedSlot() const {
  // An address kept past its frame's end must not reach outside the stack's live part.
  if (slot_ < stack_->Base() || slot_ >= stack_->Top()) {
    ThrowInvalidOperation("The address refers to a frame that has returned.");
  }
  return slot_;
}

ScriptSlot* ScriptAddress::Slot() const {
  switch (kind_) {
    case kLocal:
    case kArgument:
      return CheckedSlot();
    case kField:
      return field_->SlotIn(ScriptSlot(target_));
    default:
      // Array elements have no ScriptSlot of their own, so callers that get null must go through
      // Read and Write.
      return nullptr;
  }
}

ScriptSlot ScriptAddress::Read() const {
  switch (kind_) {
    case kLocal:
    case kArgument:
      return *CheckedSlot();
    case kField:
      return field_->GetValue(ScriptSlot(target_));
    case kArrayElement: {
      auto* array = static_cast<rt::Array*>(target_.get());
      // The array hands out an object; its element type decides the form the value takes in the
      // slot.
      return ObjectToSlot(array->GetValue(index_), array->ElementType());
    }
  }
  return ScriptSlot();
}

void ScriptAddress::Write(const ScriptSlot& value) const {
  switch (kind_) {
    case kLocal:
    case kArgument:
      *CheckedSlot() = value;
      break;
    case kField:
      field_->SetValue(ScriptSlot(target_), value);
      break;
    case kArrayElement: {
      auto* array = static_cast<rt::Array*>(target_.get());
      array->SetValue(index_,
                      value.IsCell() ? BoxCellAs(value.Cell(), array->ElementType()) : value.Ref());
      break;
    }
  }
}

void ScriptAddress::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  // Empty for locals, arguments and static fields, which then report nothing.
  if (target_) visit(target_.get());
}

}  // namespace interp
