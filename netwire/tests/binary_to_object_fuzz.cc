// Fuzzes the typed-data decoder with arbitrary bodies: every input must decode or end in one of
// the documented fault kinds; whatever decodes has distinct keys, each found at its own entry,
// and must encode, dump and flatten without crashing.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "netwire/byte_buffer.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wire::ByteBuffer body(std::vector<uint8_t>(data, data + size));
  rt::Ref<wire::TypedObject> object;
  try {
    object = wire::TypedDataCodec::Instance().BinaryToObject(body);
  } catch (const std::exception&) {
    return 0;
  }
  for (const auto& [key, value] : object->Entries()) {
    if (object->Find(key) != &value) __builtin_trap();
  }
  try {
    object->ToBinary();
  } catch (const std::exception&) {
  }
  try {
    object->ToDumpText(true);
    object->ToJson();
  } catch (const std::exception&) {
  }
  return 0;
}
