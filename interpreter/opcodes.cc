// Names of the instruction codes.
#include "interpreter/opcodes.h"

#include "modulereader/opcodes.h"

namespace interp {

std::string_view CodeName(int32_t code) {
  if (code < 0 || code >= kCodeCount) return {};
  return cil::Info(static_cast<cil::Code>(code)).member;
}

}  // namespace interp
