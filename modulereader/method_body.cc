// Method bodies (ECMA-335 II.25.4): tiny and fat headers, instructions with decoded operands,
// exception sections, and the symbols attached to them.
#include "modulereader/method_body.h"

#include <algorithm>
#include <cstring>

#include "modulereader/module_data.h"

namespace cil {
namespace internal {
namespace {

// These codes share their operand types with the local forms, so DecodeBodyOf uses this test to
// choose between the parameters and the local slots. Ldarg.0 to ldarg.3 are missing because they
// carry no operand; MethodBody::Argument handles them.
bool IsArgumentCode(Code code) {
  switch (code) {
    case Code::kLdargS:
    case Code::kLdargaS:
    case Code::kStargS:
    case Code::kLdarg:
    case Code::kLdarga:
    case Code::kStarg:
      return true;
    default:
      return false;
  }
}

// Holds the branch or switch targets of one instruction until the whole body is decoded. The
// instruction is kept by index because the vector may reallocate while it grows, and offsets are
// signed 64-bit so that a negative or oversized target survives until it is checked.
struct PendingTargets {
  size_t instruction;
  std::vector<int64_t> offsets;
};

}  // namespace

// Wraps DecodeBodyOf so that a ModuleFormatError gains the method's name and row; other exceptions
// pass through unchanged. The flag is set first, so it stays set even when decoding fails.
std::unique_ptr<MethodBody> ModuleData::DecodeBody(const MethodDefinition& method) {
  any_body_decoded = true;
  // Messages name the method only when something fails, so the common path builds no text.
  try {
    return DecodeBodyOf(method);
  } catch (const ModuleFormatError& e) {
    Fail("body of " + std::string(method.Name()) + " (MethodDef " +
         std::to_string(TokenRow(method.MetadataToken())) + "): " + e.what());
  }
}

// Works in passes whose order matters: header, locals, instructions, branch targets, exception
// sections, symbols. Operands and clauses refer to instruction starts, and operands point into the
// body's own vectors, so each vector must be complete before anything keeps a pointer into it.
std::unique_ptr<MethodBody> ModuleData::DecodeBodyOf(const MethodDefinition& method) {
  ByteReader r(FromRva(method.Rva(), "method body"), "method body");
  auto body = std::make_unique<MethodBody>();
  body->method_ = &method;
  bool more_sections = false;
  uint8_t first = r.Peek();
  if ((first & 3) == 2) {
    r.U8();
    // A tiny header is one byte with the code size in its upper six bits: 0x1A has low bits 2 and
    // gives 6 bytes of code. Max stack keeps its default of 8, and there are no locals or extra
    // sections.
    body->code_size_ = first >> 2;
  } else if ((first & 3) == 3) {
    uint16_t flags = r.U16();
    // The top four bits count 4-byte units, so flags 0x3013 give 3 * 4 = 12 bytes. The fields read
    // below fill exactly those 12, and the later seek steps over anything a longer header adds.
    size_t header_size = static_cast<size_t>(flags >> 12) * 4;
    if (header_size < 12) Fail("fat header size " + std::to_string(header_size));
    body->max_stack_ = r.U16();
    body->code_size_ = r.U32();
    body->local_signature_ = r.U32();
    r.Seek(header_size);
    more_sections = (flags & 0x8) != 0;
    body->init_locals_ = (flags & 0x10) != 0;
  } else {
    Fail("bad header byte " + std::to_string(first));
  }
  size_t code_start = r.Position();
  auto code = r.Bytes(body->code_size_);

  if (body->local_signature_ != 0) {
    if (TokenTable(body->local_signature_) != kStandAloneSig) {
      Fail("local signature token is not a StandAloneSig");
    }
    uint32_t row = metadata->CheckedIndex(kStandAloneSig, TokenRow(body->local_signature_));
    // CheckedIndex accepts 0, but a token such as 0x11000000 is nonzero with row 0, and Cell
    // counts rows from 1.
    if (row == 0) Fail("nil local signature");
    body->variables_ = DecodeLocals(metadata->Blob(metadata->Cell(kStandAloneSig, row, 0)));
  }
  const MethodSignature& signature = method.Signature();
  auto parameters = method.Parameters();
  // Must be set before the instructions are decoded, because argument operands point at this
  // entry. Index -1 sets it apart from the declared parameters.
  if (signature.HasThis()) body->this_ = Parameter{-1, {}, method.DeclaringType(), 0};

  // A separate reader over just the code bytes makes its positions IL offsets and ends the loop at
  // the code size instead of running into the exception sections.
  ByteReader c(code, "method code");
  std::vector<PendingTargets> pending;
  auto& instructions = body->instructions_;
  // This is only an estimate: 30 bytes of one-byte instructions reserve 14 places but need 30, so
  // the vector can still move during the loop.
  instructions.reserve(body->code_size_ / 3 + 4);  // IL averages about three bytes an instruction
  while (!c.AtEnd()) {
    Instruction inst;
    inst.offset = static_cast<uint32_t>(c.Position());
    inst.index = static_cast<uint32_t>(instructions.size());
    uint16_t encoding = c.U8();
    // 0xFE introduces a two-byte opcode, so the bytes FE 09 become 0xFE09.
    if (encoding == 0xFE) encoding = 0xFE00 | c.U8();
    auto opcode = CodeFromEncoding(encoding);
    if (!opcode) {
      Fail("unknown opcode " + std::to_string(encoding) + " at IL offset " +
           std::to_string(inst.offset));
    }
    inst.code = *opcode;
    // A lambda, so that the location text is built only when a check fails.
    auto at = [&] { return "IL offset " + std::to_string(inst.offset); };
    switch (Info(inst.code).operand_type) {
      case OperandType::kNone:
        break;
      case OperandType::kShortInlineVar:
      case OperandType::kInlineVar: {
        uint32_t index =
            Info(inst.code).operand_type == OperandType::kShortInlineVar ? c.U8() : c.U16();
        if (IsArgumentCode(inst.code)) {
          if (body->this_ && index == 0) {
            inst.operand = &*body->this_;
          } else {
            // Slot 0 of an instance method is `this`, so argument 1 is parameters[0]; in a static
            // method argument 1 is parameters[1]. Index 0 with `this` was handled above, so the
            // subtraction cannot wrap.
            uint32_t position = body->this_ ? index - 1 : index;
            if (position >= parameters.size()) Fail(at() + ": argument " + std::to_string(index));
            inst.operand = &parameters[position];
          }
        } else {
          if (index >= body->variables_.size()) Fail(at() + ": local " + std::to_string(index));
          inst.operand = &body->variables_[index];
        }
        break;
      }
      case OperandType::kShortInlineI:
        // Only ldc.i4.s is signed here: byte 0xFF becomes -1 for it and 255 for the other codes of
        // this operand type.
        if (inst.code == Code::kLdcI4S) {
          inst.operand = int32_t{static_cast<int8_t>(c.U8())};
        } else {
          inst.operand = int32_t{c.U8()};
        }
        break;
      case OperandType::kInlineI:
        inst.operand = static_cast<int32_t>(c.U32());
        break;
      case OperandType::kInlineI8:
        inst.operand = static_cast<int64_t>(c.U64());
        break;
      case OperandType::kShortInlineR: {
        uint32_t bits = c.U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        inst.operand = value;
        break;
      }
      case OperandType::kInlineR: {
        uint64_t bits = c.U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        inst.operand = value;
        break;
      }
      case OperandType::kInlineMethod:
        inst.operand = MethodFromToken(c.U32());
        break;
      case OperandType::kInlineSig: {
        Token token = c.U32();
        if (TokenTable(token) != kStandAloneSig) Fail(at() + ": calli needs a signature token");
        inst.operand = &StandAloneMethodSignature(TokenRow(token));
        break;
      }
      case OperandType::kShortInlineBrTarget: {
        // The delta counts from the end of the instruction, so it is read in its own statement
        // before Position() is taken. A two-byte branch at offset 0 with operand 0xFE (-2) targets
        // 2 - 2 = 0, itself.
        int64_t delta = static_cast<int8_t>(c.U8());
        pending.push_back({instructions.size(), {static_cast<int64_t>(c.Position()) + delta}});
        break;
      }
      case OperandType::kInlineBrTarget: {
        int64_t delta = static_cast<int32_t>(c.U32());
        pending.push_back({instructions.size(), {static_cast<int64_t>(c.Position()) + delta}});
        break;
      }
      case OperandType::kInlineSwitch: {
        uint32_t count = c.U32();
        // Checked before the vector is allocated, so a corrupt count cannot request a huge table.
        // Dividing the remaining bytes avoids the overflow that count * 4 could have.
        if (count > c.Remaining() / 4) Fail(at() + ": switch table runs past the code");
        std::vector<int64_t> deltas(count);
        for (auto& d : deltas) d = static_cast<int32_t>(c.U32());
        // Switch deltas are relative to the end of the whole table, so the base is known only
        // after all have been read. With two targets at offset 0 the instruction takes 1 + 4 + 8 =
        // 13 bytes, and a delta of 0 means offset 13.
        int64_t next = static_cast<int64_t>(c.Position());
        for (auto& d : deltas) d += next;
        pending.push_back({instructions.size(), std::move(deltas)});
        break;
      }
      case OperandType::kInlineString: {
        Token token = c.U32();
        // String tokens use the pseudo table 0x70, and their low part is an offset into the user
        // string heap, not a row number.
        if (TokenTable(token) != kUserStringTable) Fail(at() + ": ldstr needs a string token");
        inst.operand = &UserString(TokenRow(token));
        break;
      }
      case OperandType::kInlineType: {
        const Type* type = TypeFromToken(c.U32());
        if (type == nullptr) Fail(at() + ": nil type token");
        inst.operand = type;
        break;
      }
      case OperandType::kInlineField:
        inst.operand = FieldFromToken(c.U32());
        break;
      case OperandType::kInlineTok: {
        Member member = owner->ResolveMember(c.U32());
        // The static type of the visited pointer selects the Operand alternative, so a consumer
        // can tell which kind of member the token named.
        std::visit([&](auto* m) { inst.operand = m; }, member);
        break;
      }
    }
    instructions.push_back(std::move(inst));
  }

  // Turns an IL offset into its instruction and fails when none starts there. With allow_end, the
  // code size itself is accepted and yields nullptr, which suits exclusive block ends. Without it,
  // the code size fails too, since no instruction starts there.
  auto find = [&](int64_t offset, bool allow_end, const char* what) -> const Instruction* {
    if (allow_end && offset == body->code_size_) return nullptr;
    const Instruction* target = offset < 0 || offset > body->code_size_
                                    ? nullptr
                                    : body->InstructionAt(static_cast<uint32_t>(offset));
    if (target == nullptr) {
      Fail(std::string(what) + " " + std::to_string(offset) + " is not an instruction start");
    }
    return target;
  };
  // Runs after the decode loop because forward targets do not exist earlier and the vector no
  // longer moves. From here on, instructions must not be added or removed, or these pointers
  // dangle.
  for (PendingTargets& p : pending) {
    Instruction& inst = instructions[p.instruction];
    if (inst.code == Code::kSwitch) {
      std::vector<const Instruction*> targets;
      targets.reserve(p.offsets.size());
      for (int64_t offset : p.offsets) targets.push_back(find(offset, false, "switch target"));
      inst.operand = std::move(targets);
    } else {
      inst.operand = find(p.offsets[0], false, "branch target");
    }
  }

  // Extra sections follow the code, 4-byte aligned from the start of the header.
  r.Seek(code_start + body->code_size_);
  while (more_sections) {
    // Rounds up to a multiple of four: position 13 becomes 16, and 16 stays 16.
    size_t section_start = (r.Position() + 3) & ~size_t{3};
    r.Seek(section_start);
    uint8_t kind = r.U8();
    bool fat = (kind & 0x40) != 0;
    uint32_t size;
    if (fat) {
      // A fat section stores its size in three little-endian bytes, a small one in a single byte
      // followed by two that are skipped. Either way the size includes these 4 header bytes.
      size = r.U8();
      size |= uint32_t{r.U8()} << 8;
      size |= uint32_t{r.U8()} << 16;
    } else {
      size = r.U8();
      r.Skip(2);
    }
    if (size < 4) Fail("exception section of " + std::to_string(size) + " bytes");
    if ((kind & 0x1) != 0) {
      size_t clause_size = fat ? 24 : 12;
      // A small section of 40 bytes holds (40 - 4) / 12 = 3 clauses. Leftover bytes too few for a
      // clause are ignored, and the seek after the loop goes by the section size.
      size_t count = (size - 4) / clause_size;
      if (count * clause_size > r.Remaining()) Fail("exception section truncated");
      for (size_t i = 0; i < count; ++i) {
        ExceptionHandler h;
        uint32_t flags = fat ? r.U32() : r.U16();
        // 64-bit values keep start plus length from wrapping: 0xFFFFFFFF + 2 stays far beyond the
        // code and is rejected, where 32-bit arithmetic would give 1.
        uint64_t try_start = fat ? r.U32() : r.U16();
        uint64_t try_length = fat ? r.U32() : r.U8();
        uint64_t handler_start = fat ? r.U32() : r.U16();
        uint64_t handler_length = fat ? r.U32() : r.U8();
        // Holds the type token of a catch or the filter's start offset. It is read for finally and
        // fault clauses as well, to keep the reader aligned with the next clause.
        uint32_t extra = r.U32();
        // Must come before the cast, since the enum is one byte wide and 0x100 would otherwise
        // turn into kCatch.
        if (flags != 0 && flags != 1 && flags != 2 && flags != 4) {
          Fail("exception clause kind " + std::to_string(flags));
        }
        h.type = static_cast<ExceptionHandlerType>(flags);
        find(static_cast<int64_t>(try_start), false, "try start");
        // Only the check matters here; the end may equal the code size, when no instruction
        // follows the block.
        find(static_cast<int64_t>(try_start + try_length), true, "try end");
        find(static_cast<int64_t>(handler_start), false, "handler start");
        find(static_cast<int64_t>(handler_start + handler_length), true, "handler end");
        h.try_start = static_cast<uint32_t>(try_start);
        h.try_end = static_cast<uint32_t>(try_start + try_length);
        h.handler_start = static_cast<uint32_t>(handler_start);
        h.handler_end = static_cast<uint32_t>(handler_start + handler_length);
        if (h.type == ExceptionHandlerType::kCatch) {
          h.catch_type = TypeFromToken(extra);
          if (h.catch_type == nullptr) Fail("catch clause without a type");
        } else if (h.type == ExceptionHandlerType::kFilter) {
          find(extra, false, "filter start");
          h.filter_start = extra;
        }
        body->handlers_.push_back(h);
      }
      r.Seek(section_start + size);
    } else {
      // Sections of other kinds are skipped by size, but their 0x80 bit below still tells whether
      // another section follows.
      r.Seek(section_start + size);
    }
    more_sections = (kind & 0x80) != 0;
  }

  if (symbols) {
    MethodSymbols s = symbols->Read(method.MetadataToken());
    // The single pass below needs offset order. A stable sort keeps points with equal offsets in
    // the order the symbols gave them, so the first of them is the one attached.
    std::stable_sort(
        s.sequence_points.begin(), s.sequence_points.end(),
        [](const SequencePoint& a, const SequencePoint& b) { return a.offset < b.offset; });
    body->sequence_points_ = std::move(s.sequence_points);
    size_t p = 0;
    // Walks both sorted lists together. With points at 0, 3 and 5 and instructions at 0 and 5, the
    // point at 3 is attached to no instruction but stays in SequencePoints().
    for (Instruction& inst : instructions) {
      auto& points = body->sequence_points_;
      while (p < points.size() && points[p].offset < inst.offset) ++p;
      if (p < points.size() && points[p].offset == inst.offset) inst.sequence_point = &points[p];
    }
    for (LocalName& local : s.locals) {
      // Names for slots outside the signature are ignored. Operands already point at these
      // variables, so they see the name without being updated.
      if (local.index < body->variables_.size()) {
        body->variables_[local.index].name = std::move(local.name);
      }
    }
  }
  return body;
}

}  // namespace internal

// Binary search, valid because DecodeBodyOf appends instructions in increasing offset order. An
// offset inside an instruction finds the next one and fails the equality test, so the result is
// nullptr.
const Instruction* MethodBody::InstructionAt(uint32_t offset) const {
  auto it =
      std::lower_bound(instructions_.begin(), instructions_.end(), offset,
                       [](const Instruction& inst, uint32_t value) { return inst.offset < value; });
  if (it == instructions_.end() || it->offset != offset) return nullptr;
  return &*it;
}

// The short forms have no operand, so their slot comes from the opcode, which relies on kLdarg0 to
// kLdarg3 being consecutive. The slot then maps as in DecodeBodyOf: ldarg.1 is parameters[0] with
// `this` and parameters[1] without. Other codes return their operand if it is a parameter.
const Parameter* MethodBody::Argument(const Instruction& instruction) const {
  uint32_t slot;
  switch (instruction.code) {
    case Code::kLdarg0:
    case Code::kLdarg1:
    case Code::kLdarg2:
    case Code::kLdarg3:
      slot = static_cast<uint32_t>(instruction.code) - static_cast<uint32_t>(Code::kLdarg0);
      break;
    default: {
      auto* p = std::get_if<const Parameter*>(&instruction.operand);
      return p ? *p : nullptr;
    }
  }
  if (this_) {
    if (slot == 0) return &*this_;
    --slot;
  }
  auto parameters = method_->Parameters();
  return slot < parameters.size() ? &parameters[slot] : nullptr;
}

// The slot of ldloc.0 to ldloc.3 and stloc.0 to stloc.3 is the distance from the first code of its
// group, so both groups must stay consecutive in Code. A slot beyond the declared locals gives
// nullptr here, since decoding did not check these forms.
const LocalVariable* MethodBody::Local(const Instruction& instruction) const {
  uint32_t index;
  uint32_t code = static_cast<uint32_t>(instruction.code);
  if (code >= static_cast<uint32_t>(Code::kLdloc0) &&
      code <= static_cast<uint32_t>(Code::kLdloc3)) {
    index = code - static_cast<uint32_t>(Code::kLdloc0);
  } else if (code >= static_cast<uint32_t>(Code::kStloc0) &&
             code <= static_cast<uint32_t>(Code::kStloc3)) {
    index = code - static_cast<uint32_t>(Code::kStloc0);
  } else {
    auto* local = std::get_if<const LocalVariable*>(&instruction.operand);
    return local ? *local : nullptr;
  }
  return index < variables_.size() ? &variables_[index] : nullptr;
}

namespace {

std::string Label(uint32_t offset) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "IL_";
  // Takes four bits at a time from the top, so 0x1f prints as 001f.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(offset >> shift) & 0xF]);
  if (offset > 0xFFFF) out = "IL_" + std::to_string(offset);
  return out;
}

std::string Quote(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t ch : text) {
    if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
      out.push_back(static_cast<char>(ch));
    } else {
      static const char kDigits[] = "0123456789abcdef";
      out.append("\\u");
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(ch >> shift) & 0xF]);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string Instruction::ToString() const {
  std::string out = Label(offset);
  out.append(": ").append(Info(code).mnemonic);
  // std::visit needs a callable overload for every Operand alternative, so a new alternative needs
  // one here too.
  struct Printer {
    std::string& out;
    void operator()(std::monostate) const {}
    void operator()(int32_t v) const { out.append(std::to_string(v)); }
    void operator()(int64_t v) const { out.append(std::to_string(v)); }
    void operator()(float v) const { out.append(std::to_string(v)); }
    void operator()(double v) const { out.append(std::to_string(v)); }
    void operator()(const std::u16string* v) const { out.append(Quote(*v)); }
    void operator()(const Instruction* v) const { out.append(Label(v->offset)); }
    void operator()(const std::vector<const Instruction*>& v) const {
      out.push_back('(');
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out.push_back(',');
        out.append(Label(v[i]->offset));
      }
      out.push_back(')');
    }
    void operator()(const Parameter* v) const {
      // The negative index is the mark DecodeBodyOf gives the `this` entry, which has no name of
      // its own.
      if (v->index < 0) {
        out.append("this");
      } else if (v->name.empty()) {
        out.append("A_").append(std::to_string(v->index));
      } else {
        out.append(v->name);
      }
    }
    void operator()(const LocalVariable* v) const {
      if (v->name.empty()) {
        out.append("V_").append(std::to_string(v->index));
      } else {
        out.append(v->name);
      }
    }
    void operator()(const Type* v) const { out.append(v->FullName()); }
    void operator()(const FieldReference* v) const { out.append(v->FullName()); }
    void operator()(const MethodReference* v) const { out.append(v->FullName()); }
    void operator()(const MethodSignature* v) const {
      out.append("method ").append(v->return_type->FullName()).append(" *(");
      for (size_t i = 0; i < v->parameter_types.size(); ++i) {
        if (i) out.push_back(',');
        out.append(v->parameter_types[i]->FullName());
      }
      out.push_back(')');
    }
  };
  // Instructions without an operand, such as nop or ldarg.0, end at the mnemonic with no trailing
  // space.
  if (!std::holds_alternative<std::monostate>(operand)) out.push_back(' ');
  std::visit(Printer{out}, operand);
  return out;
}

}  // namespace cil
