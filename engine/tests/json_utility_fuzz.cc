// Fuzz target: JSON-to-record mapping of arbitrary text either fills a record or throws
// JsonError, never crashes or recurses without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/json_utility.h"

namespace {

struct Leaf : rt::Object {
  std::string name;
  int32_t size = 0;
  static void DescribeJson(engine::JsonFields<Leaf>& f) {
    f.Field("name", &Leaf::name).Field("size", &Leaf::size);
  }
};

struct Root : rt::Object {
  bool flag = false;
  double ratio = 0;
  std::vector<std::string> tags;
  std::vector<rt::Ref<Leaf>> leaves;
  rt::Ref<Leaf> main;
  static void DescribeJson(engine::JsonFields<Root>& f) {
    f.Field("flag", &Root::flag)
        .Field("ratio", &Root::ratio)
        .Field("tags", &Root::tags)
        .Field("leaves", &Root::leaves)
        .Field("main", &Root::main);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    engine::JsonUtility::FromJson<Root>(
        std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const engine::JsonError&) {
  }
  return 0;
}
