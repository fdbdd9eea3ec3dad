// Resolution of the module reader's member references into interpreter types, methods and
// fields, with the context's caches.
#include <cstring>

#include "interpreter/faults.h"
#include "interpreter/intrinsics.h"
#include "interpreter/script_members.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/array.h"
#include "runtime/exception.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// The type arguments of a generic method instance in the module reader's form, with the
// placeholders of the caller's own construction and instantiation bound.
std::vector<std::string> InstantiationArguments(ScriptRuntime* runtime,
                                                const cil::MethodReference& reference) {
  std::vector<std::string> names;
  for (const cil::Type* argument : reference.GenericArguments()) {
    // Binding turns a placeholder into the type it stands for at this moment, so the resulting
    // names hold for the current construction only.
    std::string name = runtime->BindPlaceholders(argument->FullName());
    // Failing here names the argument that doesn't resolve; GetMethod catches the fault, logs it
    // and returns null.
    if (!runtime->GetType(name)) ThrowNullReference("The type " + name + " does not resolve.");
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

IScriptType* ScriptThreadContext::ResolveTypeName(const std::string& full_name) {
  return runtime_->GetType(full_name);
}

IScriptType* ScriptThreadContext::GetType(const cil::Type* reference) {
  if (!reference) ThrowNullReference();
  return ResolveTypeName(reference->FullName());
}

// A module definition goes to its wrapper, and anything else is tried as an intrinsic, then as a
// member of its declaring type. A null result means unresolved, so callers must test for it.
IScriptMethod* ScriptThreadContext::GetMethod(const cil::MethodReference* reference) {
  if (!reference) ThrowNullReference();
  // Within a construction or an instantiation the reference stands for its member: not cached.
  const bool cache = !runtime_->HasGenericArguments();
  auto cached = cache ? method_cache_.find(reference) : method_cache_.end();
  // The stored pointer may be null: a reference that failed once is answered from the cache,
  // without another attempt or a second warning.
  if (cached != method_cache_.end()) return cached->second;
  IScriptMethod* found = nullptr;
  try {
    // The module's own delegate types are native: their members resolve by name and signature.
    ScriptTypeWrapper* interpreted = nullptr;
    // ElementMethod strips the type arguments from a generic instance, so the definition is found
    // for plain and instantiated references alike.
    auto* definition = reference->ElementMethod().As<cil::MethodDefinition>();
    if (definition) {
      IScriptType* owner = ResolveTypeName(definition->DeclaringType()->FullName());
      // Stays null when the owner isn't interpreted, which sends the reference to the lookup by
      // name below.
      interpreted = owner ? owner->AsInterpreted() : nullptr;
    }
    const bool generic_instance = !reference->GenericArguments().empty();
    if (interpreted && generic_instance) {
      found = interpreted->Instantiation(interpreted->WrapperOf(definition),
                                         InstantiationArguments(runtime_, *reference));
    } else if (interpreted) {
      found = interpreted->WrapperOf(definition);
    } else if (const cil::Type* declaring = reference->DeclaringType()) {
      const std::string& type_name = declaring->FullName();
      size_t parameter_count = reference->Parameters().size();
      std::vector<std::string> arguments;
      if (generic_instance) arguments = InstantiationArguments(runtime_, *reference);
      // Intrinsics come before the type lookup, so one matching the type name, method name and
      // parameter count takes precedence over the type's own method.
      if (rt::Ref<IntrinsicMethod> intrinsic = IntrinsicMethod::Find(
              runtime_, type_name, reference->Name(), parameter_count, arguments)) {
        found = intrinsic.get();
        // `found` is a bare pointer, and so is the cache entry. This list keeps the reference that
        // holds the intrinsic alive after the local one goes out of scope.
        intrinsics_.push_back(std::move(intrinsic));
      } else if (IScriptType* type = ResolveTypeName(type_name)) {
        // The parameter types pick the overload, where the intrinsic lookup used just their count.
        ScriptTypeList parameters = ScriptTypeList::FromMethodReference(runtime_, *reference);
        if (generic_instance && type->AsInterpreted()) {
          // Interpreted types take the arguments as names, while the branch below passes them to
          // other types as a resolved type list.
          found = type->AsInterpreted()->GetGenericMethod(reference->Name(), std::move(arguments),
                                                          parameters);
        } else if (generic_instance) {
          ScriptTypeList arguments =
              ScriptTypeList::FromGenericInstanceMethod(runtime_, *reference);
          found = type->GetGenericMethod(reference->Name(), arguments, parameters);
        } else {
          found = type->GetMethod(reference->Name(), &parameters);
        }
      }
    }
  } catch (const rt::ManagedException& fault) {
    // Managed faults end here as a warning and a null result; any other C++ exception passes
    // through to the caller.
    runtime_->Logger()->Warning("Unresolved method " + reference->FullName() + ": " +
                                fault.Object()->MessageUtf8());
    found = nullptr;
  }
  // Stored on success and on failure, but not while generic arguments are bound, when the same
  // reference can mean another method next time.
  if (cache) method_cache_.emplace(reference, found);
  return found;
}

// Follows the caching and fault rules of GetMethod: a null result is cached too, and nothing is
// cached while generic arguments are bound.
IScriptField* ScriptThreadContext::GetField(const cil::FieldReference* reference) {
  if (!reference) ThrowNullReference();
  const bool cache = !runtime_->HasGenericArguments();
  auto cached = cache ? field_cache_.find(reference) : field_cache_.end();
  if (cached != field_cache_.end()) return cached->second;
  IScriptField* found = nullptr;
  try {
    if (auto* definition = reference->As<cil::FieldDefinition>()) {
      IScriptType* owner = ResolveTypeName(definition->DeclaringType()->FullName());
      // Unlike GetMethod, a definition whose owner isn't interpreted isn't looked up by name; the
      // result stays null.
      if (ScriptTypeWrapper* t = owner ? owner->AsInterpreted() : nullptr) {
        found = t->FieldOf(definition);
      }
    } else if (IScriptType* type = ResolveTypeName(reference->DeclaringType()->FullName())) {
      found = type->GetField(reference->Name());
    }
  } catch (const rt::ManagedException& fault) {
    runtime_->Logger()->Warning("Unresolved field " + reference->FullName() + ": " +
                                fault.Object()->MessageUtf8());
    found = nullptr;
  }
  if (cache) field_cache_.emplace(reference, found);
  return found;
}

// Returns a borrowed pointer. For a field's initial data the array belongs to `held`, so the
// caller must keep `held` while it uses the result; the other paths leave `held` untouched.
rt::Object* ScriptThreadContext::GetToken(const cil::Operand& operand, rt::Ref<rt::Object>& held) {
  if (auto* type = std::get_if<const cil::Type*>(&operand)) {
    IScriptType* t = GetType(*type);
    if (!t) return nullptr;
    // An interpreted type is its own token, since its platform type wouldn't tell it from other
    // interpreted types.
    if (t->AsInterpreted()) return t;
    return const_cast<rt::Type*>(t->PlatformType());
  }
  if (auto* field = std::get_if<const cil::FieldReference*>(&operand)) {
    if (auto* definition = (*field)->As<cil::FieldDefinition>()) {
      // A field with stored data yields a fresh byte array of that data instead of the field
      // itself; other fields go on to GetField.
      if (definition->HasRva()) {
        std::span<const uint8_t> data = definition->InitialValue();
        rt::Ref<rt::Array> bytes =
            rt::Array::New(rt::Core().Byte, static_cast<int64_t>(data.size()));
        // The test avoids a memcpy with a possibly null source when the data is empty.
        if (!data.empty()) std::memcpy(bytes->Data<uint8_t>(), data.data(), data.size());
        held = bytes;
        return held.get();
      }
    }
    return GetField(*field);
  }
  // Reached for operands that are neither a type nor a field, such as a method.
  ThrowNotImplemented("ldtoken of this kind of member is not supported.");
}

}  // namespace interp
