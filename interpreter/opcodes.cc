// Names of the instruction codes, and their agreement with the module reader's numbering.
#include "interpreter/opcodes.h"

#include "modulereader/opcodes.h"

namespace interp {

static_assert(kCodeCount == cil::kCodeCount);
static_assert(kAdd == static_cast<int32_t>(cil::Code::kAdd));
static_assert(kCallvirt == static_cast<int32_t>(cil::Code::kCallvirt));
static_assert(kUnbox_Any == static_cast<int32_t>(cil::Code::kUnboxAny));
static_assert(kLdtoken == static_cast<int32_t>(cil::Code::kLdtoken));
static_assert(kCeq == static_cast<int32_t>(cil::Code::kCeq));
static_assert(kReadonly == static_cast<int32_t>(cil::Code::kReadonly));

std::string_view CodeName(int32_t code) {
  if (code < 0 || code >= kCodeCount) return {};
  return cil::Info(static_cast<cil::Code>(code)).member;
}

}  // namespace interp
