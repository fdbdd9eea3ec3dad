// Module-declared delegate types as native delegate types.
#include "interpreter/module_delegates.h"

#include <string>
#include <vector>

#include "interpreter/faults.h"
#include "interpreter/generic_names.h"
#include "interpreter/native_type_wrapper.h"
#include "modulereader/module.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace interp {

namespace {

// A parameter or result type as the native signature holds it. Another delegate type of the
// module is named rather than resolved: it may be registered after this one, or be this one.
rt::TypeRef SignatureType(IScriptEnvironment* environment, const cil::Type* type,
                          std::string& name) {
  const cil::TypeDefinition* definition = type->As<cil::TypeDefinition>();
  if (definition && IsDelegateDefinition(definition)) {
    name = PlatformTypeName(definition->FullName());
    return rt::TypeRef(name);
  }
  IScriptType* resolved = environment->GetType(type->FullName());
  if (!resolved)
    ThrowInvalidOperation("The delegate signature names the unknown type " + type->FullName() +
                          ".");
  auto* platform = const_cast<rt::Type*>(resolved->PlatformType());
  name = platform->FullName();
  return rt::TypeRef(platform);
}

const cil::MethodDefinition* InvokeOf(const cil::TypeDefinition* definition) {
  for (const cil::MethodDefinition* m : definition->Methods()) {
    if (m->Name() == "Invoke" && m->HasThis()) return m;
  }
  ThrowInvalidOperation("The delegate type " + definition->FullName() + " has no Invoke method.");
}

}  // namespace

bool IsDelegateDefinition(const cil::TypeDefinition* definition) {
  const cil::Type* base = definition->BaseType();
  return base != nullptr && base->FullName() == "System.MulticastDelegate";
}

rt::Ref<IScriptType> WrapModuleDelegate(IScriptEnvironment* environment,
                                        const cil::TypeDefinition* definition) {
  const std::string name = PlatformTypeName(definition->FullName());
  if (!definition->GenericParameters().empty()) {
    ThrowInvalidOperation("The generic delegate type " + name + " is not supported.");
  }
  const cil::MethodDefinition* invoke = InvokeOf(definition);
  std::vector<std::string> names;
  std::vector<rt::TypeRef> parameters;
  for (const cil::Parameter& p : invoke->Parameters()) {
    names.emplace_back();
    parameters.push_back(SignatureType(environment, p.type, names.back()));
  }
  std::string result_name;
  rt::TypeRef result = SignatureType(environment, invoke->ReturnType(), result_name);
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Type* type = registry.Find(name);
  if (!type) {
    rt::Type::Decl decl{.full_name = name, .kind = rt::TypeKind::kDelegate};
    if (const cil::AssemblyName* assembly = definition->OwnerModule().Assembly()) {
      decl.assembly = std::string(assembly->Name());
    }
    type = registry.DefineDelegate(std::move(decl), std::move(result), std::move(parameters));
  } else {
    // A later load of the module (or another module) declaring the same type.
    rt::MethodInfo* known = type->IsDelegate() ? type->DelegateInvokeMethod() : nullptr;
    bool same = known && known->ReturnType()->FullName() == result_name &&
                known->Parameters().size() == names.size();
    for (size_t i = 0; same && i < names.size(); ++i) {
      same = known->Parameters()[i].type.Get()->FullName() == names[i];
    }
    if (!same) {
      ThrowInvalidOperation("The type " + name + " is registered already with another signature.");
    }
  }
  return rt::MakeRef<NativeTypeWrapper>(environment, type, std::vector<IScriptType*>());
}

}  // namespace interp
