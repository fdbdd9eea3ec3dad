// Delegate types the module declares. Each stands for a native delegate type registered under
// the same name with the signature of the declared Invoke method (a generic one for a generic
// definition, whose constructions get the signature over their arguments), so interpreted and
// native code build, combine, remove and fire its delegates as they do those of the core
// library's types.
#pragma once

#include "interpreter/script_types.h"
#include "runtime/object.h"

namespace cil {
class TypeDefinition;
}

namespace interp {

// Whether the definition declares a delegate type (derives from System.MulticastDelegate).
bool IsDelegateDefinition(const cil::TypeDefinition* definition);

// The wrapper of the native delegate type that stands for the definition. The type is registered
// on first use and reused by later loads of a module declaring it with the same signature; a
// registered type of that name that is no delegate, or has another signature, raises
// InvalidOperation, and so does a generic definition whose signature names a type it cannot
// make for each construction (a pointer, a method's generic parameter).
rt::Ref<IScriptType> WrapModuleDelegate(IScriptEnvironment* environment,
                                        const cil::TypeDefinition* definition);

}  // namespace interp
