// The primitives' members (ToString with a format, Parse, TryParse, Equals, CompareTo, the
// floating-point tests, Char's classification), the invariant culture the module may pass as a
// format provider, and Math.
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/corelib_collections.h"
#include "runtime/corelib_format.h"
#include "runtime/corelib_text.h"
#include "runtime/exception.h"
#include "runtime/number_format.h"
#include "runtime/string.h"

namespace rt {

// Turns a failed parse status into the matching exception. Overflow gets a message that ends in
// type_phrase, such as "too small for an Int32."; every other status becomes a format error, so
// call it only once the status is known not to be kOk. ParseOrThrow and the hexadecimal path in
// ParseWithStyle both report through here, which keeps their wording the same.
void ThrowParseFault(ParseStatus status, const char* type_phrase) {
  if (status == ParseStatus::kOverflow) {
    Throw(ExceptionKind::kOverflow,
          std::string("Value was either too large or too small for ") + type_phrase + ".");
  }
  Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
}

namespace {

// System.Globalization.CultureInfo: every culture the module can ask for formats as the
// invariant culture does, which is how the host formats numbers.
class CultureInfo final : public Object {
 public:
  Ref<String> ToString() const override { return String::Empty(); }
};

// The culture is created on the first call and kept in a function-local static, so
// InvariantCulture and CurrentCulture hand out the same object on every read.
Ref<CultureInfo> Invariant() {
  static Ref<CultureInfo> culture = MakeRef<CultureInfo>();
  return culture;
}

// The primary template is declared but not defined, so using Names with a type that has no entry
// below fails to compile instead of producing a vague message.
template <typename T>
struct Names;
// kManaged completes the CompareTo message about a wrong argument type, while kPhrase carries its
// own article because it is appended directly after "too small for ".
#define RT_NAMES(T, managed, phrase)                 \
  template <>                                        \
  struct Names<T> {                                  \
    static constexpr const char* kManaged = managed; \
    static constexpr const char* kPhrase = phrase;   \
  };
RT_NAMES(int8_t, "SByte", "a signed byte")
RT_NAMES(uint8_t, "Byte", "an unsigned byte")
RT_NAMES(int16_t, "Int16", "an Int16")
RT_NAMES(uint16_t, "UInt16", "a UInt16")
RT_NAMES(int32_t, "Int32", "an Int32")
RT_NAMES(uint32_t, "UInt32", "a UInt32")
RT_NAMES(int64_t, "Int64", "an Int64")
RT_NAMES(uint64_t, "UInt64", "a UInt64")
RT_NAMES(float, "Single", "a Single")
RT_NAMES(double, "Double", "a Double")
#undef RT_NAMES

template <typename T>
T ParseOrThrow(const Ref<String>& text) {
  // The null test has to come first because the text is dereferenced for its UTF-8 form just
  // below.
  if (!text) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: s");
  T value{};
  ParseStatus status = ParseNumber(text->ToUtf8(), &value);
  if (status != ParseStatus::kOk) ThrowParseFault(status, Names<T>::kPhrase);
  return value;
}

// The non-throwing counterpart of ParseOrThrow. Null, malformed and out-of-range text all return
// false, with no way for the caller to tell them apart.
template <typename T>
bool TryParse(const Ref<String>& text, T& value) {
  // The output is zeroed before anything can fail. Parsing then goes into a separate local, so
  // value ends up as either zero or a fully parsed number, whatever ParseNumber leaves behind on
  // failure.
  value = T{};
  if (!text) return false;
  T parsed{};
  if (ParseNumber(text->ToUtf8(), &parsed) != ParseStatus::kOk) return false;
  value = parsed;
  return true;
}

// Compares against a boxed value of unknown type. Null sorts before every number, hence 1, and a
// box of another primitive type is refused: an Int32 compared with a boxed Int64 throws instead of
// being converted. CompareValues is therefore reached only with two values of the same type.
template <typename T>
int32_t CompareTo(T a, const Ref<Object>& other) {
  if (!other) return 1;
  if (other->GetType() != PrimitiveTypeOf<T>()) {
    Throw(ExceptionKind::kArgument,
          std::string("Object must be of type ") + Names<T>::kManaged + ".");
  }
  return CompareValues(Box(a), other);
}

// System.Globalization.NumberStyles: only the hexadecimal specifier changes how integers parse
// here; the other flags allow what the plain Parse allows.
enum class NumberStyles : int32_t {
  kNone = 0,
  kAllowLeadingWhite = 1,
  kAllowTrailingWhite = 2,
  kAllowLeadingSign = 4,
  kAllowTrailingSign = 8,
  kAllowParentheses = 16,
  kAllowDecimalPoint = 32,
  kAllowThousands = 64,
  kAllowExponent = 128,
  kAllowCurrencySymbol = 256,
  kAllowHexSpecifier = 512,
  // The composite styles are sums of the single bits above: Integer is 1 + 2 + 4, HexNumber is 512
  // + 2 + 1, and Float is 128 + 32 + 4 + 2 + 1. Currency is every bit below the hexadecimal one
  // except the exponent, and Any adds that back.
  kInteger = 7,
  kHexNumber = 515,
  kNumber = 111,
  kFloat = 167,
  kCurrency = 383,
  kAny = 511,
};

// Hexadecimal digits (white space around them as the style allows) fill the type's bits, as
// the platform reads "ff" for a byte; anything else parses as Parse(s) does.
template <typename T>
T ParseWithStyle(const Ref<String>& s, NumberStyles style) {
  const int32_t bits = static_cast<int32_t>(style);
  // Without the hexadecimal bit the remaining flags are ignored, and ParseOrThrow makes its own
  // null check.
  if (!(bits & static_cast<int32_t>(NumberStyles::kAllowHexSpecifier))) return ParseOrThrow<T>(s);
  if (!s) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: s");
  // The view points into the characters of s, so trimming only moves its ends and copies nothing;
  // s must stay alive while text is in use.
  std::u16string_view text = s->View();
  if (bits & static_cast<int32_t>(NumberStyles::kAllowLeadingWhite)) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  }
  if (bits & static_cast<int32_t>(NumberStyles::kAllowTrailingWhite)) {
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  }
  using U = std::make_unsigned_t<T>;
  // Digits accumulate in the unsigned type of the same width, so the top bit can be filled without
  // signed overflow.
  U value = 0;
  // Tested after trimming, so text made only of white space is a format error too; otherwise the
  // loop would not run and the result would be 0.
  if (text.empty()) Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
  for (char16_t c : text) {
    int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
    // A sign, a "0x" prefix or white space between digits ends here, since only hexadecimal digits
    // are accepted.
    if (digit < 0) Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
    // Checks before shifting that the top four bits are still clear. For a byte the limit is 255
    // >> 4 = 15: "ff" reaches 15, passes, and becomes 255, while "100" reaches 16 after two digits
    // and overflows on the third. Leading zeros keep the value at 0, so they cost nothing.
    if (value > static_cast<U>(std::numeric_limits<U>::max() >> 4)) {
      ThrowParseFault(ParseStatus::kOverflow, Names<T>::kPhrase);
    }
    // Types narrower than int are promoted by the shift, so the result is cast back to U; the
    // check above ensures no set bit is lost.
    value = static_cast<U>(value << 4 | static_cast<U>(digit));
  }
  // Reinterprets the bits for signed types: "ff" parsed as a signed byte gives 255 in U and
  // returns -1.
  return static_cast<T>(value);
}

// Adds the shared members to one numeric type, then the ones that only integers or only
// floating-point types have. The overloads taking a format provider accept it as a plain Object
// and ignore it, so formatting and parsing give the same result whichever culture is passed.
template <typename T>
void BindNumber(TypeRegistry& registry) {
  Type* type = PrimitiveTypeOf<T>();
  // Looks up the interface that BindCulture defines, so BindCulture has to run before any number
  // is bound.
  Type* provider = registry.Find("System.IFormatProvider");
  // A null format string is passed on as an empty one, so both format overloads treat the two
  // alike.
  auto format = [](T self, Ref<String> f) {
    return String::FromUtf8(FormatNumber(self, f ? f->ToUtf8() : std::string()));
  };
  ClassBinder<Object> binder(type);
  binder
      .Method("ToString",
              [format](Object& self, Ref<String> f) { return format(Unbox<T>(&self), f); })
      .Method("ToString", [](Object& self, Ref<Object>) { return self.ToString(); },
              {.parameters = {provider}})
      .Method(
          "ToString",
          [format](Object& self, Ref<String> f, Ref<Object>) { return format(Unbox<T>(&self), f); },
          {.parameters = {TypeRef(), provider}})
      .Method("Equals", [](Object& self, T other) { return Box(other)->Equals(&self); })
      .Method("CompareTo",
              [](Object& self, T other) { return CompareValues(Ref<Object>(&self), Box(other)); })
      .Method("CompareTo",
              [](Object& self, Ref<Object> other) { return CompareTo(Unbox<T>(&self), other); })
      .StaticMethod("Parse", [](Ref<String> s) { return ParseOrThrow<T>(s); })
      .StaticMethod("Parse", [](Ref<String> s, Ref<Object>) { return ParseOrThrow<T>(s); },
                    {.parameters = {TypeRef(), provider}})
      .StaticMethod("TryParse", [](Ref<String> s, T& value) { return TryParse(s, value); });
  // Must be a compile-time test: ParseWithStyle uses make_unsigned_t, which does not accept float
  // or double.
  if constexpr (std::is_integral_v<T>) {
    binder.StaticMethod(
        "Parse", [](Ref<String> s, NumberStyles style) { return ParseWithStyle<T>(s, style); });
  }
  if constexpr (std::is_floating_point_v<T>) {
    binder.StaticMethod("IsNaN", [](T v) { return std::isnan(v); })
        .StaticMethod("IsInfinity", [](T v) { return std::isinf(v); })
        .StaticMethod("IsPositiveInfinity", [](T v) { return std::isinf(v) && v > 0; })
        .StaticMethod("IsNegativeInfinity", [](T v) { return std::isinf(v) && v < 0; });
  }
}

// The tuple pointer exists only so the compiler can deduce the list of types. It is passed as null
// and not read, and the fold binds the types in the order listed.
template <typename... T>
void BindNumbers(TypeRegistry& registry, std::tuple<T...>*) {
  (BindNumber<T>(registry), ...);
}

void BindBooleanAndChar(TypeRegistry& registry) {
  // Boolean.Parse ignores white space and NULs around the word, in any case.
  auto parse = [](const Ref<String>& s, bool* out) {
    // Expects s to be non-null, which both callers check first. Writes *out only when a word is
    // recognized and leaves it alone otherwise.
    std::u16string_view view = s->View();
    auto skip = [](char16_t c) { return c == 0 || IsWhiteSpace(c); };
    while (!view.empty() && skip(view.front())) view.remove_prefix(1);
    while (!view.empty() && skip(view.back())) view.remove_suffix(1);
    // The lowered copy is compared whole, so " TRUE " matches but "true1" or "1" does not.
    std::u16string text = ToLowerInvariant(view);
    // The comma expression stores the parsed value and then returns true for success; on the next
    // line the stored value is false but the returned one is still true.
    if (text == u"true") return *out = true, true;
    if (text == u"false") return *out = false, true;
    return false;
  };
  ClassBinder<Object>(registry.Core().Boolean)
      .StaticReadOnlyField("TrueString", [] { return String::FromUtf8("True"); })
      .StaticReadOnlyField("FalseString", [] { return String::FromUtf8("False"); })
      .Method("Equals", [](Object& self, bool other) { return Unbox<bool>(&self) == other; })
      .Method("CompareTo", [](Object& self,
                              bool other) { return CompareValues(Ref<Object>(&self), Box(other)); })
      .StaticMethod(
          "Parse",
          [parse](Ref<String> s) {
            if (!s)
              Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: value");
            // Left unset on purpose: it is read only after parse succeeds, and parse assigns it on
            // every successful path.
            bool value;
            if (!parse(s, &value)) {
              Throw(ExceptionKind::kFormat, "String was not recognized as a valid Boolean.");
            }
            return value;
          })
      .StaticMethod("TryParse", [parse](Ref<String> s, bool& value) {
        // Assigned before parsing because parse does not touch its output on failure, so null or
        // unrecognized text yields false in both the result and value.
        value = false;
        return s && parse(s, &value);
      });
  ClassBinder<Object>(registry.Core().Char)
      .Method("Equals",
              [](Object& self, char16_t other) { return Unbox<char16_t>(&self) == other; })
      .Method("CompareTo",
              [](Object& self, char16_t other) {
                return CompareValues(Ref<Object>(&self), Box(other));
              })
      .StaticMethod("IsWhiteSpace", [](char16_t c) { return IsWhiteSpace(c); })
      .StaticMethod("IsLetter", [](char16_t c) { return IsLetter(c); })
      .StaticMethod("IsDigit", [](char16_t c) { return IsDigit(c); })
      .StaticMethod("IsLetterOrDigit", [](char16_t c) { return IsLetter(c) || IsDigit(c); })
      .StaticMethod("IsUpper", [](char16_t c) { return IsUpper(c); })
      .StaticMethod("IsLower", [](char16_t c) { return IsLower(c); })
      .StaticMethod("IsPunctuation", [](char16_t c) { return IsPunctuation(c); })
      // The decimal digits' values; -1 for every other character.
      .StaticMethod("GetNumericValue",
                    [](char16_t c) { return IsDigit(c) && c <= u'9' ? double(c - u'0') : -1.0; })
      .StaticMethod("ToUpper", [](char16_t c) { return ToUpperInvariant(c); })
      .StaticMethod("ToLower", [](char16_t c) { return ToLowerInvariant(c); })
      .StaticMethod("ToUpperInvariant", [](char16_t c) { return ToUpperInvariant(c); })
      .StaticMethod("ToLowerInvariant", [](char16_t c) { return ToLowerInvariant(c); })
      .StaticMethod("ToString", [](char16_t c) { return String::FromUtf16(std::u16string(1, c)); })
      .StaticMethod("Parse", [](Ref<String> s) {
        if (!s) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: s");
        // Covers the empty string as well as longer ones, so CharAt(0) below has a character to
        // read.
        if (s->Length() != 1)
          Throw(ExceptionKind::kFormat, "String must be exactly one character long.");
        return s->CharAt(0);
      });
}

// Publishes the enum under its managed name, with composites such as HexNumber listed beside the
// single bits. A member added to NumberStyles needs a pair here to be visible to the module.
void BindNumberStyles(TypeRegistry& registry) {
  BindEnum<NumberStyles>(
      registry, {.full_name = "System.Globalization.NumberStyles", .kind = TypeKind::kEnum},
      {{"None", NumberStyles::kNone},
       {"AllowLeadingWhite", NumberStyles::kAllowLeadingWhite},
       {"AllowTrailingWhite", NumberStyles::kAllowTrailingWhite},
       {"AllowLeadingSign", NumberStyles::kAllowLeadingSign},
       {"AllowTrailingSign", NumberStyles::kAllowTrailingSign},
       {"AllowParentheses", NumberStyles::kAllowParentheses},
       {"AllowDecimalPoint", NumberStyles::kAllowDecimalPoint},
       {"AllowThousands", NumberStyles::kAllowThousands},
       {"AllowExponent", NumberStyles::kAllowExponent},
       {"AllowCurrencySymbol", NumberStyles::kAllowCurrencySymbol},
       {"AllowHexSpecifier", NumberStyles::kAllowHexSpecifier},
       {"Integer", NumberStyles::kInteger},
       {"HexNumber", NumberStyles::kHexNumber},
       {"Number", NumberStyles::kNumber},
       {"Float", NumberStyles::kFloat},
       {"Currency", NumberStyles::kCurrency},
       {"Any", NumberStyles::kAny}},
      true);
}

void BindCulture(TypeRegistry& registry) {
  // Defined before the class because Implements needs the interface's Type, and BindNumber later
  // finds the same interface by name.
  Type* provider =
      registry.Define({.full_name = "System.IFormatProvider", .kind = TypeKind::kInterface});
  ClassBinder<CultureInfo>(registry, {.full_name = "System.Globalization.CultureInfo"})
      .Implements(provider)
      .StaticProperty("InvariantCulture", [] { return Invariant(); })
      .StaticProperty("CurrentCulture", [] { return Invariant(); })
      .Property("Name", [](const CultureInfo&) { return std::string(); });
}

enum class MidpointRounding : int32_t { kToEven = 0, kAwayFromZero = 1 };

// Scales the value so the wanted digits become the integer part, rounds that, and scales back.
// With 2 digits 0.125 becomes 12.5, which gives 0.12 for kToEven and 0.13 for kAwayFromZero. NaN
// passes through the arithmetic and stays NaN, and infinities return at the magnitude test.
double RoundToDigits(double value, int32_t digits, MidpointRounding mode) {
  // Checked before the early return below, so a bad digit count throws even for huge or infinite
  // values.
  if (digits < 0 || digits > 15) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Rounding digits must be between 0 and 15, inclusive.\nParameter name: digits");
  }
  // Beyond this magnitude a double has no fractional digits left to round.
  if (std::fabs(value) >= 1e16) return value;
  const double power = std::pow(10.0, digits);
  double scaled = value * power;
  if (mode == MidpointRounding::kAwayFromZero) {
    double integral;
    const double fraction = std::modf(scaled, &integral);
    // modf gives both parts the sign of the input, so the step away from zero follows the
    // fraction: -2.5 splits into -2 and -0.5 and becomes -3.
    if (std::fabs(fraction) >= 0.5) integral += fraction < 0 ? -1 : 1;
    scaled = integral;
  } else {
    // nearbyint follows the current floating-point rounding mode. The default mode sends halves to
    // the even neighbour, 2.5 to 2 and 3.5 to 4, so this relies on that mode being in force.
    scaled = std::nearbyint(scaled);
  }
  return scaled / power;
}

template <typename T>
T AbsChecked(T value) {
  // The minimum has no positive counterpart: for int8_t, -128 would need 128, above the maximum of
  // 127. For int32_t and int64_t the negation itself would be undefined behaviour.
  if (value == std::numeric_limits<T>::min()) {
    Throw(ExceptionKind::kOverflow,
          "Negating the minimum value of a twos complement number is invalid.");
  }
  return value < 0 ? static_cast<T>(-value) : value;
}

template <typename T>
int32_t SignOf(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    // NaN fails both comparisons below, so without this test it would be reported as 0.
    if (std::isnan(value)) {
      Throw(ExceptionKind::kArithmetic,
            "Function does not accept floating point Not-a-Number values.");
    }
  }
  return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Adds Max, Min and Clamp overloads for one type to the binder it is given, so BindMath calls it
// once for each numeric type.
template <typename T>
void BindMinMax(ClassBinder<Object>& math) {
  // Only floating-point types need the NaN test; integers use the bare comparison.
  if constexpr (std::is_floating_point_v<T>) {
    // NaN wins, and ties return the second argument, as the platform's do.
    math.StaticMethod("Max", [](T a, T b) { return a > b || std::isnan(a) ? a : b; })
        .StaticMethod("Min", [](T a, T b) { return a < b || std::isnan(a) ? a : b; });
  } else {
    math.StaticMethod("Max", [](T a, T b) { return a > b ? a : b; })
        .StaticMethod("Min", [](T a, T b) { return a < b ? a : b; });
  }
  math.StaticMethod("Clamp", [](T value, T min, T max) {
    // Without this check reversed bounds would quietly give an answer: Clamp(5, 10, 0) would
    // return 10. A NaN bound does not trip it, because comparisons with NaN are false, and that
    // bound then has no effect.
    if (min > max) {
      Throw(ExceptionKind::kArgument, "'" + Box(min)->ToString()->ToUtf8() +
                                          "' cannot be greater than " +
                                          Box(max)->ToString()->ToUtf8() + ".");
    }
    // A NaN value fails both comparisons and is returned unchanged.
    return value < min ? min : value > max ? max : value;
  });
}

void BindMath(TypeRegistry& registry) {
  BindEnum<MidpointRounding>(
      registry, {.full_name = "System.MidpointRounding", .kind = TypeKind::kEnum},
      {{"ToEven", MidpointRounding::kToEven}, {"AwayFromZero", MidpointRounding::kAwayFromZero}});
  // Math has no instance members, so its class is defined as abstract and everything below is
  // bound as a static method.
  ClassBinder<Object> math(registry.Define({.full_name = "System.Math", .is_abstract = true}));
  // The integer overloads throw on the type's minimum, while fabs simply clears the sign and
  // cannot overflow.
  math.StaticMethod("Abs", &AbsChecked<int8_t>)
      .StaticMethod("Abs", &AbsChecked<int16_t>)
      .StaticMethod("Abs", &AbsChecked<int32_t>)
      .StaticMethod("Abs", &AbsChecked<int64_t>)
      .StaticMethod("Abs", [](float v) { return std::fabs(v); })
      .StaticMethod("Abs", [](double v) { return std::fabs(v); })
      .StaticMethod("Sign", &SignOf<int8_t>)
      .StaticMethod("Sign", &SignOf<int16_t>)
      .StaticMethod("Sign", &SignOf<int32_t>)
      .StaticMethod("Sign", &SignOf<int64_t>)
      .StaticMethod("Sign", &SignOf<float>)
      .StaticMethod("Sign", &SignOf<double>);
  BindMinMax<uint8_t>(math);
  BindMinMax<int8_t>(math);
  BindMinMax<int16_t>(math);
  BindMinMax<uint16_t>(math);
  BindMinMax<int32_t>(math);
  BindMinMax<uint32_t>(math);
  BindMinMax<int64_t>(math);
  BindMinMax<uint64_t>(math);
  BindMinMax<float>(math);
  BindMinMax<double>(math);
  math.StaticMethod("Floor", [](double v) { return std::floor(v); })
      .StaticMethod("Ceiling", [](double v) { return std::ceil(v); })
      .StaticMethod("Truncate", [](double v) { return std::trunc(v); })
      .StaticMethod("Round", [](double v) { return std::nearbyint(v); })
      .StaticMethod("Round",
                    [](double v, int32_t digits) {
                      // Omitting the mode means halves go to the even neighbour, matching the
                      // one-argument Round.
                      return RoundToDigits(v, digits, MidpointRounding::kToEven);
                    })
      .StaticMethod("Round",
                    [](double v, MidpointRounding mode) { return RoundToDigits(v, 0, mode); })
      .StaticMethod("Round", &RoundToDigits)
      .StaticMethod("Sqrt", [](double v) { return std::sqrt(v); })
      .StaticMethod("Pow", [](double x, double y) { return std::pow(x, y); })
      .StaticMethod("Exp", [](double v) { return std::exp(v); })
      .StaticMethod("Log", [](double v) { return std::log(v); })
      .StaticMethod("Log",
                    [](double a, double base) {
                      // NaN operands are returned before the special bases are considered, with a
                      // taking precedence over base.
                      if (std::isnan(a)) return a;
                      if (std::isnan(base)) return base;
                      // log(1) is 0, so the division below would give an infinity for most inputs
                      // instead of NaN.
                      if (base == 1) return std::numeric_limits<double>::quiet_NaN();
                      // The logarithm of base 0 or positive infinity is infinite, so the division
                      // would turn any ordinary a into a zero. An a of 1 is let through, since its
                      // logarithm is 0 and the quotient is a zero.
                      if (a != 1 && (base == 0 || (std::isinf(base) && base > 0))) {
                        return std::numeric_limits<double>::quiet_NaN();
                      }
                      return std::log(a) / std::log(base);
                    })
      .StaticMethod("Log10", [](double v) { return std::log10(v); })
      .StaticMethod("Sin", [](double v) { return std::sin(v); })
      .StaticMethod("Cos", [](double v) { return std::cos(v); })
      .StaticMethod("Tan", [](double v) { return std::tan(v); })
      .StaticMethod("Asin", [](double v) { return std::asin(v); })
      .StaticMethod("Acos", [](double v) { return std::acos(v); })
      .StaticMethod("Atan", [](double v) { return std::atan(v); })
      .StaticMethod("Atan2", [](double y, double x) { return std::atan2(y, x); })
      .StaticMethod("Sinh", [](double v) { return std::sinh(v); })
      .StaticMethod("Cosh", [](double v) { return std::cosh(v); })
      .StaticMethod("Tanh", [](double v) { return std::tanh(v); })
      .StaticMethod("IEEERemainder", [](double x, double y) { return std::remainder(x, y); })
      .StaticMethod("BigMul", [](int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; })
      .StaticMethod("DivRem",
                    [](int32_t a, int32_t b, int32_t& remainder) {
                      // Integer division by zero is undefined behaviour in C++, so it has to be
                      // turned into a managed exception before dividing.
                      if (b == 0)
                        Throw(ExceptionKind::kDivideByZero, "Attempted to divide by zero.");
                      // Handled apart because the minimum divided by -1 does not fit the type, and
                      // both / and % are undefined for that pair. For every other a the quotient
                      // is simply -a with nothing left over.
                      if (b == -1) {
                        // Stored before the overflow test, so remainder is already 0 when the
                        // exception is thrown.
                        remainder = 0;
                        if (a == std::numeric_limits<int32_t>::min()) {
                          Throw(ExceptionKind::kOverflow,
                                "Arithmetic operation resulted in an overflow.");
                        }
                        return -a;
                      }
                      // Division truncates toward zero and the remainder takes the sign of a: -7
                      // and 2 give -3 and -1. Both operands are copies, so storing the remainder
                      // cannot disturb the division that follows.
                      remainder = a % b;
                      return a / b;
                    })
      .StaticMethod("DivRem", [](int64_t a, int64_t b, int64_t& remainder) {
        if (b == 0) Throw(ExceptionKind::kDivideByZero, "Attempted to divide by zero.");
        // Same special case as the 32-bit overload, here for the int64_t minimum.
        if (b == -1) {
          remainder = 0;
          if (a == std::numeric_limits<int64_t>::min()) {
            Throw(ExceptionKind::kOverflow, "Arithmetic operation resulted in an overflow.");
          }
          return -a;
        }
        remainder = a % b;
        return a / b;
      });
}

}  // namespace

// Entry point that attaches all these members to the registry. The order matters: BindCulture must
// precede BindNumbers, which looks up the format provider interface by name, and NumberStyles is
// registered before the integer Parse overloads that take it as a parameter.
void RegisterPrimitiveMembers(TypeRegistry& registry) {
  BindNumberStyles(registry);
  BindCulture(registry);
  BindNumbers(registry,
              static_cast<std::tuple<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t,
                                     uint64_t, float, double>*>(nullptr));
  BindBooleanAndChar(registry);
  BindMath(registry);
}

}  // namespace rt
