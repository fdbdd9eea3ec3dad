// Feeds arbitrary bytes to the type-name parser and the registry lookup: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/type_name.h"
#include "runtime/type_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rt::ParseTypeName(text);
  rt::TypeRegistry::Instance().Find(text);
  return 0;
}
