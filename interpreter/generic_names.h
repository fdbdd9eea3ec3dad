// Generic substitution over type names: the module reader writes a method's generic parameters
// as "!!n" and its declaring type's as "!n"; before a name is resolved, every placeholder is
// replaced, as a whole (all digits of its index), by the full name of the actual argument.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace interp {

// Constructions and instantiations nest no deeper, so a module whose generic types or methods
// expand without end (a structure holding a construction over itself, a method calling itself
// over a list of its argument) faults instead of exhausting the native stack.
constexpr int kMaxGenericNesting = 32;

// Replaces every placeholder in `name`, as a whole, in one pass: "!!n" by `method_argument(n)`
// and "!n" by `type_argument(n)`, so an argument's own placeholders are never replaced again. A
// placeholder whose callback is empty is left as it is. The callbacks raise the fault for an
// index out of range.
std::string SubstitutePlaceholders(std::string_view name,
                                   const std::function<std::string(size_t)>& type_argument,
                                   const std::function<std::string(size_t)>& method_argument);

// The index written after a placeholder's marker at the start of `name` ("!!10" -> 10), or -1
// when `name` is not such a placeholder.
long PlaceholderIndex(std::string_view name, std::string_view marker);

// Whether `name` is a generic instance name ("List`1<System.Int32>"). Compiler-made names such
// as "<Evens>c__Iterator0" hold angle brackets too, at the start of a name.
bool IsGenericInstanceName(std::string_view name);

// The generic definition's name in a generic instance name ("Ns.Bag`1" for "Ns.Bag`1<T>",
// "Ns.Bag`1/Node" for "Ns.Bag`1/Node<T>"); the name itself when it is no instance name.
std::string_view GenericDefinitionName(std::string_view name);

// Rewrites a module-reader generic instance name ("Ns.List`1<System.Int32>") into the platform's
// reflection syntax ("Ns.List`1[[<argument>]]"). `argument` resolves the text of each top-level
// argument and returns the name to write inside its brackets. Nested '/' separators inside
// arguments are left to the argument's own resolution; those at the top level are kept, and so
// are the angle brackets of compiler-made names.
std::string ToReflectionSyntax(std::string_view name,
                               const std::function<std::string(std::string_view)>& argument);

// How deeply the generic argument lists of a name nest ("A`1<B`1<C>>" -> 2).
int GenericNesting(std::string_view name);

// The platform's name for a module-reader type name: nested types are joined by '+', not '/'.
std::string PlatformTypeName(std::string name);

}  // namespace interp
