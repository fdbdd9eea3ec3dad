// The module reader: reads an ECMA-335 CIL module image (and optionally its symbol file) from a
// byte buffer into an object model for the interpreter.
//
// API overview
//   auto module = cil::Module::Read(bytes);          // headers and tables only (deferred)
//   module->ReadSymbols(pdb_or_mdb_bytes);           // optional; checks the symbol file's id
//   for (const cil::TypeDefinition* t : module->Types()) ...   // top-level types, module order
//   t->Methods(), t->Fields(), t->NestedTypes(), t->BaseType(), t->Interfaces()
//   const cil::MethodBody* body = method->Body();    // decoded on first use, then cached
//   for (const cil::Instruction& i : body->Instructions()) ...  // offset, code, operand
//   module->ResolveType(token) / ResolveMethod / ResolveField / ResolveString / ResolveMember
//
// Everything is decoded on first use and cached: one object per token, so asking twice gives
// the same pointer. Objects live as long as their Module. A Module is not thread-safe; use it
// from one thread at a time. Every malformed input raises cil::ModuleFormatError.
//
// Naming grammar (Type::FullName, used for every type lookup by name)
//   name        := plain | nested | instance | array | byref | pointer | param | fnptr
//   plain       := Ns "." Name  |  Name               (no leading dot without a namespace)
//   nested      := name-of-outer "/" Name             (the namespace is the outermost type's)
//   Name        keeps a generic definition's back-tick arity: "List`1"
//   instance    := name-of-definition "<" arg ("," arg)* ">"   (arguments' full names)
//   array       := element "[]" (vector) | element "[" ","*(rank-1) "]" | element "[*]" (rank 1)
//   byref       := element "&"
//   pointer     := element "*"
//   param       := "!" n (a type's generic parameter n) | "!!" n (a method's)
//   fnptr       := "method " return " *(" params joined by "," ")"
//   Primitives are named as their System types: "System.Int32", "System.String",
//   "System.Object", "System.Void", "System.IntPtr", "System.TypedReference".
//   Custom modifiers (modreq/modopt) do not appear in names.
//   Examples: "Game.Deck/Card", "System.Collections.Generic.Dictionary`2<System.String,
//   System.Int32>", "System.Int32[]", "System.Int32&", "!0", "!!1".
//   Methods: "Ret Decl::Name(P1,P2)" (Name<A1,A2> for a generic instance); fields:
//   "Type Decl::Name".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modulereader/members.h"
#include "modulereader/method_body.h"
#include "modulereader/module_format_error.h"
#include "modulereader/opcodes.h"
#include "modulereader/symbols.h"
#include "modulereader/types.h"

namespace cil {

// What an ldtoken operand (or any member token) names.
using Member = std::variant<const Type*, const FieldReference*, const MethodReference*>;

class Module {
 public:
  // Opens an image: reads the PE headers, the CLI header, the metadata root, the stream headers
  // and the table layout; everything else waits for first use.
  static std::unique_ptr<Module> Read(std::vector<uint8_t> image);
  static std::unique_ptr<Module> Read(std::span<const uint8_t> image);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::string_view Name() const;  // the Module row's name, e.g. "Game.dll"
  const std::array<uint8_t, 16>& Mvid() const;
  // The id of the symbol file the image was built with (its CodeView debug entry), if any.
  std::optional<std::array<uint8_t, 16>> DebugId() const;
  Token EntryPoint() const;
  const AssemblyName* Assembly() const;  // nullptr for a module without an Assembly row
  std::span<const AssemblyName* const> AssemblyReferences() const;
  // The top-level type definitions in module order (nested types are reached through them).
  std::span<const TypeDefinition* const> Types() const;
  uint32_t TypeDefinitionCount() const;
  uint32_t MethodDefinitionCount() const;

  // Token resolution; a token of the wrong table or out of range raises ModuleFormatError.
  const Type* ResolveType(Token token) const;               // TypeDef, TypeRef, TypeSpec
  const MethodReference* ResolveMethod(Token token) const;  // MethodDef, MemberRef, MethodSpec
  const FieldReference* ResolveField(Token token) const;    // Field, MemberRef
  Member ResolveMember(Token token) const;
  const std::u16string& ResolveString(Token token) const;      // 0x70 user-string token
  const MethodSignature& ResolveSignature(Token token) const;  // StandAloneSig (call site)
  const GenericParameter* ResolveGenericParameter(Token token) const;

  // Attaches symbols through `provider` (format detection by default), after reading every
  // method's record so that a damaged file is refused here (ModuleFormatError, nothing attached)
  // rather than when a body is decoded. Must come before the first method body is decoded
  // (std::logic_error otherwise), since bodies are cached.
  void ReadSymbols(std::span<const uint8_t> symbols,
                   const SymbolReaderProvider& provider = DefaultSymbolReaderProvider());
  void AttachSymbols(std::unique_ptr<SymbolReader> reader);
  const SymbolReader* Symbols() const;

 private:
  explicit Module(std::vector<uint8_t> image);
  std::unique_ptr<internal::ModuleData> data_;
};

}  // namespace cil
