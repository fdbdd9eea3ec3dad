// Test helper: forces every lazily decoded part of a module, as a consumer reading everything
// would, so malformed input anywhere surfaces.
#pragma once

#include <variant>

#include "modulereader/module.h"

namespace cil::testing {

// Calls one accessor after another and drops the results, so that a decoding error leaves as an
// exception. The module overload goes through type rows and then method rows, passing the types it
// meets to the type overload, which builds the full name and lets null through.
inline void DecodeAll(const Type* type) {
  if (type != nullptr) (void)type->FullName();
}

inline void DecodeAll(const Module& module) {
  (void)module.Name();
  for (const AssemblyName* a : module.AssemblyReferences()) (void)a->FullName();
  if (const AssemblyName* a = module.Assembly()) (void)a->FullName();
  (void)module.Types();
  for (uint32_t row = 1; row <= module.TypeDefinitionCount(); ++row) {
    // Tokens carry the table number in the top byte and a row counted from 1, so row 3 is
    // 0x02000003.
    const auto* type = module.ResolveType(0x02000000 | row)->As<TypeDefinition>();
    DecodeAll(type);
    DecodeAll(type->BaseType());
    for (const Type* i : type->Interfaces()) DecodeAll(i);
    (void)type->NestedTypes();
    (void)type->Layout();
    for (const MethodReference* a : type->CustomAttributes()) DecodeAll(a->DeclaringType());
    for (const GenericParameter* p : type->GenericParameters()) {
      for (const Type* c : p->Constraints()) DecodeAll(c);
    }
    for (const FieldDefinition* f : type->Fields()) {
      (void)f->FullName();
      (void)f->InitialValue();
      (void)f->Constant();
    }
  }
  for (uint32_t row = 1; row <= module.MethodDefinitionCount(); ++row) {
    const auto* method = module.ResolveMethod(0x06000000 | row)->As<MethodDefinition>();
    (void)method->FullName();
    (void)method->Parameters();
    (void)method->GenericParameters();
    const MethodBody* body = method->Body();
    // Methods such as abstract ones have no body, and nothing more to decode.
    if (body == nullptr) continue;
    for (const LocalVariable& local : body->Variables()) DecodeAll(local.type);
    // A null catch type is harmless here, as the type overload skips it.
    for (const ExceptionHandler& h : body->ExceptionHandlers()) DecodeAll(h.catch_type);
    for (const Instruction& i : body->Instructions()) (void)i.ToString();
  }
}

}  // namespace cil::testing
