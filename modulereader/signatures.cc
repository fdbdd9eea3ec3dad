// Signature blobs (ECMA-335 II.23.2): types, method, field, local and MethodSpec signatures.
#include "modulereader/module_data.h"

namespace cil::internal {
namespace {

// Turns signature blobs into type objects by recursive descent. The decoders share one reader, so
// each must consume exactly its own bytes before the next one starts. The method, field, local and
// method instantiation decoders check a leading kind byte and then call DecodeType for each type
// they hold. A depth count travels down the recursion, and bad input ends in Fail.
bool IsPrimitive(uint8_t b) {
  return (b >= 0x01 && b <= 0x0E) || b == 0x16 || b == 0x18 || b == 0x19 || b == 0x1C;
}

}  // namespace

// Callers size their vectors from the result, so the bound also limits how much memory a short
// blob can ask for.
uint32_t ModuleData::Count(ByteReader& r, std::string_view what) {
  uint32_t n = r.CompressedU32();
  // Every counted item takes at least one byte, so a larger count is a lie.
  if (n > r.Remaining()) Fail(r.Where(std::string(what) + " count " + std::to_string(n)));
  return n;
}

// The low two bits pick the table and the rest is the row: 0x0A is tag 2, row 2, a TypeSpec. Only
// that case takes the depth on, since a TypeSpec is itself a signature that can name further
// types.
const Type* ModuleData::TypeDefOrRefEncoded(ByteReader& r, int depth) {
  uint32_t v = r.CompressedU32();
  uint32_t row = v >> 2;
  if (row == 0) Fail(r.Where("nil type in signature"));
  switch (v & 3) {
    case 0:
      return TypeDef(row);
    case 1:
      return TypeRef(row);
    case 2:
      return TypeSpec(row, depth);
    default:
      Fail(r.Where("bad TypeDefOrRef tag in signature"));
  }
}

// Reads one element type byte and whatever belongs to it, recursing for nested types. The depth
// check comes first so that a long chain of pointers or arrays cannot exhaust the stack.
const Type* ModuleData::DecodeType(ByteReader& r, int depth) {
  if (depth > kMaxDepth) Fail(r.Where("signature nested too deeply"));
  uint8_t b = r.U8();
  if (IsPrimitive(b)) return Primitive(static_cast<ElementType>(b));
  switch (static_cast<ElementType>(b)) {
    case ElementType::kPtr:
      return Own<PointerType>(DecodeType(r, depth + 1));
    case ElementType::kByRef:
      return Own<ByReferenceType>(DecodeType(r, depth + 1));
    case ElementType::kValueType:
    case ElementType::kClass:
      return TypeDefOrRefEncoded(r, depth);
    case ElementType::kVar:
    case ElementType::kMVar:
      return Own<GenericParameterType>(b == static_cast<uint8_t>(ElementType::kMVar),
                                       r.CompressedU32());
    case ElementType::kArray: {
      const Type* element = DecodeType(r, depth + 1);
      uint32_t rank = r.CompressedU32();
      if (rank == 0 || rank > 32) Fail(r.Where("bad array rank " + std::to_string(rank)));
      std::vector<ArrayDimension> dimensions(rank);
      uint32_t sizes = r.CompressedU32();
      if (sizes > rank) Fail(r.Where("more array sizes than dimensions"));
      // Fewer sizes or bounds than dimensions are allowed, and the rest keep their defaults: rank
      // 2 with the single size 3 sets only dimension 0.
      for (uint32_t i = 0; i < sizes; ++i) dimensions[i].size = r.CompressedU32();
      uint32_t bounds = r.CompressedU32();
      if (bounds > rank) Fail(r.Where("more array bounds than dimensions"));
      for (uint32_t i = 0; i < bounds; ++i) dimensions[i].lower_bound = r.CompressedI32();
      return Own<ArrayType>(element, rank, std::move(dimensions));
    }
    case ElementType::kGenericInst: {
      uint8_t kind = r.U8();
      // 0x11 introduces a value type and 0x12 a class; the former is passed on as a flag below.
      if (kind != 0x11 && kind != 0x12) Fail(r.Where("generic instance of a non-class"));
      const Type* definition = TypeDefOrRefEncoded(r, depth);
      uint32_t count = Count(r, "generic argument");
      if (count == 0) Fail(r.Where("generic instance without arguments"));
      std::vector<const Type*> arguments;
      arguments.reserve(count);
      for (uint32_t i = 0; i < count; ++i) arguments.push_back(DecodeType(r, depth + 1));
      return Own<GenericInstanceType>(definition, kind == 0x11, std::move(arguments));
    }
    case ElementType::kFnPtr:
      return Own<FunctionPointerType>(DecodeMethodSignature(r, depth + 1));
    case ElementType::kSzArray:
      // Rank 0 marks a plain vector. It cannot be mistaken for a general array, because that case
      // rejects rank 0.
      return Own<ArrayType>(DecodeType(r, depth + 1), 0, std::vector<ArrayDimension>{});
    case ElementType::kCModReqd:
    case ElementType::kCModOpt: {
      const Type* modifier = TypeDefOrRefEncoded(r, depth);
      const Type* element = DecodeType(r, depth + 1);
      return Own<ModifiedType>(element, modifier, b == 0x1F);
    }
    default:
      break;
  }
  // No return follows, so Fail must not come back to its caller.
  Fail(r.Where("unexpected element type " + std::to_string(b)));
}

MethodSignature ModuleData::DecodeMethodSignature(ByteReader& r, int depth) {
  if (depth > kMaxDepth) Fail(r.Where("signature nested too deeply"));
  MethodSignature sig;
  sig.calling_convention = r.U8();
  // The low four bits hold the kind and the upper ones flags: 0x20, an instance method, passes as
  // kind 0, while a field signature's 0x06 is refused.
  if ((sig.calling_convention & 0x0F) > 0x05) Fail(r.Where("not a method signature"));
  if (sig.IsGeneric()) sig.generic_arity = r.CompressedU32();
  uint32_t count = Count(r, "parameter");
  sig.return_type = DecodeType(r, depth + 1);
  sig.parameter_types.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The sentinel is not counted as a parameter. It records the index of the first variable
    // argument: standing before the third of three parameters, it sets sentinel to 2.
    if (r.Peek() == static_cast<uint8_t>(ElementType::kSentinel)) {
      if (sig.sentinel >= 0) Fail(r.Where("second sentinel in method signature"));
      r.U8();
      sig.sentinel = static_cast<int32_t>(i);
    }
    sig.parameter_types.push_back(DecodeType(r, depth + 1));
  }
  return sig;
}

MethodSignature ModuleData::DecodeMethodSignature(std::span<const uint8_t> blob,
                                                  std::string_view what) {
  ByteReader r(blob, what);
  return DecodeMethodSignature(r, 0);
}

const Type* ModuleData::DecodeFieldSignature(std::span<const uint8_t> blob, std::string_view what) {
  ByteReader r(blob, what);
  // Only the kind bits are compared; the upper four bits are ignored.
  if ((r.U8() & 0x0F) != 0x06) Fail(r.Where("not a field signature"));
  return DecodeType(r, 0);
}

std::vector<LocalVariable> ModuleData::DecodeLocals(std::span<const uint8_t> blob) {
  ByteReader r(blob, "local signature");
  if (r.U8() != 0x07) Fail(r.Where("not a local signature"));
  uint32_t count = Count(r, "local");
  std::vector<LocalVariable> locals(count);
  for (uint32_t i = 0; i < count; ++i) {
    LocalVariable& local = locals[i];
    local.index = i;
    std::vector<std::pair<const Type*, bool>> modifiers;
    // Pinned markers and custom modifiers may be mixed in any order before the type, so the loop
    // runs until it sees neither.
    for (;;) {
      uint8_t b = r.Peek();
      if (b == static_cast<uint8_t>(ElementType::kPinned)) {
        r.U8();
        local.pinned = true;
      } else if (b == 0x1F || b == 0x20) {
        r.U8();
        modifiers.emplace_back(TypeDefOrRefEncoded(r, 0), b == 0x1F);
      } else {
        break;
      }
    }
    const Type* type = DecodeType(r, 0);
    // Wrapping from the last modifier back to the first leaves the first one outermost, the same
    // nesting DecodeType builds for modifiers it meets itself.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
      type = Own<ModifiedType>(type, it->first, it->second);
    }
    local.type = type;
  }
  return locals;
}

std::vector<const Type*> ModuleData::DecodeMethodSpec(std::span<const uint8_t> blob) {
  ByteReader r(blob, "method instantiation");
  if (r.U8() != 0x0A) Fail(r.Where("not a method instantiation"));
  uint32_t count = Count(r, "generic argument");
  if (count == 0) Fail(r.Where("method instantiation without arguments"));
  std::vector<const Type*> arguments;
  arguments.reserve(count);
  for (uint32_t i = 0; i < count; ++i) arguments.push_back(DecodeType(r, 0));
  return arguments;
}

}  // namespace cil::internal
