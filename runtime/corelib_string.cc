// System.String's common members over the invariant text algorithms, and the format items that
// String.Format, StringBuilder and Console share.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/corelib_collections.h"
#include "runtime/corelib_format.h"
#include "runtime/corelib_text.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {

namespace {

// Managed code carries these as plain numbers, so each value has to stay paired with the name it
// is registered under in RegisterStringMembers. A cast can also deliver a number outside the list,
// which Compare answers with an exception.
enum class StringComparison : int32_t {
  kCurrentCulture = 0,
  kCurrentCultureIgnoreCase = 1,
  kInvariantCulture = 2,
  kInvariantCultureIgnoreCase = 3,
  kOrdinal = 4,
  kOrdinalIgnoreCase = 5,
};

enum class StringSplitOptions : int32_t { kNone = 0, kRemoveEmptyEntries = 1 };

// Reads none as empty text, which is what the optional arguments want: a null separator in Join, a
// null replacement in Replace. The view borrows the string's storage, so the Ref must outlive it.
std::u16string_view View(const Ref<String>& s) { return s ? s->View() : std::u16string_view(); }
Ref<String> Make(std::u16string text) { return String::FromUtf16(std::move(text)); }

// The name is the managed parameter's, which need not match the C++ one: IndexOfAny reports
// "anyOf" for its chars. Since this never returns, callers can dereference right after the test.
[[noreturn]] void ThrowNull(const char* name) {
  Throw(ExceptionKind::kArgumentNull,
        std::string("Value cannot be null.\nParameter name: ") + name);
}
[[noreturn]] void ThrowOutOfRange(const std::string& message) {
  Throw(ExceptionKind::kArgumentOutOfRange, message);
}

// Lets a null test and the use of the string share one expression. The reference points into the
// object that s holds, so the caller's Ref has to stay alive while it or a view taken from it is
// in use.
const String& Checked(const Ref<String>& s, const char* name) {
  if (!s) ThrowNull(name);
  return *s;
}

// Turns the C++ search result into the managed convention: npos becomes -1, any other offset
// passes through as an int32.
int32_t Position(size_t found) {
  return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

// A start equal to the length passes: searching from the very end is legal and simply has nothing
// left to look at. Callers run this before the start becomes a size_t, where -1 would turn into a
// huge offset.
void CheckStart(const String& s, int32_t start) {
  if (start < 0 || start > s.Length()) {
    ThrowOutOfRange(
        "Index was out of range. Must be non-negative and less than the size of the "
        "collection.\nParameter name: startIndex");
  }
}

// The current culture and the invariant culture share their branches, so results do not depend on
// the machine's locale. The switch has no default; a number outside the enum drops through to the
// exception below it.
int Compare(std::u16string_view a, std::u16string_view b, StringComparison how) {
  switch (how) {
    case StringComparison::kOrdinal:
      return CompareOrdinal(a, b);
    case StringComparison::kOrdinalIgnoreCase:
      // Case is ignored by comparing upper-cased copies code unit by code unit. The copies are
      // temporaries that last until the call returns, long enough for the views made from them.
      return CompareOrdinal(ToUpperInvariant(a), ToUpperInvariant(b));
    case StringComparison::kCurrentCultureIgnoreCase:
    case StringComparison::kInvariantCultureIgnoreCase:
      return CompareInvariant(a, b, true);
    case StringComparison::kCurrentCulture:
    case StringComparison::kInvariantCulture:
      return CompareInvariant(a, b, false);
  }
  Throw(ExceptionKind::kArgument,
        "The string comparison type passed in is currently not supported.\nParameter name: "
        "comparisonType");
}

// Null-tolerant static compare: none orders before any string.
int CompareStrings(const Ref<String>& a, const Ref<String>& b, StringComparison how) {
  // Covers two nulls as well as one object compared with itself. It comes before the comparison
  // type is looked at, so an unsupported type raises nothing here.
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return Compare(a->View(), b->View(), how);
}

// Compares only the leading slice that is as long as the prefix: "abcd" against "ab" compares "ab"
// with "ab". The size test goes first, so a prefix longer than the string is a plain false.
bool StartsWith(std::u16string_view s, std::u16string_view prefix, StringComparison how) {
  return prefix.size() <= s.size() && Compare(s.substr(0, prefix.size()), prefix, how) == 0;
}
bool EndsWith(std::u16string_view s, std::u16string_view suffix, StringComparison how) {
  // The size test also guards the subtraction. With a string of 2 and a suffix of 4, the unsigned
  // 2 - 4 would wrap to a huge offset and substr would throw.
  return suffix.size() <= s.size() && Compare(s.substr(s.size() - suffix.size()), suffix, how) == 0;
}

// A null array gives the same empty text as an empty one, so the constructor, Trim and Split treat
// both alike. Where null must be an error, as in IndexOfAny, the caller tests for it first.
std::u16string CharsOf(const Ref<Array>& array) {
  std::u16string chars;
  if (!array) return chars;
  for (int32_t i = 0; i < array->Length(); ++i) chars += Unbox<char16_t>(array->GetValue(i));
  return chars;
}

// Copies each piece into a string of its own, so the resulting array does not depend on the source
// string or on the separators once the call is over.
Ref<Array> StringArray(const std::vector<std::u16string_view>& pieces) {
  Ref<Array> array = Array::New(Core().String, static_cast<int64_t>(pieces.size()));
  for (size_t i = 0; i < pieces.size(); ++i) {
    array->SetValue(static_cast<int64_t>(i), Make(std::u16string(pieces[i])));
  }
  return array;
}

// Shared end of the Split overloads. Those without a count pass INT32_MAX, which in practice means
// no limit. The separators are views, and their text has to live until this returns; the pieces
// are copied out before then.
Ref<Array> SplitToArray(const String& s, std::vector<std::u16string_view> separators, int32_t count,
                        StringSplitOptions options) {
  if (count < 0) ThrowOutOfRange("Count cannot be less than zero.\nParameter name: count");
  return StringArray(
      Split(s.View(), separators, count, options == StringSplitOptions::kRemoveEmptyEntries));
}

// Makes one separator of length 1 per character: u",;" becomes "," and ";". The views point into
// chars, which is why callers keep that string in a local until the split is done.
std::vector<std::u16string_view> CharSeparators(const std::u16string& chars) {
  std::vector<std::u16string_view> separators;
  for (size_t i = 0; i < chars.size(); ++i)
    separators.push_back(std::u16string_view(chars).substr(i, 1));
  return separators;
}

// Owns copies of the separator texts, which Views then exposes. A null element becomes an empty
// separator and keeps its place, while a null array yields an empty list, as an empty array does.
std::vector<std::u16string> StringSeparators(const Ref<Array>& array) {
  std::vector<std::u16string> separators;
  if (!array) return separators;
  for (int32_t i = 0; i < array->Length(); ++i) {
    Ref<Object> item = array->GetValue(i);
    separators.push_back(item ? std::u16string(static_cast<String*>(item.get())->View()) : u"");
  }
  return separators;
}

// Borrows from the strings without copying, so the vector passed in must outlive the result and
// must not change meanwhile. The Split overloads name it held for that purpose.
std::vector<std::u16string_view> Views(const std::vector<std::u16string>& strings) {
  return std::vector<std::u16string_view>(strings.begin(), strings.end());
}

// A null value adds no text but still gets its separator: "a", null, "b" joined with "," gives
// "a,,b". No values at all give an empty string, and a null separator puts nothing between the
// items.
Ref<String> Join(const Ref<String>& separator, const std::vector<Ref<Object>>& values) {
  std::u16string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += View(separator);
    out += FormatItem(values[i].get(), {});
  }
  return Make(std::move(out));
}

// Copies the elements into Refs, which keeps them alive while formatting runs their ToString, even
// if that code replaces entries of the array. The name lets each overload report its own managed
// parameter.
std::vector<Ref<Object>> Elements(const Ref<Array>& array, const char* name) {
  if (!array) ThrowNull(name);
  std::vector<Ref<Object>> values;
  for (int32_t i = 0; i < array->Length(); ++i) values.push_back(array->GetValue(i));
  return values;
}

// Null values add nothing, so a concatenation of only nulls is an empty string, not null. The
// pointers are borrowed; the Ref parameters of the calling lambda hold the objects until this
// returns.
Ref<String> Concat(std::initializer_list<const Object*> values) {
  std::u16string out;
  for (const Object* v : values) out += FormatItem(v, {});
  return Make(std::move(out));
}

Ref<String> Pad(const String& s, int32_t width, char16_t c, bool left) {
  if (width < 0) ThrowOutOfRange("Non-negative number required.\nParameter name: totalWidth");
  // A string that is already wide enough is returned as the same object, with no copy; the
  // const_cast is there only to build the Ref. It also guarantees that the subtraction below is
  // positive before it is cast to size_t.
  if (width <= s.Length()) return Ref<String>(const_cast<String*>(&s));
  // For "abc" and a width of 5 this makes 2 padding characters, put in front for PadLeft and
  // behind for PadRight.
  std::u16string padding(static_cast<size_t>(width - s.Length()), c);
  return Make(left ? padding + s.Text() : s.Text() + padding);
}

// The order of the checks decides which parameter the exception names when several are wrong. A
// start equal to the length is accepted with a length of 0 and gives an empty string.
Ref<String> Substring(const String& s, int32_t start, int32_t length) {
  if (start < 0)
    ThrowOutOfRange("StartIndex cannot be less than zero.\nParameter name: startIndex");
  if (start > s.Length()) {
    ThrowOutOfRange(
        "startIndex cannot be larger than length of string.\nParameter name: startIndex");
  }
  if (length < 0) ThrowOutOfRange("Length cannot be less than zero.\nParameter name: length");
  // Written as a subtraction because start + length could overflow. With 5 characters, start 2 and
  // length 2147483647, the right side is a large negative number and the call is rejected. The
  // difference itself cannot overflow, since length is known to be non-negative by now.
  if (start > s.Length() - length) {
    ThrowOutOfRange(
        "Index and length must refer to a location within the string.\nParameter name: length");
  }
  return Make(std::u16string(s.View().substr(start, length)));
}

Ref<String> Remove(const String& s, int32_t start, int32_t count) {
  if (start < 0)
    ThrowOutOfRange("StartIndex cannot be less than zero.\nParameter name: startIndex");
  if (count < 0) ThrowOutOfRange("Count cannot be less than zero.\nParameter name: count");
  // Catches a start past the end too, so no separate test is needed: with 5 characters and start 7
  // the right side is -2, and even a count of 0 exceeds it. Start 5 with count 0 is allowed and
  // removes nothing.
  if (count > s.Length() - start) {
    ThrowOutOfRange(
        "Index and count must refer to a location within the string.\nParameter name: count");
  }
  std::u16string out = s.Text();
  out.erase(static_cast<size_t>(start), static_cast<size_t>(count));
  return Make(std::move(out));
}

// Runs a whole-text mapping, not a per-character one: map receives the full view and returns the
// new text, which Make then takes over.
template <typename F>
Ref<String> MapChars(const String& s, F map) {
  return Make(map(s.View()));
}

// An enum by a standard enum format: "G" as ToString, "F" as ToString (exact for flag sets),
// "D" the number, "X" the hexadecimal digits of the underlying type's width.
std::u16string FormatEnum(const Object* value, Type* type, std::u16string_view format) {
  // A format of any length other than 1 becomes '?', which no case matches, so something like "D4"
  // ends in the format exception along with unknown letters.
  const char16_t kind = format.size() == 1 ? format[0] : u'?';
  const uint64_t bits = EnumOrIntegerBits(value);
  const Primitive underlying = type->EnumUnderlyingType()->PrimitiveKind();
  // The size in bytes of the underlying type, not of the 64-bit carrier; it sets both the mask and
  // the number of digits for "X".
  const size_t width = PrimitiveSize(underlying);
  const bool is_signed = !IsUnsignedInteger(underlying);
  switch (kind) {
    case u'G':
    case u'g':
    case u'F':
    case u'f': {
      Ref<String> text = value->ToString();
      return text ? std::u16string(text->View()) : std::u16string();
    }
    case u'D':
    case u'd':
      // The same 64 bits print differently by signedness: all ones are -1 for a signed underlying
      // type but 18446744073709551615 for an unsigned 64-bit one.
      return Utf8ToUtf16(is_signed ? FormatNumber(static_cast<int64_t>(bits)) : FormatNumber(bits));
    case u'X':
    case u'x': {
      // Drops the upper bits that a narrower negative value can carry in 64 bits; without it, -1
      // in a 2-byte enum could print more than its 4 digits. Eight bytes are handled apart because
      // shifting a 64-bit value by 64 is undefined in C++.
      const uint64_t mask = width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
      // Two digits per byte, padded with zeros: the value 10 prints as "0A" in a 1-byte enum and
      // as "0000000A" in a 4-byte one. Both "X" and "x" give upper-case digits, since the format
      // built here has a capital X.
      return Utf8ToUtf16(FormatNumber(bits & mask, "X" + std::to_string(width * 2)));
    }
    default:
      Throw(ExceptionKind::kFormat,
            "Format String can be only \"G\", \"g\", \"X\", \"x\", \"F\", \"f\", \"D\" or "
            "\"d\".");
  }
}

}  // namespace

// Turns one value into text for Concat, Join and composite formatting alike. With a format it
// tries, in order, the enum formats, the built-in numbers and a ToString that takes a string. A
// value that none of these accepts ignores the format and uses its plain ToString.
std::u16string FormatItem(const Object* value, std::u16string_view format) {
  if (!value) return u"";
  if (!format.empty()) {
    Type* type = value->GetType();
    // Enums are taken out before the primitive switch because their formats follow other rules:
    // "D4" is an error for an enum but goes to FormatNumber for an integer.
    if (type->IsEnum()) return FormatEnum(value, type, format);
    const std::string f = Utf16ToUtf8(format);
    switch (type->PrimitiveKind()) {
// Each case unboxes as the exact C++ type of the primitive, so FormatNumber sees the true width
// and signedness. The cases return, so only types not listed get past the switch.
#define RT_FORMAT(kind, T) \
  case Primitive::kind:    \
    return Utf8ToUtf16(FormatNumber(Unbox<T>(value), f));
      RT_FORMAT(kSByte, int8_t)
      RT_FORMAT(kByte, uint8_t)
      RT_FORMAT(kInt16, int16_t)
      RT_FORMAT(kUInt16, uint16_t)
      RT_FORMAT(kInt32, int32_t)
      RT_FORMAT(kUInt32, uint32_t)
      RT_FORMAT(kInt64, int64_t)
      RT_FORMAT(kUInt64, uint64_t)
      RT_FORMAT(kSingle, float)
      RT_FORMAT(kDouble, double)
#undef RT_FORMAT
      default:
        // Types without a numeric case leave the switch here and go on to the method lookup below.
        break;
    }
    // A native value with a ToString(format) of its own (the platform's IFormattable ones).
    if (MethodInfo* to_string = type->GetMethod("ToString", {Core().String});
        to_string && !to_string->IsStatic()) {
      // The format is handed over as a managed string, unchanged; its meaning is up to the type's
      // own method. An instance method is required because the value itself is passed as the
      // receiver.
      Ref<Object> args[] = {String::FromUtf16(std::u16string(format))};
      Ref<Object> text = to_string->Invoke(Ref<Object>(const_cast<Object*>(value)), args);
      // Yields null both when the method returned null and when it returned something other than a
      // string; either way the item becomes empty text.
      auto* s = dynamic_cast<String*>(text.get());
      return s ? std::u16string(s->View()) : std::u16string();
    }
  }
  // Reached for an empty format or a value with no formatted conversion. ToString may return null,
  // which counts as empty text.
  Ref<String> text = value->ToString();
  return text ? std::u16string(text->View()) : std::u16string();
}

// Common end of the Format overloads. FormatComposite takes the format string apart and calls back
// with an argument index and that item's format text; FormatItem turns the argument into text.
Ref<String> FormatWithArguments(const Ref<String>& format, std::span<const Ref<Object>> args) {
  if (!format) ThrowNull("format");
  // The callback indexes args without a check of its own, so it relies on FormatComposite keeping
  // to the count passed beside it. It captures by reference, which is fine only because it is used
  // during this call.
  return Make(FormatComposite(
      format->View(), args.size(),
      [&](size_t index, std::u16string_view item) { return FormatItem(args[index].get(), item); }));
}

// Binds the managed members to the helpers above. Most lambdas only check arguments, supply
// defaults and pick a helper. Null and range tests have to come before the conversion to views and
// size_t, where a bad value can no longer be recognised.
void RegisterStringMembers(TypeRegistry& registry) {
  BindEnum<StringComparison>(
      registry, {.full_name = "System.StringComparison", .kind = TypeKind::kEnum},
      {{"CurrentCulture", StringComparison::kCurrentCulture},
       {"CurrentCultureIgnoreCase", StringComparison::kCurrentCultureIgnoreCase},
       {"InvariantCulture", StringComparison::kInvariantCulture},
       {"InvariantCultureIgnoreCase", StringComparison::kInvariantCultureIgnoreCase},
       {"Ordinal", StringComparison::kOrdinal},
       {"OrdinalIgnoreCase", StringComparison::kOrdinalIgnoreCase}});
  BindEnum<StringSplitOptions>(registry,
                               {.full_name = "System.StringSplitOptions", .kind = TypeKind::kEnum},
                               {{"None", StringSplitOptions::kNone},
                                {"RemoveEmptyEntries", StringSplitOptions::kRemoveEmptyEntries}},
                               true);

  // Ref<Array> does not say what its elements are, so array parameters are named by their managed
  // type. An empty entry leaves the type to the C++ signature, and trailing entries may be left
  // out, as in the Split overloads with a count.
  const MemberOptions object_array = {.parameters = {{}, "System.Object[]"}, .result = {}};
  ClassBinder<String>(registry.Core().String)
      .Constructor([](Ref<Array> chars) { return Make(CharsOf(chars)); },
                   {.parameters = {"System.Char[]"}})
      .Constructor(
          [](Ref<Array> chars, int32_t start, int32_t length) {
            if (!chars) ThrowNull("value");
            if (start < 0 || length < 0) {
              Throw(ExceptionKind::kArgumentOutOfRange,
                    std::string("Non-negative number required.\nParameter name: ") +
                        (start < 0 ? "startIndex" : "length"));
            }
            // Added in 64 bits because start and length may each be close to the int32 maximum:
            // 2147483647 + 1 would overflow in 32 bits and could slip past the test.
            if (static_cast<int64_t>(start) + length > chars->Length()) {
              Throw(ExceptionKind::kArgumentOutOfRange,
                    "Index was out of range. Must be non-negative and less than the size of the "
                    "collection.\nParameter name: startIndex");
            }
            // Copies straight from the array's storage, without boxing each element as CharsOf
            // does. The range has been checked above, so both pointers stay within the array.
            const char16_t* data = chars->Data<char16_t>() + start;
            return Make(std::u16string(data, data + length));
          },
          {.parameters = {"System.Char[]", {}, {}}})
      .Method("Substring",
              [](const String& s, int32_t start) {
                // The clamp only keeps the subtraction from overflowing; a bad start is still
                // passed on and rejected by Substring. With 5 characters, start 2 gives length 3,
                // start -1 gives 5 and start 9 gives 0, and the last two then throw for their
                // start.
                return Substring(s, start, s.Length() - std::clamp(start, 0, s.Length()));
              })
      .Method("Substring", &Substring)
      .Method("IndexOf", [](const String& s, char16_t c) { return Position(s.View().find(c)); })
      .Method("IndexOf",
              [](const String& s, char16_t c, int32_t start) {
                // Has to come first: find takes an unsigned offset. A start equal to the length is
                // valid and gives -1.
                CheckStart(s, start);
                return Position(s.View().find(c, start));
              })
      .Method("IndexOf",
              [](const String& s, Ref<String> value) {
                return Position(IndexOf(s.View(), Checked(value, "value").View()));
              })
      .Method("IndexOf",
              [](const String& s, Ref<String> value, int32_t start) {
                CheckStart(s, start);
                return Position(IndexOf(s.View(), Checked(value, "value").View(), start));
              })
      .Method("IndexOf",
              [](const String& s, Ref<String> value, StringComparison how) {
                std::u16string_view v = Checked(value, "value").View();
                if (how == StringComparison::kOrdinalIgnoreCase ||
                    how == StringComparison::kInvariantCultureIgnoreCase ||
                    how == StringComparison::kCurrentCultureIgnoreCase) {
                  // The search runs on upper-cased copies, so the offset fits the original string
                  // only while upper-casing keeps the number of code units. Keep that property if
                  // the mapping is ever changed.
                  return Position(IndexOf(ToUpperInvariant(s.View()), ToUpperInvariant(v)));
                }
                return Position(IndexOf(s.View(), v));
              })
      .Method("IndexOfAny",
              [](const String& s, Ref<Array> chars) {
                if (!chars) ThrowNull("anyOf");
                // An empty array finds nothing and gives -1; a null one has already thrown.
                return Position(s.View().find_first_of(CharsOf(chars)));
              },
              {.parameters = {"System.Char[]"}})
      .Method("LastIndexOf",
              [](const String& s, char16_t c) { return Position(s.View().rfind(c)); })
      .Method("LastIndexOf",
              [](const String& s, Ref<String> value) {
                return Position(LastIndexOf(s.View(), Checked(value, "value").View()));
              })
      .Method("Contains",
              [](const String& s, Ref<String> value) {
                return IndexOf(s.View(), Checked(value, "value").View()) !=
                       std::u16string_view::npos;
              })
      .Method("StartsWith",
              [](const String& s, Ref<String> value) {
                // The overload without a comparison type goes through the culture comparison, not
                // the ordinal one, and so does EndsWith.
                return StartsWith(s.View(), Checked(value, "value").View(),
                                  StringComparison::kCurrentCulture);
              })
      .Method("StartsWith",
              [](const String& s, Ref<String> value, StringComparison how) {
                return StartsWith(s.View(), Checked(value, "value").View(), how);
              })
      .Method("EndsWith",
              [](const String& s, Ref<String> value) {
                return EndsWith(s.View(), Checked(value, "value").View(),
                                StringComparison::kCurrentCulture);
              })
      .Method("EndsWith",
              [](const String& s, Ref<String> value, StringComparison how) {
                return EndsWith(s.View(), Checked(value, "value").View(), how);
              })
      .Method("Replace",
              [](const String& s, char16_t from, char16_t to) {
                std::u16string out = s.Text();
                std::replace(out.begin(), out.end(), from, to);
                return Make(std::move(out));
              })
      .Method("Replace",
              [](const String& s, Ref<String> from, Ref<String> to) {
                // Null and empty are told apart: null raises the argument-null error inside
                // Checked, and an empty text is refused because it has no definite place to match.
                if (Checked(from, "oldValue").Length() == 0) {
                  Throw(ExceptionKind::kArgument,
                        "String cannot be of zero length.\nParameter name: oldValue");
                }
                // A null replacement reads as empty text, so the matches are deleted.
                return Make(ReplaceAll(s.View(), from->View(), View(to)));
              })
      .Method("Trim", [](const String& s) { return Make(std::u16string(Trim(s.View()))); })
      .Method("Trim",
              [](const String& s, Ref<Array> chars) {
                // Trim's result is a view into s, while the set from CharsOf is a temporary that
                // lasts until the end of the statement; the u16string copy is made before either
                // can go away. A null or empty array passes an empty set, just as TrimStart and
                // TrimEnd without arguments do.
                return Make(std::u16string(Trim(s.View(), CharsOf(chars))));
              },
              {.parameters = {"System.Char[]"}})
      .Method("Trim",
              [](const String& s, char16_t c) {
                // Views the by-value parameter as a set of one character, which is valid until the
                // lambda returns.
                return Make(std::u16string(Trim(s.View(), std::u16string_view(&c, 1))));
              })
      .Method("TrimStart",
              [](const String& s) {
                return Make(std::u16string(Trim(s.View(), {}, TrimSide::kStart)));
              })
      .Method("TrimStart",
              [](const String& s, char16_t c) {
                return Make(
                    std::u16string(Trim(s.View(), std::u16string_view(&c, 1), TrimSide::kStart)));
              })
      .Method(
          "TrimEnd",
          [](const String& s) { return Make(std::u16string(Trim(s.View(), {}, TrimSide::kEnd))); })
      .Method(
          "TrimEnd",
          [](const String& s, char16_t c) {
            return Make(std::u16string(Trim(s.View(), std::u16string_view(&c, 1), TrimSide::kEnd)));
          })
      .Method("TrimStart",
              [](const String& s, Ref<Array> chars) {
                return Make(std::u16string(Trim(s.View(), CharsOf(chars), TrimSide::kStart)));
              },
              {.parameters = {"System.Char[]"}})
      .Method("TrimEnd",
              [](const String& s, Ref<Array> chars) {
                return Make(std::u16string(Trim(s.View(), CharsOf(chars), TrimSide::kEnd)));
              },
              {.parameters = {"System.Char[]"}})
      .Method("Split",
              [](const String& s, Ref<Array> chars) {
                // Held in a local because the separators are views into it, and they must stay
                // valid while SplitToArray runs.
                std::u16string c = CharsOf(chars);
                return SplitToArray(s, CharSeparators(c), INT32_MAX, StringSplitOptions::kNone);
              },
              {.parameters = {"System.Char[]"}})
      .Method("Split",
              [](const String& s, Ref<Array> chars, int32_t count) {
                std::u16string c = CharsOf(chars);
                return SplitToArray(s, CharSeparators(c), count, StringSplitOptions::kNone);
              },
              {.parameters = {"System.Char[]"}})
      .Method("Split",
              [](const String& s, Ref<Array> chars, StringSplitOptions options) {
                std::u16string c = CharsOf(chars);
                return SplitToArray(s, CharSeparators(c), INT32_MAX, options);
              },
              {.parameters = {"System.Char[]"}})
      .Method("Split",
              [](const String& s, Ref<Array> chars, int32_t count, StringSplitOptions options) {
                std::u16string c = CharsOf(chars);
                return SplitToArray(s, CharSeparators(c), count, options);
              },
              {.parameters = {"System.Char[]"}})
      .Method("Split",
              [](const String& s, char16_t separator, StringSplitOptions options) {
                // The separator view points at the lambda's own parameter; that is enough, because
                // SplitToArray copies the pieces before it returns.
                return SplitToArray(s, {std::u16string_view(&separator, 1)}, INT32_MAX, options);
              })
      .Method("Split",
              [](const String& s, char16_t separator, int32_t count, StringSplitOptions options) {
                return SplitToArray(s, {std::u16string_view(&separator, 1)}, count, options);
              })
      // One string separator: none or an empty one leaves the string whole.
      .Method("Split",
              [](const String& s, std::u16string separator, StringSplitOptions options) {
                return SplitToArray(s, {separator}, INT32_MAX, options);
              })
      .Method(
          "Split",
          [](const String& s, std::u16string separator, int32_t count, StringSplitOptions options) {
            return SplitToArray(s, {separator}, count, options);
          })
      .Method("Split",
              [](const String& s, Ref<Array> separators, StringSplitOptions options) {
                // Two steps on purpose: held owns the text and Views only points at it, so held
                // must stay in scope across the call.
                std::vector<std::u16string> held = StringSeparators(separators);
                return SplitToArray(s, Views(held), INT32_MAX, options);
              },
              {.parameters = {"System.String[]"}})
      .Method(
          "Split",
          [](const String& s, Ref<Array> separators, int32_t count, StringSplitOptions options) {
            std::vector<std::u16string> held = StringSeparators(separators);
            return SplitToArray(s, Views(held), count, options);
          },
          {.parameters = {"System.String[]"}})
      .Method(
          "ToUpper",
          [](const String& s) { return MapChars(s, [](auto v) { return ToUpperInvariant(v); }); })
      .Method(
          "ToLower",
          [](const String& s) { return MapChars(s, [](auto v) { return ToLowerInvariant(v); }); })
      .Method(
          "ToUpperInvariant",
          [](const String& s) { return MapChars(s, [](auto v) { return ToUpperInvariant(v); }); })
      .Method(
          "ToLowerInvariant",
          [](const String& s) { return MapChars(s, [](auto v) { return ToLowerInvariant(v); }); })
      .Method("Equals",
              [](const String& s, Ref<String> other) { return other && s.View() == other->View(); })
      .Method("Equals",
              [](const String& s, Ref<String> other, StringComparison how) {
                // A null argument is simply unequal, and in that case the comparison type is not
                // examined.
                return other && Compare(s.View(), other->View(), how) == 0;
              })
      .Method("CompareTo",
              [](const String& s, Ref<String> other) {
                // Any string sorts after null, in line with CompareStrings.
                return other ? Compare(s.View(), other->View(), StringComparison::kCurrentCulture)
                             : 1;
              })
      .Method("CompareTo",
              [](const String& s, Ref<Object> other) {
                if (!other) return 1;
                // The cast separates strings from other objects. Null has been answered with 1
                // above, so a failed cast here can only mean the wrong type.
                auto* text = dynamic_cast<String*>(other.get());
                if (!text) Throw(ExceptionKind::kArgument, "Object must be of type String.");
                return Compare(s.View(), text->View(), StringComparison::kCurrentCulture);
              })
      .Method("PadLeft", [](const String& s, int32_t width) { return Pad(s, width, u' ', true); })
      .Method("PadLeft",
              [](const String& s, int32_t width, char16_t c) { return Pad(s, width, c, true); })
      .Method("PadRight", [](const String& s, int32_t width) { return Pad(s, width, u' ', false); })
      .Method("PadRight",
              [](const String& s, int32_t width, char16_t c) { return Pad(s, width, c, false); })
      .Method("Insert",
              [](const String& s, int32_t index, Ref<String> value) {
                // Called only for its exception; the result is dropped. It comes first, so a null
                // value is reported even when the index is wrong as well.
                Checked(value, "value");
                // An index equal to the length is allowed and appends.
                if (index < 0 || index > s.Length()) {
                  ThrowOutOfRange(
                      "Specified argument was out of the range of valid values.\nParameter name: "
                      "startIndex");
                }
                std::u16string out = s.Text();
                out.insert(static_cast<size_t>(index), value->View());
                return Make(std::move(out));
              })
      .Method(
          "Remove",
          [](const String& s, int32_t start) {
            if (start < 0)
              ThrowOutOfRange("StartIndex cannot be less than zero.\nParameter name: startIndex");
            // Stricter than the overload with a count: a start equal to the length is refused
            // here, although Remove itself would accept it with a count of 0. An empty string
            // therefore throws for any start.
            if (start >= s.Length()) {
              ThrowOutOfRange(
                  "startIndex must be less than length of string.\nParameter name: startIndex");
            }
            return Remove(s, start, s.Length() - start);
          })
      .Method("Remove", &Remove)
      .Method("ToCharArray",
              [](const String& s) {
                Ref<Array> chars = Array::New(Core().Char, s.Length());
                // Fills a new array element by element, so changing it later leaves the string
                // untouched.
                for (int32_t i = 0; i < s.Length(); ++i) chars->SetValue(i, Box(s.CharAt(i)));
                return chars;
              },
              {.parameters = {}, .result = "System.Char[]"})
      .StaticMethod("IsNullOrEmpty", [](Ref<String> s) { return !s || s->Length() == 0; })
      .StaticMethod("IsNullOrWhiteSpace",
                    [](Ref<String> s) { return !s || Trim(s->View()).empty(); })
      .StaticMethod(
          "Equals",
          [](Ref<String> a, Ref<String> b) { return a == b || (a && b && a->View() == b->View()); })
      .StaticMethod("Equals",
                    [](Ref<String> a, Ref<String> b, StringComparison how) {
                      // Null equals only null: with exactly one null, CompareStrings gives -1 or
                      // 1. For two strings the chosen comparison decides, so this can be true for
                      // texts that op_Equality tells apart.
                      return CompareStrings(a, b, how) == 0 && (a == b || (a && b));
                    })
      .StaticMethod(
          "op_Equality",
          [](Ref<String> a, Ref<String> b) { return a == b || (a && b && a->View() == b->View()); })
      .StaticMethod("op_Inequality",
                    [](Ref<String> a, Ref<String> b) {
                      return !(a == b || (a && b && a->View() == b->View()));
                    })
      .StaticMethod("Compare",
                    [](Ref<String> a, Ref<String> b) {
                      return CompareStrings(a, b, StringComparison::kCurrentCulture);
                    })
      .StaticMethod("Compare",
                    [](Ref<String> a, Ref<String> b, bool ignore_case) {
                      return CompareStrings(a, b,
                                            ignore_case
                                                ? StringComparison::kCurrentCultureIgnoreCase
                                                : StringComparison::kCurrentCulture);
                    })
      .StaticMethod("Compare", [](Ref<String> a, Ref<String> b,
                                  StringComparison how) { return CompareStrings(a, b, how); })
      // The platform answers with the difference of the first code units that differ, else of
      // the lengths.
      .StaticMethod("CompareOrdinal",
                    [](Ref<String> a, Ref<String> b) -> int32_t {
                      // Two nulls are equal and a single null sorts first: 1 when only b is null,
                      // -1 when only a is.
                      if (!a || !b) return a ? 1 : b ? -1 : 0;
                      std::u16string_view x = a->View(), y = b->View();
                      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
                        // Both units are widened before subtracting, so the result can be
                        // negative: "a" against "c" gives 97 - 99 = -2.
                        if (x[i] != y[i]) return static_cast<int32_t>(x[i]) - y[i];
                      }
                      // Reached when one text begins with the other, or when they are equal: "abc"
                      // against "ab" gives 3 - 2 = 1.
                      return static_cast<int32_t>(x.size()) - static_cast<int32_t>(y.size());
                    })
      .StaticMethod("Concat", [](Ref<Object> a) { return Concat({a.get()}); })
      .StaticMethod("Concat",
                    [](Ref<Object> a, Ref<Object> b) {
                      return Concat({a.get(), b.get()});
                    })
      .StaticMethod("Concat",
                    [](Ref<Object> a, Ref<Object> b, Ref<Object> c) {
                      return Concat({a.get(), b.get(), c.get()});
                    })
      .StaticMethod("Concat",
                    [](Ref<String> a, Ref<String> b) {
                      // The string overloads share the object path, since a String is an Object.
                      // They exist so that calls with string signatures find a match of their own.
                      return Concat({a.get(), b.get()});
                    })
      .StaticMethod("Concat",
                    [](Ref<String> a, Ref<String> b, Ref<String> c) {
                      return Concat({a.get(), b.get(), c.get()});
                    })
      .StaticMethod("Concat",
                    [](Ref<String> a, Ref<String> b, Ref<String> c, Ref<String> d) {
                      return Concat({a.get(), b.get(), c.get(), d.get()});
                    })
      .StaticMethod("Concat",
                    [](Ref<Array> values) {
                      std::u16string out;
                      for (const auto& v : Elements(values, "values"))
                        out += FormatItem(v.get(), {});
                      return Make(std::move(out));
                    },
                    {.parameters = {"System.Object[]"}})
      .StaticMethod("Concat",
                    [](Ref<Array> values) {
                      // Same work as for object arrays, registered again under the string array
                      // signature.
                      std::u16string out;
                      for (const auto& v : Elements(values, "values"))
                        out += FormatItem(v.get(), {});
                      return Make(std::move(out));
                    },
                    {.parameters = {"System.String[]"}})
      .StaticMethod("Join",
                    [](Ref<String> separator, Ref<Array> values) {
                      // Differs from the object array overload only in the parameter name reported
                      // for a null array: "value" here, "values" there.
                      return Join(separator, Elements(values, "value"));
                    },
                    {.parameters = {{}, "System.String[]"}})
      .StaticMethod("Join",
                    [](Ref<String> separator, Ref<Array> values) {
                      return Join(separator, Elements(values, "values"));
                    },
                    {.parameters = {{}, "System.Object[]"}})
      .StaticMethod(
          "Join",
          [](Ref<String> separator, Ref<Object> values) {
            if (!values) ThrowNull("values");
            std::vector<Ref<Object>> items;
            // Gathers the sequence first, so Join works from one list whatever the source was. The
            // Refs keep the items alive after the enumeration has ended.
            ForEachValue(values, [&](const Ref<Object>& v) { items.push_back(v); });
            return Join(separator, items);
          },
          {.parameters = {{}, "System.Collections.Generic.IEnumerable`1[[System.String]]"}})
      .GenericMethod(
          "Join", 1, true,
          [](std::span<Type* const> arguments) {
            // Builds a binding for the type argument supplied. Only the declared parameter type
            // depends on it: for Int32 it is IEnumerable of Int32. The body can stay the same
            // because ForEachValue delivers the items as objects.
            return BindStaticMethod(
                "Join",
                [](Ref<String> separator, Ref<Object> values) {
                  if (!values) ThrowNull("values");
                  std::vector<Ref<Object>> items;
                  ForEachValue(values, [&](const Ref<Object>& v) { items.push_back(v); });
                  return Join(separator, items);
                },
                {.parameters = {{}, Core().IEnumerableT->MakeGenericType({arguments[0]})},
                 .result = {}});
          })
      .StaticMethod("Format",
                    [](Ref<String> format, Ref<Object> a) {
                      // The local array gives the span something to point at until formatting is
                      // done. A null argument stays in its position and formats as empty text.
                      Ref<Object> args[] = {a};
                      return FormatWithArguments(format, args);
                    })
      .StaticMethod("Format",
                    [](Ref<String> format, Ref<Object> a, Ref<Object> b) {
                      Ref<Object> args[] = {a, b};
                      return FormatWithArguments(format, args);
                    })
      .StaticMethod("Format",
                    [](Ref<String> format, Ref<Object> a, Ref<Object> b, Ref<Object> c) {
                      Ref<Object> args[] = {a, b, c};
                      return FormatWithArguments(format, args);
                    })
      .StaticMethod(
          "Format",
          [](Ref<String> format, Ref<Array> args) {
            // A null args array throws here, before the format string is tested, so it is the one
            // reported when both are null.
            std::vector<Ref<Object>> values = Elements(args, "args");
            return FormatWithArguments(format, values);
          },
          object_array)
      // Every provider formats as the invariant culture.
      .StaticMethod(
          "Format",
          [](Ref<Object>, Ref<String> format, Ref<Array> args) {
            // The provider has no name in the parameter list and is never read, so passing null
            // for it changes nothing.
            std::vector<Ref<Object>> values = Elements(args, "args");
            return FormatWithArguments(format, values);
          },
          {.parameters = {"System.IFormatProvider", {}, "System.Object[]"}, .result = {}});
}

}  // namespace rt
