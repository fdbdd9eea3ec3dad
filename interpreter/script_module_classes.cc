// Taking the module's serialisable objects apart and making them again.
#include "interpreter/script_module_classes.h"

#include "interpreter/boxing.h"
#include "interpreter/script_object.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/members.h"
#include "modulereader/types.h"
#include "runtime/exception.h"

namespace interp {
namespace {

constexpr uint32_t kSerializableFlag = 0x2000;

// The class and its module bases, base first; empty when one of them is not serialisable or the
// chain reaches a native class other than System.Object.
std::vector<ScriptTypeWrapper*> SerializableChain(ScriptTypeWrapper* type) {
  std::vector<ScriptTypeWrapper*> chain;
  for (ScriptTypeWrapper* t = type; t; t = t->BaseType()) {
    if ((t->Definition()->Attributes() & kSerializableFlag) == 0) return {};
    chain.insert(chain.begin(), t);
  }
  return chain;
}

const ScriptObject* Serializable(const rt::Object* o) {
  const auto* script = dynamic_cast<const ScriptObject*>(o);
  if (!script || script->NativeBase() || script->Type()->IsEnum()) return nullptr;
  return SerializableChain(script->Type()).empty() ? nullptr : script;
}

}  // namespace

std::optional<std::string> ScriptModuleClasses::SerializableClassOf(const rt::Object* o) {
  const ScriptObject* script = Serializable(o);
  if (!script) return std::nullopt;
  return script->Type()->FullName();
}

std::vector<std::pair<std::string, rt::Ref<rt::Object>>> ScriptModuleClasses::InstanceFields(
    const rt::Object* o) {
  std::vector<std::pair<std::string, rt::Ref<rt::Object>>> out;
  const ScriptObject* script = Serializable(o);
  if (!script) return out;
  const ScriptSlot self{rt::Ref<rt::Object>(const_cast<ScriptObject*>(script))};
  for (ScriptTypeWrapper* t : SerializableChain(script->Type())) {
    for (const cil::FieldDefinition* definition : t->Definition()->Fields()) {
      if (definition->IsStatic()) continue;
      IScriptField* field = t->FieldOf(definition);
      if (!field) continue;
      for (const auto& [name, value] : out) {
        // A subclass's field that hides a base's would be ambiguous when read back.
        if (name == definition->Name())
          rt::Throw(rt::ExceptionKind::kArgument,
                    "Two fields of " + script->Type()->FullName() + " are named " + name + ".");
      }
      out.emplace_back(std::string(definition->Name()), SlotToObject(field->GetValue(self)));
    }
  }
  return out;
}

rt::Ref<rt::Object> ScriptModuleClasses::NewInstance(const std::string& full_name) {
  IScriptType* type = environment_->GetType(full_name);
  ScriptTypeWrapper* wrapper = type ? type->AsInterpreted() : nullptr;
  if (!wrapper || wrapper->IsEnum() || SerializableChain(wrapper).empty()) return nullptr;
  rt::Ref<rt::Object> made = wrapper->NewInstance();
  return Serializable(made.get()) ? made : nullptr;
}

bool ScriptModuleClasses::SetField(rt::Object* o, const std::string& name,
                                   const rt::Ref<rt::Object>& value) {
  const ScriptObject* script = Serializable(o);
  if (!script) return false;
  IScriptField* field = script->Type()->GetField(name);
  if (!field || field->IsStatic()) return false;
  const ScriptSlot self{rt::Ref<rt::Object>(o)};
  const ScriptSlot current = field->GetValue(self);
  if (current.IsCell()) {
    // A number, character or boolean field takes a box of exactly its type; an enumeration
    // field (which reads as its underlying integer) an integer of the same width.
    ScriptValue cell;
    if (!value || !CellFromBoxed(value.get(), &cell)) return false;
    const int32_t code = current.Cell().code;
    const bool fits = cell.code == code ||
                      (code == kEnumCode && cell.code >= kSByteCode && cell.code <= kUInt64Code &&
                       KindOfCode(cell.code) == current.Cell().kind);
    if (!fits) return false;
    cell.code = code;
    field->SetValue(self, ScriptSlot(cell));
    return true;
  }
  IScriptType* type = field->FieldType();
  if (!type) return false;
  if (!value) {
    if (type->IsValueType()) return false;
  } else if (!type->IsInstance(value.get())) {
    return false;
  }
  field->SetValue(self, ScriptSlot(value));
  return true;
}

}  // namespace interp
