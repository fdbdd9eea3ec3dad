// Native types, methods and fields as the interpreter uses them.
#include "interpreter/native_type_wrapper.h"

#include <new>
#include <vector>

#include "interpreter/boxing.h"
#include "interpreter/cross_binding.h"
#include "interpreter/delegate_factories.h"
#include "interpreter/exact_class.h"
#include "interpreter/faults.h"
#include "interpreter/script_address.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "runtime/array.h"
#include "runtime/delegate.h"
#include "runtime/exception.h"
#include "runtime/nullable.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

std::string Signature(const rt::Type* type, std::string_view name,
                      const std::vector<const rt::Type*>& parameters) {
  std::string s = type->FullName() + "::" + std::string(name) + "(";
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (i) s += ", ";
    s += parameters[i] ? parameters[i]->FullName() : "?";
  }
  return s + ")";
}

std::vector<rt::Type*> Mutable(const std::vector<const rt::Type*>& types) {
  std::vector<rt::Type*> out;
  out.reserve(types.size());
  for (const rt::Type* t : types) out.push_back(const_cast<rt::Type*>(t));
  return out;
}

// Whether a native parameter takes an argument of the type a call site names. The call site names
// a by-ref parameter over an interpreted type by the type itself.
bool ParameterFits(const rt::ParameterInfo& parameter, const rt::Type* wanted) {
  const rt::Type* type = parameter.type.Get();
  if (type == wanted) return true;
  return parameter.by_ref && wanted == ScriptObject::PlatformType() && type->IsByRef() &&
         type->ElementType() == wanted;
}

// An interpreted object handed to native code as `type`: an adapter when the interface is served,
// else its native base instance; as it is when its type does not stand for `type`. With neither,
// native code could only be given none, which it would take for no object at all.
rt::Ref<rt::Object> CrossBind(IScriptEnvironment* environment, rt::Ref<rt::Object> object,
                              const rt::Type* type) {
  auto* script = ExactCast<ScriptObject>(object.get());
  if (!script || type == ScriptObject::PlatformType() || type == rt::Core().Object) return object;
  if (!script->Type()->ImplementsPlatformType(type)) return object;
  // An object of a class derived from a native class stays itself, so that what native code
  // keeps and hands back is the whole object; the binding layer reaches its native part.
  const rt::Type* native_base = script->Type()->NativeBaseType();
  if (native_base && type->IsAssignableFrom(native_base)) return object;
  rt::Ref<rt::Object> adapter =
      CreateCrossBindAdapter(environment, rt::Ref<ScriptObject>(script), type);
  if (adapter) return adapter;
  if (!script->NativeBase()) {
    rt::Throw(rt::ExceptionKind::kNotSupported, "Native code cannot call the interpreted " +
                                                    script->Type()->FullName() + " as " +
                                                    type->FullName() + ".");
  }
  return script->NativeBase();
}

// A slot made into the boxed argument native code receives for a parameter of `type`.
rt::Ref<rt::Object> NativeArgument(IScriptEnvironment* environment, const ScriptSlot& slot,
                                   const rt::Type* type) {
  if (slot.IsCell()) return BoxCellAs(slot.Cell(), type);
  rt::Object* o = slot.Object();
  if (!o) return nullptr;
  if (auto* wrapper = dynamic_cast<IScriptType*>(o)) {
    // A type token reaches native code as the type it stands for; a module enum's as the type
    // of its boxes, whose members Enum's methods know.
    ScriptTypeWrapper* interpreted = wrapper->AsInterpreted();
    const rt::Type* type = interpreted ? interpreted->BoxType() : wrapper->PlatformType();
    return rt::Ref<rt::Object>(const_cast<rt::Type*>(type));
  }
  if (type && type->IsEnum() && !o->GetType()->IsEnum()) {
    ScriptValue cell;
    if (CellFromBoxed(o, &cell)) return BoxCellAs(cell, type);
  }
  // A structure passed by value is the callee's own copy, which a native collection may keep; one
  // passed as an object or an interface is a box, whose identity stays.
  if (type && (type->IsValueType() || type == ScriptObject::PlatformType())) {
    ScriptSlot value = slot;
    CopyIfValueType(value);
    return CrossBind(environment, value.Ref(), type);
  }
  return CrossBind(environment, slot.Ref(), type);
}

// The boxed arguments of one native call: up to eight held inline, of which only as many are
// made and dropped as the call has.
class NativeArguments {
 public:
  explicit NativeArguments(size_t count) : count_(count) {
    if (count > kInline) {
      heap_.resize(count);
    } else {
      for (size_t i = 0; i < count; ++i) new (&inline_[i]) rt::Ref<rt::Object>();
    }
  }
  ~NativeArguments() {
    if (count_ > kInline) return;
    for (size_t i = 0; i < count_; ++i) inline_[i].~Ref();
  }
  NativeArguments(const NativeArguments&) = delete;
  NativeArguments& operator=(const NativeArguments&) = delete;

  std::span<rt::Ref<rt::Object>> Span() {
    if (count_ > kInline) return heap_;
    return std::span<rt::Ref<rt::Object>>(inline_, count_);
  }

 private:
  static constexpr size_t kInline = 8;
  size_t count_;
  union {
    rt::Ref<rt::Object> inline_[kInline];
  };
  std::vector<rt::Ref<rt::Object>> heap_;
};

}  // namespace

rt::Ref<rt::Object> NativeTarget(const ScriptSlot& target) {
  if (target.IsCell()) return BoxCell(target.Cell());
  rt::Object* o = target.Object();
  if (auto* address = ExactCast<ScriptAddress>(o)) return NativeTarget(address->Read());
  if (auto* script = ExactCast<ScriptObject>(o)) return script->NativeBase();
  return target.Ref();
}

// ----- NativeTypeWrapper

NativeTypeWrapper::NativeTypeWrapper(IScriptEnvironment* environment, rt::Type* type,
                                     std::vector<IScriptType*> generic_arguments)
    : environment_(environment),
      type_(type),
      generic_arguments_(std::move(generic_arguments)),
      reflection_name_(type->AssemblyQualifiedName()) {}

std::string NativeTypeWrapper::Name() const { return type_->Name(); }
std::string NativeTypeWrapper::FullName() const { return type_->FullName(); }

NativeMethodWrapper* NativeTypeWrapper::WrapperOf(rt::MethodInfo* method) {
  auto it = methods_.find(method);
  if (it != methods_.end()) return it->second.get();
  auto wrapper = rt::MakeRef<NativeMethodWrapper>(this, method);
  NativeMethodWrapper* raw = wrapper.get();
  methods_.emplace(method, std::move(wrapper));
  return raw;
}

NativeFieldWrapper* NativeTypeWrapper::WrapperOf(rt::FieldInfo* field) {
  auto it = fields_.find(field);
  if (it != fields_.end()) return it->second.get();
  auto wrapper = rt::MakeRef<NativeFieldWrapper>(this, field);
  NativeFieldWrapper* raw = wrapper.get();
  fields_.emplace(field, std::move(wrapper));
  return raw;
}

IScriptMethod* NativeTypeWrapper::GetMethod(std::string_view name,
                                            const ScriptTypeList* parameters) {
  if (!parameters) ThrowNullReference("No parameter list for a native method lookup.");
  std::vector<rt::Type*> types = Mutable(parameters->ToPlatformTypes());
  rt::MethodInfo* found =
      name == ".ctor" ? type_->GetConstructor(types) : type_->GetMethod(name, types);
  if (!found) {
    // A by-ref parameter over an interpreted structure is named by the structure itself.
    for (rt::MethodInfo* m : name == ".ctor" ? type_->GetConstructors() : type_->GetMethods(name)) {
      if (m->Parameters().size() != types.size()) continue;
      bool fits = true;
      for (size_t i = 0; i < types.size() && fits; ++i) {
        fits = ParameterFits(m->Parameters()[i], types[i]);
      }
      if (fits) {
        found = m;
        break;
      }
    }
  }
  if (!found)
    ThrowMissingMethod("Method not found: " +
                       Signature(type_, name, parameters->ToPlatformTypes()));
  return WrapperOf(found);
}

std::vector<IScriptMethod*> NativeTypeWrapper::GetMethods(std::string_view name) {
  std::vector<IScriptMethod*> out;
  for (rt::MethodInfo* m : name == ".ctor" ? type_->GetConstructors() : type_->GetMethods(name)) {
    out.push_back(WrapperOf(m));
  }
  return out;
}

std::vector<IScriptMethod*> NativeTypeWrapper::GetAllMethods() {
  std::vector<IScriptMethod*> out;
  for (rt::MethodInfo* m : type_->GetMethods()) out.push_back(WrapperOf(m));
  return out;
}

rt::Ref<rt::Object> NativeTypeWrapper::NewInstance() { return type_->CreateInstance(); }

IScriptMethod* NativeTypeWrapper::GetGenericMethod(std::string_view name,
                                                   const ScriptTypeList& generic_arguments,
                                                   const ScriptTypeList& parameters) {
  std::vector<rt::Type*> arguments = Mutable(generic_arguments.ToPlatformTypes());
  const std::vector<const rt::Type*>& wanted = parameters.ToPlatformTypes();
  // A bound definition's parameters exist only once its type arguments are known, so each
  // definition of the arity is instantiated and its parameters compared.
  for (rt::MethodInfo* m : type_->GetMethods(name)) {
    if (!m->IsGenericMethodDefinition() || m->GenericArity() != arguments.size()) continue;
    rt::MethodInfo* instance = m->MakeGenericMethod(arguments);
    if (!instance || instance->Parameters().size() != wanted.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < wanted.size() && fits; ++i) {
      fits = ParameterFits(instance->Parameters()[i], wanted[i]);
    }
    if (fits) return WrapperOf(instance);
  }
  ThrowMissingMethod("Generic method not found: " + Signature(type_, name, wanted));
}

IScriptField* NativeTypeWrapper::GetField(std::string_view name) {
  rt::FieldInfo* field = type_->GetField(name);
  if (!field)
    ThrowNullReference("Field not found: " + type_->FullName() + "::" + std::string(name));
  return WrapperOf(field);
}

bool NativeTypeWrapper::IsInstance(const rt::Object* object) {
  if (!object) return false;
  // A boxed nullable value is a box of its value: the type test is the argument's.
  if (rt::IsNullableType(type_) && generic_arguments_.size() == 1 && generic_arguments_[0]) {
    return generic_arguments_[0]->IsInstance(object);
  }
  if (auto* script = ExactCast<ScriptObject>(object)) {
    return type_ == rt::Core().Object || type_ == ScriptObject::PlatformType() ||
           script->Type()->ImplementsPlatformType(type_);
  }
  return type_->IsInstanceOfType(object);
}

IScriptType* NativeTypeWrapper::GetNestedType(IScriptEnvironment*, std::string_view) {
  ThrowNotImplemented("Nested native types are found by name with '+'.");
}

std::vector<std::string> NativeTypeWrapper::FieldNames() {
  std::vector<std::string> names;
  for (rt::FieldInfo* f : type_->GetFields()) names.push_back(f->Name());
  return names;
}

bool NativeTypeWrapper::IsEnum() const { return type_->IsEnum(); }
bool NativeTypeWrapper::IsValueType() const { return type_->IsValueType(); }

rt::Ref<rt::Delegate> NativeTypeWrapper::CreateDelegate(rt::Type* delegate_type,
                                                        rt::Ref<rt::Object> target,
                                                        IScriptMethod* method) {
  auto* native = dynamic_cast<NativeMethodWrapper*>(method);
  if (!native || native->IsConstructor()) ThrowNullReference("Not a native method.");
  if (native->IsStatic()) target = nullptr;
  return rt::CreateDelegate(delegate_type, std::move(target), native->Method());
}

// ----- NativeMethodWrapper

NativeMethodWrapper::NativeMethodWrapper(NativeTypeWrapper* declaring_type, rt::MethodInfo* method)
    : declaring_(declaring_type), method_(method) {
  if (!method) ThrowMissingMethod("The member does not exist.");
  is_static_ = method->IsStatic();
  is_constructor_ = method->IsConstructor();
  rt::Type* type = declaring_type->Type();
  is_delegate_constructor_ = method->IsConstructor() && type->IsDelegate();
  ResolveSignature();
}

void NativeMethodWrapper::ResolveSignature() {
  IScriptEnvironment* env = declaring_->Environment();
  if (!method_->IsConstructor()) {
    rt::Type* r = method_->ReturnType();
    if (r && r != rt::Core().Void) {
      result_type_ = r;
      return_type_ = env->GetType(r);
    }
  }
  for (const rt::ParameterInfo& p : method_->Parameters()) {
    rt::Type* t = p.type.Get();
    rt::Type* element = p.by_ref && t->IsByRef() ? t->ElementType() : t;
    parameter_types_.push_back(element);
    by_ref_.push_back(p.by_ref);
    any_by_ref_ = any_by_ref_ || p.by_ref;
    parameters_.Add(env->GetType(t));
  }
}

const std::string& NativeMethodWrapper::Name() const { return method_->Name(); }

ScriptSlot NativeMethodWrapper::Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                                       std::span<ScriptSlot> arguments, bool) {
  return InvokeNative(context, instance, arguments);
}

ScriptSlot NativeMethodWrapper::InvokeNative(ScriptThreadContext*, const ScriptSlot& instance,
                                             std::span<ScriptSlot> arguments) {
  if (is_delegate_constructor_) return ConstructDelegate(arguments);
  IScriptEnvironment* env = declaring_->Environment();
  if (arguments.size() != parameter_types_.size()) {
    rt::Throw(rt::ExceptionKind::kArgument, "Parameter count mismatch.");
  }
  NativeArguments boxed(arguments.size());
  std::span<rt::Ref<rt::Object>> args = boxed.Span();
  bool any_address = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const ScriptSlot& a = arguments[i];
    if (any_by_ref_ && by_ref_[i]) {
      auto* address = ExactCast<ScriptAddress>(a.Object());
      if (address) {
        any_address = true;
        args[i] = NativeArgument(env, address->Read(), parameter_types_[i]);
        continue;
      }
    }
    args[i] = NativeArgument(env, a, parameter_types_[i]);
  }
  rt::Ref<rt::Object> target;
  if (!is_static_ && !is_constructor_) {
    target = NativeTarget(instance);
    if (!instance.IsCell()) {
      if (auto* script = ExactCast<ScriptObject>(instance.Object())) {
        target = CrossBind(env, rt::Ref<rt::Object>(script), declaring_->Type());
      }
    }
    if (!target) ThrowNullReference();
  }
  rt::Ref<rt::Object> result;
  try {
    result = method_->Invoke(target, args);
  } catch (const std::bad_alloc&) {
    // Memory the native side could not get (a collection growing, text being built) is the
    // module's fault to handle, not the end of the process.
    rt::Throw(rt::ExceptionKind::kOutOfMemory);
  }
  if (any_address) {
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (!by_ref_[i]) continue;
      if (auto* address = ExactCast<ScriptAddress>(arguments[i].Object())) {
        ScriptSlot value = ObjectToSlot(args[i], parameter_types_[i]);
        if (value.IsNull() && parameter_types_[i] == ScriptObject::PlatformType()) {
          // Native code gives none for a default interpreted structure: the location gets a
          // zeroed one of the structure it holds.
          ScriptSlot held = address->Read();
          auto* structure = held.IsCell() ? nullptr : ExactCast<ScriptObject>(held.Object());
          if (structure && structure->Type()->IsValueType())
            value = InitialValue(structure->Type());
        } else {
          // The location's own copy: the collection keeps the structure it holds.
          CopyIfValueType(value);
        }
        address->Write(value);
      }
    }
  }
  if (is_constructor_) return ScriptSlot(std::move(result));
  if (!result_type_) return ScriptSlot();
  return ObjectToSlot(std::move(result), result_type_);
}

ScriptSlot NativeMethodWrapper::InvokeLogged(ScriptThreadContext* context,
                                             const ScriptSlot& instance,
                                             std::span<ScriptSlot> arguments, bool is_virtual) {
  try {
    return Invoke(context, instance, arguments, is_virtual);
  } catch (...) {
    if (!context) context = ScriptThreadContext::Current();
    if (!context) ThrowInvalidOperation("No interpreter context on this thread.");
    declaring_->Environment()->Logger()->Error("Fault in native method " + declaring_->FullName() +
                                               "::" + Name());
    throw;
  }
}

ScriptSlot NativeMethodWrapper::ConstructDelegate(std::span<ScriptSlot> arguments) {
  if (arguments.size() < 2) ThrowIndexOutOfRange();
  auto* pointer = ExactCast<ScriptMethodPointer>(arguments[1].Object());
  if (!pointer || !pointer->Method()) ThrowNullReference("The delegate has no method.");
  return ScriptSlot(ScriptDelegateFactories::Construct(declaring_->Type(), arguments[0].Ref(),
                                                       pointer->Method()));
}

// ----- NativeFieldWrapper

NativeFieldWrapper::NativeFieldWrapper(NativeTypeWrapper* declaring_type, rt::FieldInfo* field)
    : declaring_(declaring_type), field_(field) {
  if (!field) ThrowNullReference("The field does not exist.");
}

void NativeFieldWrapper::SetValue(const ScriptSlot& target, const ScriptSlot& value) {
  rt::Type* type = field_->FieldType();
  rt::Ref<rt::Object> v = NativeArgument(declaring_->Environment(), value, type);
  field_->SetValue(field_->IsStatic() ? nullptr : NativeTarget(target), v);
}

ScriptSlot NativeFieldWrapper::GetValue(const ScriptSlot& target) {
  return ObjectToSlot(field_->GetValue(field_->IsStatic() ? nullptr : NativeTarget(target)),
                      field_->FieldType());
}

bool NativeFieldWrapper::IsStatic() const { return field_->IsStatic(); }
IScriptType* NativeFieldWrapper::FieldType() const {
  return declaring_->Environment()->GetType(field_->FieldType());
}
const std::string& NativeFieldWrapper::Name() const { return field_->Name(); }

}  // namespace interp
