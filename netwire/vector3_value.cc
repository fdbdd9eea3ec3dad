// Vector3Value construction from typed data and its text form.
#include "netwire/vector3_value.h"

#include <cmath>
#include <limits>

#include "netwire/faults.h"
#include "runtime/number_format.h"

namespace wire {

namespace {

// The numeric value of an element's data; no data counts as 0.
double NumberOf(const TypedData& data) {
  // Index 0 is the empty alternative, so a null element such as the second in [1, null] gives 0
  // and no cast fault.
  if (data.index() == 0) return 0;
  if (const auto* v = std::get_if<uint8_t>(&data)) return *v;
  if (const auto* v = std::get_if<int16_t>(&data)) return *v;
  if (const auto* v = std::get_if<int32_t>(&data)) return *v;
  if (const auto* v = std::get_if<float>(&data)) return *v;
  if (const auto* v = std::get_if<int64_t>(&data)) return static_cast<double>(*v);
  if (const auto* v = std::get_if<double>(&data)) return *v;
  // The alternatives not tested above, text or a container for instance, end here; the call has to
  // throw because no value is returned after it.
  detail::ThrowCast(data, "Double");
}

// Conversion to int rounds half to even and refuses values outside the int range.
int32_t ToInt(double v) {
  // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  double r = std::nearbyint(v);
  // The range is tested after rounding, so 2147483647.4 passes and 2147483647.5 is refused. The
  // test is negated so that NaN, for which both comparisons are false, is refused as well.
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    throw OverflowFault("cannot make a vector of this value");
  }
  return static_cast<int32_t>(r);
}

}  // namespace

// The first component alone decides the kind: [1.5, 2] gives the floats (1.5, 2, 0), while [1,
// 2.5] gives the ints (1, 2, 0).
Vector3Value Vector3Value::FromArray(const TypedData& value) {
  if (const auto* array = std::get_if<rt::Ref<TypedArray>>(&value)) {
    // A JSON array or a typed array as the binary codec decodes one: 2 or 3 numbers.
    const TypedArray* elements = array->get();
    if (!elements || elements->Size() < 2 || elements->Size() > 3) {
      throw ArgumentFault("a vector needs 2 or 3 components");
    }
    const TypedData& first = elements->GetElementAt(0);
    const TypedData& second = elements->GetElementAt(1);
    // Stands in for a missing third component; it reads as 0 in both the float and the int branch.
    static const TypedData kZero = int32_t{0};
    const TypedData& third = elements->Size() == 3 ? elements->GetElementAt(2) : kZero;
    if (std::holds_alternative<double>(first) || std::holds_alternative<float>(first)) {
      return FromFloats({static_cast<float>(NumberOf(first)), static_cast<float>(NumberOf(second)),
                         static_cast<float>(NumberOf(third))});
    }
    return FromInts({ToInt(NumberOf(first)), ToInt(NumberOf(second)), ToInt(NumberOf(third))});
  }
  // Native vectors get no filled-in third component: the size check in FromInts and FromFloats
  // refuses two values.
  if (const auto* ints = std::get_if<std::vector<int32_t>>(&value)) return FromInts(*ints);
  if (const auto* floats = std::get_if<std::vector<float>>(&value)) return FromFloats(*floats);
  throw ArgumentFault("cannot make a vector of this value");
}

Vector3Value Vector3Value::FromInts(const std::vector<int32_t>& values) {
  if (values.size() != 3) throw ArgumentFault("a vector needs exactly 3 components");
  return Vector3Value(values[0], values[1], values[2]);
}

Vector3Value Vector3Value::FromFloats(const std::vector<float>& values) {
  if (values.size() != 3) throw ArgumentFault("a vector needs exactly 3 components");
  return Vector3Value(values[0], values[1], values[2]);
}

std::string Vector3Value::ToString() const {
  if (is_float_) {
    return "(" + rt::FormatNumber(floats_[0]) + ", " + rt::FormatNumber(floats_[1]) + ", " +
           rt::FormatNumber(floats_[2]) + ")";
  }
  return "(" + std::to_string(ints_[0]) + ", " + std::to_string(ints_[1]) + ", " +
         std::to_string(ints_[2]) + ")";
}

}  // namespace wire
