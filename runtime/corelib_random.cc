// System.Random: the platform's subtractive generator, so a seed gives the platform's sequence
// (replays and seeded deals depend on it); and Environment.TickCount, the clock it seeds from.
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"

namespace rt {

namespace {

constexpr int32_t kBig = INT32_MAX;
constexpr int32_t kSeed = 161803398;

// Subtraction as the 32-bit arithmetic of the generator wraps it.
int32_t Minus(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

class Random final : public Object {
 public:
  explicit Random(int32_t seed) {
    const int32_t sub = seed == INT32_MIN ? INT32_MAX : std::abs(seed);
    int32_t mj = kSeed - sub;
    seed_[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
      const int ii = (21 * i) % 55;
      seed_[ii] = mk;
      mk = Minus(mj, mk);
      if (mk < 0) mk += kBig;
      mj = seed_[ii];
    }
    for (int k = 0; k < 4; ++k) {
      for (int i = 1; i < 56; ++i) {
        seed_[i] = Minus(seed_[i], seed_[1 + (i + 30) % 55]);
        if (seed_[i] < 0) seed_[i] += kBig;
      }
    }
  }

  int32_t Next() { return InternalSample(); }

  int32_t Next(int32_t max) {
    if (max < 0) {
      Throw(ExceptionKind::kArgumentOutOfRange,
            "'maxValue' must be greater than zero.\nParameter name: maxValue");
    }
    return static_cast<int32_t>(Sample() * max);
  }

  int32_t Next(int32_t min, int32_t max) {
    if (min > max) {
      Throw(ExceptionKind::kArgumentOutOfRange,
            "'minValue' cannot be greater than maxValue.\nParameter name: minValue");
    }
    const int64_t range = static_cast<int64_t>(max) - min;
    if (range <= INT32_MAX)
      return static_cast<int32_t>(Sample() * static_cast<double>(range)) + min;
    int32_t r = InternalSample();
    if (InternalSample() % 2 == 0) r = -r;
    double d = static_cast<double>(r) + (INT32_MAX - 1);
    d /= 2.0 * INT32_MAX - 1;
    return static_cast<int32_t>(static_cast<int64_t>(d * static_cast<double>(range)) + min);
  }

  double NextDouble() { return Sample(); }

  void NextBytes(const Ref<Array>& buffer) {
    if (!buffer)
      Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: buffer");
    uint8_t* bytes = buffer->Data<uint8_t>();
    for (int32_t i = 0; i < buffer->Length(); ++i) {
      bytes[i] = static_cast<uint8_t>(InternalSample() % 256);
    }
  }

 private:
  int32_t InternalSample() {
    if (++next_ >= 56) next_ = 1;
    if (++next_p_ >= 56) next_p_ = 1;
    int32_t r = Minus(seed_[next_], seed_[next_p_]);
    if (r == kBig) --r;
    if (r < 0) r += kBig;
    seed_[next_] = r;
    return r;
  }
  double Sample() { return InternalSample() * (1.0 / kBig); }

  int32_t seed_[56] = {};
  int next_ = 0;
  int next_p_ = 21;
};

// The millisecond tick count the parameterless constructor seeds with.
int32_t TickSeed() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

void RegisterRandom(TypeRegistry& registry) {
  ClassBinder<Random>(registry, {.full_name = "System.Random"})
      .Constructor([] { return MakeRef<Random>(TickSeed()); })
      .Constructor([](int32_t seed) { return MakeRef<Random>(seed); })
      .Method("Next", [](Random& r) { return r.Next(); })
      .Method("Next", [](Random& r, int32_t max) { return r.Next(max); })
      .Method("Next", [](Random& r, int32_t min, int32_t max) { return r.Next(min, max); })
      .Method("NextDouble", [](Random& r) { return r.NextDouble(); })
      .Method("NextBytes", [](Random& r, Ref<Array> buffer) { r.NextBytes(buffer); },
              {.parameters = {TypeRef("System.Byte[]")}});
  ClassBinder<Object>(registry.Define({.full_name = "System.Environment", .is_abstract = true}))
      .StaticProperty("TickCount", [] { return TickSeed(); });
}

}  // namespace rt
