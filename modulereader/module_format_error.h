// The one error the module reader raises for any malformed module image or symbol file.
#pragma once

#include <stdexcept>
#include <string>

namespace cil {

// Thrown for every truncated, inconsistent or out-of-range input; the message names what was
// wrong and where (table, row, offset or RVA), so a broken download can be diagnosed.
class ModuleFormatError : public std::runtime_error {
 public:
  explicit ModuleFormatError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace cil
