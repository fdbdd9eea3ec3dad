// Writes the C# source of the reference assembly that game modules compile against: one stub
// declaration for every type the registry holds outside the platform's own core libraries, with
// exactly the registered members and signatures and bodies that throw. Compiling a module
// against it proves that every native name the module uses is bound, so the two cannot drift.
//
//   std::string source = tools::ReferenceSource(rt::TypeRegistry::Instance());
//
// Types keep their namespaces and nesting; enums keep their underlying type, values and flags
// attribute; delegates their Invoke signature; property and event accessors become properties
// and events; op_* methods become C# operators; generic method definitions are instantiated
// over placeholder parameters to learn their signatures. A class gets a protected parameterless
// constructor when none is bound, so derived stubs compile while the module cannot create what
// the registry cannot.
#pragma once

#include <string>

#include "runtime/type_registry.h"

namespace tools {

// Raises std::runtime_error when a registered signature cannot be written as C#.
std::string ReferenceSource(rt::TypeRegistry& registry);

// True for the assemblies the C# compiler brings itself (mscorlib and the System libraries).
bool IsPlatformAssembly(const std::string& assembly);

}  // namespace tools
