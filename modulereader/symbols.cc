// Symbol format detection and the provider that dispatches on it.
#include "modulereader/symbols.h"

#include "modulereader/module_format_error.h"

namespace cil {

// Recognises a symbol file by its leading bytes and hands it to the matching provider. A length
// test precedes each comparison, so short or empty input has no format, which the default provider
// reports as ModuleFormatError.
std::optional<SymbolFormat> DetectSymbolFormat(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kMetadata[] = {0x42, 0x53, 0x4A, 0x42};  // "BSJB"
  static constexpr uint8_t kMdb[] = {0x14, 0xA6, 0x7F, 0xFD, 0x23, 0x26, 0xE8, 0x45};
  if (bytes.size() >= sizeof kMdb && std::equal(std::begin(kMdb), std::end(kMdb), bytes.begin())) {
    return SymbolFormat::kMdb;
  }
  if (bytes.size() >= sizeof kMetadata &&
      std::equal(std::begin(kMetadata), std::end(kMetadata), bytes.begin())) {
    return SymbolFormat::kPortablePdb;
  }
  return std::nullopt;
}

std::unique_ptr<SymbolReader> DefaultSymbolReaderProvider::GetSymbolReader(
    const Module& module, std::span<const uint8_t> bytes) const {
  // 0xFF matches no case, so an unrecognised format leaves the switch and reaches the throw. A new
  // format needs its own case here.
  switch (DetectSymbolFormat(bytes).value_or(static_cast<SymbolFormat>(0xFF))) {
    case SymbolFormat::kPortablePdb:
      return PortablePdbReaderProvider().GetSymbolReader(module, bytes);
    case SymbolFormat::kMdb:
      return MdbReaderProvider().GetSymbolReader(module, bytes);
  }
  throw ModuleFormatError("symbol file is neither a Portable PDB nor an mdb file");
}

}  // namespace cil
