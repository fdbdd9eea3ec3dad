// The CIL instruction set: dense opcode numbers, mnemonics, encodings and operand kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cil {

// Every CIL opcode, numbered densely in encoding order: the one-byte opcodes 0x00..0xE0 that
// exist, then the 0xFE-prefixed ones. The numbers are stable; the interpreter's dispatch table is
// indexed by them.
enum class Code : uint8_t {
  kNop,          // 0
  kBreak,        // 1
  kLdarg0,       // 2
  kLdarg1,       // 3
  kLdarg2,       // 4
  kLdarg3,       // 5
  kLdloc0,       // 6
  kLdloc1,       // 7
  kLdloc2,       // 8
  kLdloc3,       // 9
  kStloc0,       // 10
  kStloc1,       // 11
  kStloc2,       // 12
  kStloc3,       // 13
  kLdargS,       // 14
  kLdargaS,      // 15
  kStargS,       // 16
  kLdlocS,       // 17
  kLdlocaS,      // 18
  kStlocS,       // 19
  kLdnull,       // 20
  kLdcI4M1,      // 21
  kLdcI40,       // 22
  kLdcI41,       // 23
  kLdcI42,       // 24
  kLdcI43,       // 25
  kLdcI44,       // 26
  kLdcI45,       // 27
  kLdcI46,       // 28
  kLdcI47,       // 29
  kLdcI48,       // 30
  kLdcI4S,       // 31
  kLdcI4,        // 32
  kLdcI8,        // 33
  kLdcR4,        // 34
  kLdcR8,        // 35
  kDup,          // 36
  kPop,          // 37
  kJmp,          // 38
  kCall,         // 39
  kCalli,        // 40
  kRet,          // 41
  kBrS,          // 42
  kBrfalseS,     // 43
  kBrtrueS,      // 44
  kBeqS,         // 45
  kBgeS,         // 46
  kBgtS,         // 47
  kBleS,         // 48
  kBltS,         // 49
  kBneUnS,       // 50
  kBgeUnS,       // 51
  kBgtUnS,       // 52
  kBleUnS,       // 53
  kBltUnS,       // 54
  kBr,           // 55
  kBrfalse,      // 56
  kBrtrue,       // 57
  kBeq,          // 58
  kBge,          // 59
  kBgt,          // 60
  kBle,          // 61
  kBlt,          // 62
  kBneUn,        // 63
  kBgeUn,        // 64
  kBgtUn,        // 65
  kBleUn,        // 66
  kBltUn,        // 67
  kSwitch,       // 68
  kLdindI1,      // 69
  kLdindU1,      // 70
  kLdindI2,      // 71
  kLdindU2,      // 72
  kLdindI4,      // 73
  kLdindU4,      // 74
  kLdindI8,      // 75
  kLdindI,       // 76
  kLdindR4,      // 77
  kLdindR8,      // 78
  kLdindRef,     // 79
  kStindRef,     // 80
  kStindI1,      // 81
  kStindI2,      // 82
  kStindI4,      // 83
  kStindI8,      // 84
  kStindR4,      // 85
  kStindR8,      // 86
  kAdd,          // 87
  kSub,          // 88
  kMul,          // 89
  kDiv,          // 90
  kDivUn,        // 91
  kRem,          // 92
  kRemUn,        // 93
  kAnd,          // 94
  kOr,           // 95
  kXor,          // 96
  kShl,          // 97
  kShr,          // 98
  kShrUn,        // 99
  kNeg,          // 100
  kNot,          // 101
  kConvI1,       // 102
  kConvI2,       // 103
  kConvI4,       // 104
  kConvI8,       // 105
  kConvR4,       // 106
  kConvR8,       // 107
  kConvU4,       // 108
  kConvU8,       // 109
  kCallvirt,     // 110
  kCpobj,        // 111
  kLdobj,        // 112
  kLdstr,        // 113
  kNewobj,       // 114
  kCastclass,    // 115
  kIsinst,       // 116
  kConvRUn,      // 117
  kUnbox,        // 118
  kThrow,        // 119
  kLdfld,        // 120
  kLdflda,       // 121
  kStfld,        // 122
  kLdsfld,       // 123
  kLdsflda,      // 124
  kStsfld,       // 125
  kStobj,        // 126
  kConvOvfI1Un,  // 127
  kConvOvfI2Un,  // 128
  kConvOvfI4Un,  // 129
  kConvOvfI8Un,  // 130
  kConvOvfU1Un,  // 131
  kConvOvfU2Un,  // 132
  kConvOvfU4Un,  // 133
  kConvOvfU8Un,  // 134
  kConvOvfIUn,   // 135
  kConvOvfUUn,   // 136
  kBox,          // 137
  kNewarr,       // 138
  kLdlen,        // 139
  kLdelema,      // 140
  kLdelemI1,     // 141
  kLdelemU1,     // 142
  kLdelemI2,     // 143
  kLdelemU2,     // 144
  kLdelemI4,     // 145
  kLdelemU4,     // 146
  kLdelemI8,     // 147
  kLdelemI,      // 148
  kLdelemR4,     // 149
  kLdelemR8,     // 150
  kLdelemRef,    // 151
  kStelemI,      // 152
  kStelemI1,     // 153
  kStelemI2,     // 154
  kStelemI4,     // 155
  kStelemI8,     // 156
  kStelemR4,     // 157
  kStelemR8,     // 158
  kStelemRef,    // 159
  kLdelemAny,    // 160
  kStelemAny,    // 161
  kUnboxAny,     // 162
  kConvOvfI1,    // 163
  kConvOvfU1,    // 164
  kConvOvfI2,    // 165
  kConvOvfU2,    // 166
  kConvOvfI4,    // 167
  kConvOvfU4,    // 168
  kConvOvfI8,    // 169
  kConvOvfU8,    // 170
  kRefanyval,    // 171
  kCkfinite,     // 172
  kMkrefany,     // 173
  kLdtoken,      // 174
  kConvU2,       // 175
  kConvU1,       // 176
  kConvI,        // 177
  kConvOvfI,     // 178
  kConvOvfU,     // 179
  kAddOvf,       // 180
  kAddOvfUn,     // 181
  kMulOvf,       // 182
  kMulOvfUn,     // 183
  kSubOvf,       // 184
  kSubOvfUn,     // 185
  kEndfinally,   // 186
  kLeave,        // 187
  kLeaveS,       // 188
  kStindI,       // 189
  kConvU,        // 190
  kArglist,      // 191
  kCeq,          // 192
  kCgt,          // 193
  kCgtUn,        // 194
  kClt,          // 195
  kCltUn,        // 196
  kLdftn,        // 197
  kLdvirtftn,    // 198
  kLdarg,        // 199
  kLdarga,       // 200
  kStarg,        // 201
  kLdloc,        // 202
  kLdloca,       // 203
  kStloc,        // 204
  kLocalloc,     // 205
  kEndfilter,    // 206
  kUnaligned,    // 207
  kVolatile,     // 208
  kTail,         // 209
  kInitobj,      // 210
  kConstrained,  // 211
  kCpblk,        // 212
  kInitblk,      // 213
  kNo,           // 214
  kRethrow,      // 215
  kSizeof,       // 216
  kRefanytype,   // 217
  kReadonly,     // 218
};

inline constexpr int kCodeCount = 219;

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
