// Managed addresses on the evaluation stack (of a local, an argument, a field or an array element)
// and the method pointers that ldftn and ldvirtftn push for delegate constructors.
#pragma once

#include <cstdint>

#include "interpreter/script_slot.h"
#include "interpreter/small_blocks.h"
#include "runtime/object.h"

namespace interp {

class IScriptField;
class IScriptMethod;
class ScriptStack;

class ScriptAddress final : public rt::Object {
 public:
  enum Kind : int32_t { kLocal = 0, kArgument = 1, kField = 2, kArrayElement = 3 };

  // A local or an argument: a slot of the interpreter stack.
  static rt::Ref<ScriptAddress> OfSlot(Kind kind, ScriptStack* stack, ScriptSlot* slot);
  // A field of `target` (none for a static field).
  static rt::Ref<ScriptAddress> OfField(rt::Ref<rt::Object> target, IScriptField* field);
  static rt::Ref<ScriptAddress> OfElement(rt::Ref<rt::Object> array, int32_t index);

  Kind AddressKind() const { return kind_; }
  // The referent: a cell for a numeric local, argument or interpreted field.
  ScriptSlot Read() const;
  // Replaces the referent; the value is written as it is given.
  void Write(const ScriptSlot& value) const;
  // The slot itself for addresses of locals, arguments and interpreted fields, so a field store
  // through the address changes the value the location holds; none for other kinds.
  ScriptSlot* Slot() const;

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

  // Addresses come and go with every ldelema and ldflda: their blocks are pooled.
  static void* operator new(size_t size) { return SmallBlocks::Allocate(size); }
  static void operator delete(void* p, size_t size) { SmallBlocks::Free(p, size); }

 private:
  ScriptAddress() = default;
  ScriptSlot* CheckedSlot() const;

  Kind kind_ = kLocal;
  ScriptStack* stack_ = nullptr;
  ScriptSlot* slot_ = nullptr;
  rt::Ref<rt::Object> target_;
  IScriptField* field_ = nullptr;
  int32_t index_ = 0;
};

class ScriptMethodPointer final : public rt::Object {
 public:
  explicit ScriptMethodPointer(IScriptMethod* method) : method_(method) {}
  IScriptMethod* Method() const { return method_; }

 private:
  IScriptMethod* method_;
};

}  // namespace interp
