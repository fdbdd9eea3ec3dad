// Module-declared delegate types as native delegate types.
#include "interpreter/module_delegates.h"

#include <functional>
#include <span>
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

// A type of a generic delegate's signature, made for each construction from its arguments.
using SignatureTerm = std::function<rt::Type*(std::span<rt::Type* const> arguments)>;

SignatureTerm TermOf(IScriptEnvironment* environment, const cil::Type* type, size_t arity) {
  const std::string& full_name = type->FullName();
  if (full_name.find('!') == std::string::npos) {
    std::string name;
    rt::TypeRef fixed = SignatureType(environment, type, name);
    return [fixed](std::span<rt::Type* const>) { return fixed.Get(); };
  }
  if (auto* parameter = type->As<cil::GenericParameterType>()) {
    const size_t index = parameter->Index();
    if (!parameter->IsMethodParameter() && index < arity) {
      return [index](std::span<rt::Type* const> arguments) { return arguments[index]; };
    }
  } else if (auto* array = type->As<cil::ArrayType>(); array && array->IsVector()) {
    SignatureTerm element = TermOf(environment, array->Element(), arity);
    return [element](std::span<rt::Type* const> arguments) {
      return element(arguments)->MakeArrayType();
    };
  } else if (auto* by_reference = type->As<cil::ByReferenceType>()) {
    SignatureTerm element = TermOf(environment, by_reference->Element(), arity);
    return [element](std::span<rt::Type* const> arguments) {
      return element(arguments)->MakeByRefType();
    };
  } else if (auto* instance = type->As<cil::GenericInstanceType>()) {
    IScriptType* definition = environment->GetType(instance->GenericDefinition()->FullName());
    if (definition && definition->AsInterpreted()) {
      // Every construction of an interpreted type is an interpreted object to native code.
      rt::Type* platform = const_cast<rt::Type*>(definition->PlatformType());
      return [platform](std::span<rt::Type* const>) { return platform; };
    }
    rt::Type* generic = definition ? const_cast<rt::Type*>(definition->PlatformType()) : nullptr;
    if (generic && generic->IsGenericTypeDefinition()) {
      std::vector<SignatureTerm> terms;
      for (const cil::Type* argument : instance->Arguments()) {
        terms.push_back(TermOf(environment, argument, arity));
      }
      return [generic, terms, full_name](std::span<rt::Type* const> arguments) {
        std::vector<rt::Type*> made;
        for (const SignatureTerm& term : terms) made.push_back(term(arguments));
        rt::Type* constructed = generic->MakeGenericType(made);
        if (!constructed) ThrowInvalidOperation("The type " + full_name + " cannot be made.");
        return constructed;
      };
    }
  }
  ThrowInvalidOperation("The generic delegate signature names the type " + full_name +
                        ", which is not supported.");
}

std::string SignatureText(const rt::Type* result, std::span<const rt::Type* const> parameters) {
  std::string text = result->FullName() + "(";
  for (const rt::Type* p : parameters) text += p->FullName() + ",";
  return text + ")";
}

// The Invoke signature of a generic delegate's construction over each argument of type Object:
// the text two declarations of one definition are compared by.
std::string SignatureOverObjects(rt::Type* definition) {
  std::vector<rt::Type*> objects(definition->GenericArguments().size(), rt::Core().Object);
  rt::Type* constructed = definition->MakeGenericType(objects);
  rt::MethodInfo* invoke = constructed ? constructed->DelegateInvokeMethod() : nullptr;
  if (!invoke) return std::string();
  std::vector<const rt::Type*> parameters;
  for (const rt::ParameterInfo& p : invoke->Parameters()) parameters.push_back(p.type.Get());
  return SignatureText(invoke->ReturnType(), parameters);
}

// The generic definition of a delegate type the module declares: each construction gets the
// Invoke signature over its own arguments.
rt::Ref<IScriptType> WrapGenericDelegate(IScriptEnvironment* environment,
                                         const cil::TypeDefinition* definition,
                                         const cil::MethodDefinition* invoke,
                                         const std::string& name) {
  const size_t arity = definition->GenericParameters().size();
  std::vector<SignatureTerm> parameters;
  for (const cil::Parameter& p : invoke->Parameters()) {
    parameters.push_back(TermOf(environment, p.type, arity));
  }
  SignatureTerm result = TermOf(environment, invoke->ReturnType(), arity);
  rt::GenericFactory factory = [parameters, result](rt::Type& constructed) {
    std::span<rt::Type* const> arguments = constructed.GenericArguments();
    std::vector<rt::TypeRef> types;
    for (const SignatureTerm& term : parameters) types.emplace_back(term(arguments));
    rt::TypeRegistry::Instance().SetDelegateSignature(&constructed, result(arguments),
                                                      std::move(types));
  };
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Type* type = registry.Find(name);
  if (!type) {
    std::vector<std::string> names;
    for (const cil::GenericParameter* p : definition->GenericParameters()) {
      names.emplace_back(p->Name());
    }
    rt::Type::Decl decl{.full_name = name, .kind = rt::TypeKind::kDelegate};
    if (const cil::AssemblyName* assembly = definition->OwnerModule().Assembly()) {
      decl.assembly = std::string(assembly->Name());
    }
    type = registry.DefineGeneric(std::move(decl), std::move(names), std::move(factory));
  } else {
    // A later load declaring the same definition: its constructions are made once, so the
    // signatures must agree.
    bool same = type->IsDelegate() && type->IsGenericTypeDefinition() &&
                type->GenericArguments().size() == arity;
    if (same) {
      std::vector<rt::Type*> objects(arity, rt::Core().Object);
      std::vector<const rt::Type*> declared;
      for (const SignatureTerm& term : parameters) declared.push_back(term(objects));
      same = SignatureOverObjects(type) == SignatureText(result(objects), declared);
    }
    if (!same) {
      ThrowInvalidOperation("The type " + name + " is registered already with another signature.");
    }
  }
  return rt::MakeRef<NativeTypeWrapper>(environment, type, std::vector<IScriptType*>());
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
  const cil::MethodDefinition* invoke = InvokeOf(definition);
  if (!definition->GenericParameters().empty()) {
    return WrapGenericDelegate(environment, definition, invoke, name);
  }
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
