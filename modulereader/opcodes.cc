// The opcode table, made from opcodes.def in the dense numbering order of cil::Code.
#include "modulereader/opcodes.h"

#include <array>

namespace cil {
namespace {

// Expands the opcode list into a table indexed by the dense code number, then builds the reverse
// maps from encoding to that number at compile time. Info goes from a code to its row;
// CodeFromEncoding goes back through the maps, where -1 marks an undefined encoding.
constexpr std::array<OpCodeInfo, kCodeCount> kTable = {{
#define OPCODE(member, reader, mnemonic, encoding, operand, ...) \
  {mnemonic, #member, encoding, OperandType::k##operand},
#include "modulereader/opcodes.def"
#undef OPCODE
}};

struct EncodingMaps {
  std::array<int16_t, 256> one_byte;
  std::array<int16_t, 256> two_byte;
  constexpr EncodingMaps() : one_byte(), two_byte() {
    one_byte.fill(-1);
    two_byte.fill(-1);
    for (int i = 0; i < kCodeCount; ++i) {
      uint16_t e = kTable[i].encoding;
      if (e >= 0xFE00) {
        two_byte[e & 0xFF] = static_cast<int16_t>(i);
      } else {
        one_byte[e] = static_cast<int16_t>(i);
      }
    }
  }
};

constexpr EncodingMaps kMaps;

}  // namespace

const OpCodeInfo& Info(Code code) { return kTable[static_cast<size_t>(code)]; }

std::optional<Code> CodeFromEncoding(uint16_t encoding) {
  int16_t index = -1;
  // 0xFE09 looks up slot 0x09 of the two-byte map, while 0x0109 fits neither branch and stays at
  // -1.
  if ((encoding & 0xFF00) == 0xFE00) {
    index = kMaps.two_byte[encoding & 0xFF];
  } else if (encoding <= 0xFF && encoding != 0xFE) {
    index = kMaps.one_byte[encoding];
  }
  if (index < 0) return std::nullopt;
  return static_cast<Code>(index);
}

}  // namespace cil
