// Trace texts of instruction records.
#include "interpreter/script_instruction.h"

#include <cstdio>

#include "interpreter/opcodes.h"

namespace interp {

// Builds a record's trace text from its offset and code name, falling back to the code's number
// when CodeName gives an empty name.
std::string ScriptInstruction::ToString() const {
  char offset_text[16];
  std::snprintf(offset_text, sizeof(offset_text), "%04x", static_cast<unsigned>(offset));
  std::string_view name = CodeName(code);
  return "IL_" + std::string(offset_text) + ": " +
         (name.empty() ? "code " + std::to_string(code) : std::string(name));
}

}  // namespace interp
