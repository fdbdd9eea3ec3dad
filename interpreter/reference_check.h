// The check a module author runs before shipping: every member reference of a module's method
// bodies that this host cannot resolve (a type, a method or a field the core library or the
// native surface does not have), each named with its signature.
#pragma once

#include <string>
#include <vector>

namespace interp {

class ScriptThreadContext;

// The unresolved references of the module loaded into the context's runtime, one line each
// ("method System.Void System.GC::Collect()"), in the order the bodies name them, each once.
// References inside generic types and methods that name their type parameters are resolved per
// construction at run time and are not listed.
std::vector<std::string> UnresolvedReferences(ScriptThreadContext& context);

}  // namespace interp
