// System.Random: a seeded pseudo-random source. A seed gives the same sequence on every run of
// this runtime (not the reference platform's sequence); bounded draws are uniform.
#include <cstdint>
#include <random>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"

namespace rt {

namespace {

class Random final : public Object {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}

  // Uniform in [0, bound); bound > 0.
  uint64_t Below(uint64_t bound) {
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(engine_);
  }

  int32_t Next() { return static_cast<int32_t>(Below(INT32_MAX)); }

  int32_t Next(int32_t max) {
    if (max < 0) {
      Throw(ExceptionKind::kArgumentOutOfRange,
            "'maxValue' must be greater than zero.\nParameter name: maxValue");
    }
    return max == 0 ? 0 : static_cast<int32_t>(Below(static_cast<uint64_t>(max)));
  }

  int32_t Next(int32_t min, int32_t max) {
    if (min > max) {
      Throw(ExceptionKind::kArgumentOutOfRange,
            "'minValue' cannot be greater than maxValue.\nParameter name: minValue");
    }
    const int64_t range = static_cast<int64_t>(max) - min;
    if (range == 0) return min;
    return static_cast<int32_t>(min + static_cast<int64_t>(Below(static_cast<uint64_t>(range))));
  }

  // Uniform in [0, 1): the top 53 bits of a draw.
  double NextDouble() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  void NextBytes(const Ref<Array>& buffer) {
    if (!buffer)
      Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: buffer");
    uint8_t* bytes = buffer->Data<uint8_t>();
    for (int32_t i = 0; i < buffer->Length(); ++i) bytes[i] = static_cast<uint8_t>(engine_() >> 56);
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace

void RegisterRandom(TypeRegistry& registry) {
  ClassBinder<Random>(registry, {.full_name = "System.Random"})
      .Constructor([] { return MakeRef<Random>(std::random_device{}()); })
      .Constructor([](int32_t seed) { return MakeRef<Random>(static_cast<uint32_t>(seed)); })
      .Method("Next", [](Random& r) { return r.Next(); })
      .Method("Next", [](Random& r, int32_t max) { return r.Next(max); })
      .Method("Next", [](Random& r, int32_t min, int32_t max) { return r.Next(min, max); })
      .Method("NextDouble", [](Random& r) { return r.NextDouble(); })
      .Method("NextBytes", [](Random& r, Ref<Array> buffer) { r.NextBytes(buffer); },
              {.parameters = {TypeRef("System.Byte[]")}});
}

}  // namespace rt
