// Symbol files: one provider interface over the Portable PDB and the Mono .mdb formats. Given
// the module and the symbol bytes, a provider makes a reader that attaches sequence points and
// local names to method bodies as they are decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modulereader/method_body.h"

namespace cil {

class Module;

struct LocalName {
  uint32_t index = 0;  // the local's slot
  std::string name;
};

struct MethodSymbols {
  std::vector<SequencePoint> sequence_points;  // in offset order
  std::vector<LocalName> locals;
};

// Reads the symbols of one method; documents live as long as the reader.
class SymbolReader {
 public:
  virtual ~SymbolReader() = default;
  // The method's points and local names; empty when the file has none for it. A malformed
  // record raises ModuleFormatError.
  virtual MethodSymbols Read(Token method) const = 0;
  virtual std::span<const Document> Documents() const = 0;
};

class SymbolReaderProvider {
 public:
  virtual ~SymbolReaderProvider() = default;
  // Checks that the bytes are a symbol file of this provider's format that belongs to
  // `module` (its id matches), and makes a reader over a copy of them. Raises
  // ModuleFormatError otherwise.
  virtual std::unique_ptr<SymbolReader> GetSymbolReader(const Module& module,
                                                        std::span<const uint8_t> bytes) const = 0;
};

enum class SymbolFormat : uint8_t { kPortablePdb, kMdb };

// The format the first bytes announce; none for anything else.
std::optional<SymbolFormat> DetectSymbolFormat(std::span<const uint8_t> bytes);

class PortablePdbReaderProvider final : public SymbolReaderProvider {
 public:
  std::unique_ptr<SymbolReader> GetSymbolReader(const Module& module,
                                                std::span<const uint8_t> bytes) const override;
};

class MdbReaderProvider final : public SymbolReaderProvider {
 public:
  std::unique_ptr<SymbolReader> GetSymbolReader(const Module& module,
                                                std::span<const uint8_t> bytes) const override;
};

// Picks the format from the first bytes.
class DefaultSymbolReaderProvider final : public SymbolReaderProvider {
 public:
  std::unique_ptr<SymbolReader> GetSymbolReader(const Module& module,
                                                std::span<const uint8_t> bytes) const override;
};

}  // namespace cil
