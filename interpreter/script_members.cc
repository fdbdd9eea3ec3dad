// Interpreted method and field wrappers.
#include "interpreter/script_members.h"

#include "interpreter/boxing.h"
#include "interpreter/conversions.h"
#include "interpreter/cross_binding.h"
#include "interpreter/exact_class.h"
#include "interpreter/faults.h"
#include "interpreter/script_frame_ops.h"
#include "interpreter/script_method_body.h"
#include "interpreter/script_object.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/type.h"

namespace interp {

namespace {

// Runs interpreted methods and reads or writes interpreted fields for callers that hold the
// general member interfaces. A method wrapper copies simple facts from its definition when built,
// while ResolveSignature and PrepareBody do the costlier lookups on first demand and keep the
// results. Invoke settles on an override, then runs the method through the context's ExecuteFunc,
// using the thread's current context when the caller passes none. Field reads and writes both find
// their storage through SlotIn, and a write passes through Coerce first. Wrappers keep plain
// pointers to their type and definition, so both must outlive them.
ScriptThreadContext* ContextOrCurrent(ScriptThreadContext* context) {
  if (!context) context = ScriptThreadContext::Current();
  if (!context) ThrowInvalidOperation("No interpreter context on this thread.");
  return context;
}

}  // namespace

// ----- ScriptMethodWrapper

ScriptMethodWrapper::ScriptMethodWrapper(ScriptTypeWrapper* declaring_type,
                                         const cil::MethodDefinition* definition,
                                         std::vector<std::string> method_arguments)
    : declaring_(declaring_type),
      definition_(definition),
      method_arguments_(std::move(method_arguments)) {
  // The initialisers only store the pointer, so this test comes before its first use.
  if (!definition) ThrowMissingMethod("The member does not exist.");
  name_ = std::string(definition->Name());
  is_static_ = definition->IsStatic();
  is_constructor_ = name_ == ".ctor";
  is_virtual_ = definition->IsVirtual();
  is_new_slot_ = (definition->Attributes() & 0x0100) != 0;
  is_abstract_ = definition->IsAbstract();
  has_body_ = definition->HasBody();
  const cil::Type* r = definition->ReturnType();
  returns_value_ = r && r->FullName() != "System.Void";
  // An instance method with two parameters takes 3 slots, a static one 2.
  argument_slots_ = static_cast<int32_t>(definition->Parameters().size()) + (is_static_ ? 0 : 1);
}

// Defined here because the header only forward-declares ScriptMethodBody, and destroying the
// unique_ptr needs the complete type.
ScriptMethodWrapper::~ScriptMethodWrapper() = default;

IScriptType* ScriptMethodWrapper::DeclaringType() const { return declaring_; }

void ScriptMethodWrapper::ResolveSignature() const {
  if (signature_resolved_) return;
  IScriptEnvironment* env = declaring_->Environment();
  // Names in the signature can refer to generic arguments, so the scope must be open before the
  // lookups below.
  TypeArgumentScope scope(env, declaring_->TypeArguments(), method_arguments_);
  const cil::Type* r = definition_->ReturnType();
  if (r && r->FullName() != "System.Void") return_type_ = env->GetType(r->FullName());
  // In a generic definition, parameters naming the method's own generic parameters stay none; the
  // definition is then found by none of its lookups that name the parameter.
  parameters_ = ScriptTypeList::FromMethodDefinition(env, *definition_, IsInstantiation());
  for (size_t i = 0; i < parameters_.Count(); ++i) {
    IScriptType* t = parameters_[i];
    // Numeric cells need no copy, and a by-reference parameter must keep pointing at the caller's
    // storage, so neither is listed.
    if (t && t->IsValueType() && CellCodeOf(t->PlatformType()) == kNotNumeric &&
        !definition_->Parameters()[i].type->As<cil::ByReferenceType>()) {
      // In an instance method the parameter at i = 1 is listed as slot 2, because `this` takes
      // slot 0.
      value_type_arguments_.push_back(static_cast<int32_t>(i) + (is_static_ ? 0 : 1));
    }
  }
  // Set last, so a lookup that throws leaves the signature unresolved and the next call tries
  // again.
  signature_resolved_ = true;
}

IScriptType* ScriptMethodWrapper::ReturnType() const {
  ResolveSignature();
  return return_type_;
}

const ScriptTypeList& ScriptMethodWrapper::ParameterTypes() const {
  ResolveSignature();
  return parameters_;
}

// Body() comes here while body_ is empty. If preparation throws, body_ stays empty and the next
// request prepares again.
ScriptMethodBody* ScriptMethodWrapper::PrepareBody() {
  if (!has_body_) return nullptr;
  ScriptThreadContext* context = ScriptThreadContext::Current();
  if (!context) ThrowNullReference("No interpreter context on this thread.");
  // Must stay open through the construction below, which resolves the types and members the body
  // names.
  TypeArgumentScope scope(declaring_->Environment(), declaring_->TypeArguments(),
                          method_arguments_);
  body_ = std::make_unique<ScriptMethodBody>(context, this);
  return body_.get();
}

ScriptSlot ScriptMethodWrapper::Invoke(ScriptThreadContext* context, const ScriptSlot& instance,
                                       std::span<ScriptSlot> arguments, bool is_virtual) {
  context = ContextOrCurrent(context);
  auto* self = ExactCast<ScriptObject>(instance.Object());
  if (is_virtual && is_virtual_) {
    if (!self) ThrowNullReference();
    IScriptMethod* target = self->Type()->FindOverride(this);
    // Passes false because the override is already chosen; the target then runs itself without a
    // second lookup.
    if (target != this) return target->Invoke(context, instance, arguments, false);
  }
  if (is_constructor_) {
    // With an existing object the constructor runs on it and hands the same instance back, without
    // allocating.
    if (self) {
      context->ExecuteFunc(this, instance, arguments);
      return instance;
    }
    // The type is initialised before the instance is made and before the constructor body can use
    // its statics.
    declaring_->EnsureInitialized(context);
    ScriptSlot made(declaring_->NewInstance());
    context->ExecuteFunc(this, made, arguments);
    return made;
  }
  if (!is_static_ && instance.IsNull()) ThrowNullReference();
  ScriptSlot result = context->ExecuteFunc(this, instance, arguments);
  IScriptType* r = ReturnType();
  // A caller expecting a native type cannot use an interpreted object directly, so it gets an
  // adapter. When none is made, the object itself is returned.
  if (r && r->AsNative()) {
    if (auto* object = ExactCast<ScriptObject>(result.Object())) {
      if (rt::Ref<rt::Object> adapter = CreateCrossBindAdapter(
              declaring_->Environment(), rt::Ref<ScriptObject>(object), r->PlatformType())) {
        return ScriptSlot(std::move(adapter));
      }
    }
  }
  return result;
}

ScriptSlot ScriptMethodWrapper::InvokeLogged(ScriptThreadContext* context,
                                             const ScriptSlot& instance,
                                             std::span<ScriptSlot> arguments, bool is_virtual) {
  // Resolved outside the try, since the handler needs a context for the stack text; a missing
  // context therefore throws without being logged.
  context = ContextOrCurrent(context);
  try {
    return Invoke(context, instance, arguments, is_virtual);
  } catch (...) {
    declaring_->Environment()->Logger()->Error(context->StackTraceText());
    throw;
  }
}

// ----- ScriptFieldWrapper

ScriptFieldWrapper::ScriptFieldWrapper(ScriptTypeWrapper* declaring_type,
                                       const cil::FieldDefinition* definition, int32_t slot)
    : declaring_(declaring_type), definition_(definition), slot_(slot) {
  name_ = std::string(definition->Name());
  is_static_ = definition->IsStatic();
  field_type_ = declaring_type->Environment()->GetType(definition->FieldType()->FullName());
  // A type that is not found leaves the defaults: cell code 0 and no value type.
  if (field_type_) {
    cell_code_ = CellCodeOf(field_type_->PlatformType());
    holds_value_type_ = field_type_->IsValueType() && cell_code_ == kNotNumeric;
  }
}

IScriptType* ScriptFieldWrapper::DeclaringType() const { return declaring_; }

// Numeric fields take a converted cell; other fields keep the value, copied first when the field
// holds a value type.
ScriptSlot ScriptFieldWrapper::Coerce(const ScriptSlot& value) const {
  if (cell_code_ != kNotNumeric) {
    ScriptValue v = ScriptFrameOps::ToCell(value.IsNull() ? ScriptSlot(ScriptValue()) : value);
    switch (cell_code_) {
      case kSingleCode:
        return ConvertToSingle(v);
      case kDoubleCode:
        return ConvertToDouble(v);
      case kBooleanCode:
        // Any non-zero number becomes true, so 5 is stored as true.
        return ScriptValue::Boolean(v.AsInt64() != 0);
      case kEnumCode:
        return ScriptValue::Int32(v.AsInt32(), kEnumCode);
      default:
        return ConvertToInteger(v, cell_code_, ConvMode::kPlain);
    }
  }
  ScriptSlot stored = value;
  // Without the copy, the field and the source would share one object and a change to either would
  // show in both.
  if (holds_value_type_) CopyIfValueType(stored);
  return stored;
}

// Static fields ignore the target. For instance fields a null target throws, while a target that
// is no interpreted object gives null, which SetValue and GetValue turn into an invalid cast.
ScriptSlot* ScriptFieldWrapper::SlotIn(const ScriptSlot& target) {
  ScriptObject* holder = nullptr;
  if (is_static_) {
    holder = declaring_->StaticInstance();
  } else {
    holder = ExactCast<ScriptObject>(target.Object());
    if (!holder) {
      if (target.IsNull()) ThrowNullReference();
      return nullptr;
    }
  }
  // The cast turns a negative slot into a huge number, so this one test covers both ends of the
  // range.
  if (static_cast<size_t>(slot_) >= holder->FieldCount()) {
    ThrowInvalidCast("The object has no field " + name_ + ".");
  }
  return &holder->Fields()[slot_];
}

void ScriptFieldWrapper::SetValue(const ScriptSlot& target, const ScriptSlot& value) {
  // Found before the value is converted, so a bad target throws with nothing stored.
  ScriptSlot* slot = SlotIn(target);
  if (!slot) ThrowInvalidCast("The object has no field " + name_ + ".");
  *slot = Coerce(value);
}

ScriptSlot ScriptFieldWrapper::GetValue(const ScriptSlot& target) {
  ScriptSlot* slot = SlotIn(target);
  if (!slot) ThrowInvalidCast("The object has no field " + name_ + ".");
  return *slot;
}

}  // namespace interp
