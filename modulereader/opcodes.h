// The CIL instruction set: dense opcode numbers, mnemonics, encodings and operand kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cil {

// Every CIL opcode, numbered densely in encoding order (opcodes.def). The numbers are stable; the
// interpreter's dispatch table is indexed by them.
enum class Code : uint8_t {
#define OPCODE(member, reader, ...) k##reader,
#include "modulereader/opcodes.def"
#undef OPCODE
};

inline constexpr int kCodeCount = 0
#define OPCODE(...) +1
#include "modulereader/opcodes.def"
#undef OPCODE
    ;

// How an opcode's inline operand is encoded (ECMA-335 Partition III).
enum class OperandType : uint8_t {
  kNone,
  kShortInlineVar,       // uint8 argument or local index
  kInlineVar,            // uint16 argument or local index
  kShortInlineI,         // int8 (uint8 for unaligned. and no.)
  kInlineI,              // int32
  kInlineI8,             // int64
  kShortInlineR,         // float32
  kInlineR,              // float64
  kInlineMethod,         // method token
  kInlineSig,            // standalone signature token
  kShortInlineBrTarget,  // int8 branch displacement
  kInlineBrTarget,       // int32 branch displacement
  kInlineSwitch,         // uint32 count, then that many int32 displacements
  kInlineString,         // user-string token
  kInlineType,           // type token
  kInlineField,          // field token
  kInlineTok,            // type, field or method token
};

struct OpCodeInfo {
  std::string_view mnemonic;  // "ldc.i4.s"
  std::string_view member;    // "Ldc_I4_S", the conventional enumeration member name
  uint16_t encoding;          // 0x1F, or 0xFE09 for a two-byte opcode
  OperandType operand_type;
};

const OpCodeInfo& Info(Code code);

// The opcode an encoding stands for; none for an undefined encoding.
std::optional<Code> CodeFromEncoding(uint16_t encoding);

}  // namespace cil
