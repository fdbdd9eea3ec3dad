// The interpreter's instruction codes: the module reader's dense opcode numbers (0 to 218) under
// the conventional member names.
#pragma once

#include <cstdint>
#include <string_view>

namespace interp {

// Dense instruction code of each CIL opcode (the module reader's numbers, from the same list);
// `kCodeCount` codes exist.
enum Code : int32_t {
#define OPCODE(member, ...) k##member,
#include "modulereader/opcodes.def"
#undef OPCODE
  kCodeCount
};

// The member name of a code ("Nop", "Ldarg_0", ...); "" for a number outside the codes.
std::string_view CodeName(int32_t code);

}  // namespace interp
