// Parsing of type names in the platform's reflection syntax, the form names arrive in from the
// module: "Ns.Outer+Inner", "Ns.List`1[[System.Int32, mscorlib]]", "Ns.List`1[System.Int32]",
// "System.Int32[]", "System.Int32&", each optionally followed by ", Assembly, Version=...".
//
// API overview:
//   ParseTypeName(text)  the parsed name, or nullopt for malformed or oversized text
//   TypeName             full_name (with '+' for nesting), generic_arguments, array_rank (the
//                        number of "[]" suffixes), by_ref, assembly (short name, may be empty)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct TypeName {
  std::string full_name;
  std::vector<TypeName> generic_arguments;
  int array_rank = 0;
  bool by_ref = false;
  std::string assembly;
};

// Limits on what the parser accepts, so hostile names cannot exhaust the stack or memory.
inline constexpr size_t kMaxTypeNameLength = 4096;
inline constexpr int kMaxTypeNameDepth = 16;

std::optional<TypeName> ParseTypeName(std::string_view text);

}  // namespace rt
