// Fuzzing the object serialiser's reader: any bytes give an object or the serialisation fault,
// and what it reads writes back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "framework/object_serializer.h"
#include "runtime/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    rt::Ref<rt::Object> value = fw::ObjectSerializer::Deserialize(bytes);
    auto again = fw::ObjectSerializer::Serialize(value.get());
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } catch (const rt::ManagedException&) {
  }
  return 0;
}
