// System.Text.StringBuilder and System.Console: mutable text and the module's console output,
// both formatting their arguments as String.Format does.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/corelib_console.h"
#include "runtime/corelib_format.h"
#include "runtime/corelib_text.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {

namespace {

// Holds the whole text as one contiguous UTF-16 string that the bound methods below edit in place
// through Text(). Lengths and indexes are therefore counted in code units, and a surrogate pair
// counts as two.
class StringBuilder final : public Object {
 public:
  StringBuilder() = default;
  explicit StringBuilder(std::u16string text) : text_(std::move(text)) {}

  // Hands out the live string, so a caller must do its own range and length checks before it
  // writes.
  std::u16string& Text() { return text_; }
  Ref<String> ToString() const override { return String::FromUtf16(text_); }

 private:
  std::u16string text_;
};

// A builder past the platform's string length raises OutOfMemoryException before it grows.
void Reserve(StringBuilder& b, int64_t more) {
  // Both operands are widened to 64 bits, so adding two large 32-bit lengths cannot wrap. A result
  // of exactly kMaxStringLength still passes.
  if (static_cast<int64_t>(b.Text().size()) + more > kMaxStringLength) {
    Throw(ExceptionKind::kOutOfMemory);
  }
}

// Callers index or cut the text straight after their check, so they depend on this never
// returning.
[[noreturn]] void ThrowOutOfRange(const char* message) {
  Throw(ExceptionKind::kArgumentOutOfRange, message);
}

// Unpacks a managed argument array into the list that FormatWithArguments takes. It runs while the
// call's arguments are being evaluated, so a null array raises ArgumentNullException before the
// format string is looked at.
std::vector<Ref<Object>> Arguments(const Ref<Array>& args) {
  if (!args) Throw(ExceptionKind::kArgumentNull, "Value cannot be null.\nParameter name: args");
  std::vector<Ref<Object>> values;
  for (int32_t i = 0; i < args->Length(); ++i) values.push_back(args->GetValue(i));
  return values;
}

// The empty item format asks for the value's default form, the same for appended objects and for
// console output.
std::u16string Text(const Object* value) { return FormatItem(value, {}); }

// The text form of an appended primitive.
template <typename T>
std::u16string TextOf(T value) {
  // The temporary box lives until the end of this full expression, so the raw pointer stays valid
  // while Text reads it.
  return Text(Box(value).get());
}

// Adds one Append overload for the primitive type T. The value goes through TextOf, so a number
// reads the same here as in Console.Write.
template <typename T>
void BindAppend(ClassBinder<StringBuilder>& binder) {
  binder.Method("Append", [](StringBuilder& b, T value) {
    b.Text() += TextOf(value);
    return Ref<StringBuilder>(&b);
  });
}

// Guards g_console_sink alone. Writing the output happens outside this lock.
std::mutex g_console_mutex;
// While this is empty, console output goes to stdout.
ConsoleSink g_console_sink;

// Every Console method ends here with its complete text, line end included, so each managed call
// makes one call to the sink or one fwrite.
void WriteConsole(std::u16string_view text) {
  const std::string utf8 = Utf16ToUtf8(text);
  ConsoleSink sink;
  {
    // The sink is copied under the lock and called after it is released. A sink that itself prints
    // or calls SetConsoleSink would otherwise deadlock on this non-recursive mutex. It also means
    // a call already under way can still reach the previous sink after a swap.
    std::lock_guard<std::mutex> lock(g_console_mutex);
    sink = g_console_sink;
  }
  if (sink) {
    sink(utf8);
  } else {
    // Passing the byte count, not a C string, lets embedded NULs through. The flush makes the text
    // appear at once even when stdout is buffered.
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  }
}

// Registers the managed class with its constructors, properties and methods. The editing methods
// return the builder they were called on, so that managed code can chain calls.
void BindStringBuilder(TypeRegistry& registry) {
  // Ref<Array> does not tell the element type, so the AppendFormat overload that takes an argument
  // array names Object[] explicitly with this type.
  Type* object_array = registry.Core().Object->MakeArrayType();
  // Wraps the same builder, not a copy. The methods capture this lambda by value because they are
  // called long after this function's locals are gone.
  auto self = [](StringBuilder& b) { return Ref<StringBuilder>(&b); };
  ClassBinder<StringBuilder> binder(registry, {.full_name = "System.Text.StringBuilder"});
  binder.Constructor([] { return MakeRef<StringBuilder>(); })
      .Constructor([](int32_t capacity) {
        // Zero is accepted; only a negative capacity throws.
        if (capacity < 0) {
          ThrowOutOfRange("'capacity' must be greater than zero.\nParameter name: capacity");
        }
        return MakeRef<StringBuilder>();
      })
      .Constructor([](Ref<String> text) {
        // A null string gives an empty builder, not an exception.
        return MakeRef<StringBuilder>(text ? std::u16string(text->View()) : std::u16string());
      })
      .Constructor([](Ref<String> text, int32_t capacity) {
        if (capacity < 0) {
          ThrowOutOfRange("'capacity' must be greater than zero.\nParameter name: capacity");
        }
        return MakeRef<StringBuilder>(text ? std::u16string(text->View()) : std::u16string());
      })
      .Property(
          "Length", [](StringBuilder& b) { return static_cast<int32_t>(b.Text().size()); },
          [](StringBuilder& b, int32_t length) {
            if (length < 0) {
              ThrowOutOfRange("Length cannot be less than zero.\nParameter name: length");
            }
            // A smaller length drops the tail and a larger one pads with NUL characters: "abc" set
            // to 5 becomes "abc" followed by two NULs.
            b.Text().resize(static_cast<size_t>(length), u'\0');
          })
      .Property(
          "Chars",
          [](StringBuilder& b, int32_t index) {
            // Unlike Insert, an index equal to the length is refused here, because there is no
            // character at that position to read.
            if (index < 0 || static_cast<size_t>(index) >= b.Text().size()) {
              ThrowOutOfRange(
                  "Index was out of range. Must be non-negative and less than the "
                  "size of the collection.\nParameter name: index");
            }
            return b.Text()[static_cast<size_t>(index)];
          },
          [](StringBuilder& b, int32_t index, char16_t c) {
            if (index < 0 || static_cast<size_t>(index) >= b.Text().size()) {
              ThrowOutOfRange(
                  "Index was out of range. Must be non-negative and less than the "
                  "size of the collection.\nParameter name: index");
            }
            b.Text()[static_cast<size_t>(index)] = c;
          })
      .Method("Append",
              [self](StringBuilder& b, Ref<String> text) {
                // Appending a null string leaves the text as it is and still returns the builder.
                if (text) {
                  Reserve(b, text->Length());
                  b.Text() += text->View();
                }
                return self(b);
              })
      .Method("Append",
              [self](StringBuilder& b, Ref<Object> value) {
                // The value is turned into a separate string before the text grows, so a builder
                // can be appended to itself.
                b.Text() += Text(value.get());
                return self(b);
              })
      .Method("Append",
              [self](StringBuilder& b, char16_t c) {
                b.Text() += c;
                return self(b);
              })
      .Method("Append",
              [self](StringBuilder& b, char16_t c, int32_t count) {
                // The sign test has to come before the cast below, which would turn -1 into a huge
                // count.
                if (count < 0) {
                  ThrowOutOfRange("Count cannot be less than zero.\nParameter name: repeatCount");
                }
                Reserve(b, count);
                b.Text().append(static_cast<size_t>(count), c);
                return self(b);
              })
      .Method("Append",
              [self](StringBuilder& b, Ref<String> text, int32_t start, int32_t count) {
                // Null is treated as an empty string, so with null text only start 0 and count 0
                // pass the check below.
                const std::u16string_view v = text ? text->View() : std::u16string_view();
                // The signs are tested first because the unsigned sum can wrap: start -1 with
                // count 1 would add up to 0 and pass. Once both are non-negative, the sum of two
                // 32-bit values fits in size_t, and a range ending exactly at the end of the
                // string is allowed.
                if (start < 0 || count < 0 || static_cast<size_t>(start) + count > v.size()) {
                  ThrowOutOfRange(
                      "Index and count must refer to a location within the "
                      "string.\nParameter name: startIndex");
                }
                b.Text() += v.substr(static_cast<size_t>(start), static_cast<size_t>(count));
                return self(b);
              })
      .Method("Append",
              [self](StringBuilder& b, Ref<Array> chars) {
                // A null array appends nothing. Elements are read one at a time as boxed chars,
                // hence the explicit Char[] signature on this overload.
                if (chars) {
                  for (int32_t i = 0; i < chars->Length(); ++i) {
                    b.Text() += Unbox<char16_t>(chars->GetValue(i));
                  }
                }
                return self(b);
              },
              {.parameters = {"System.Char[]"}});
  // One overload for each primitive. char16_t is absent because it has its own Append above, which
  // adds the code unit without boxing it.
  BindAppend<bool>(binder);
  BindAppend<int8_t>(binder);
  BindAppend<uint8_t>(binder);
  BindAppend<int16_t>(binder);
  BindAppend<uint16_t>(binder);
  BindAppend<int32_t>(binder);
  BindAppend<uint32_t>(binder);
  BindAppend<int64_t>(binder);
  BindAppend<uint64_t>(binder);
  BindAppend<float>(binder);
  BindAppend<double>(binder);
  binder
      .Method("AppendLine",
              [self](StringBuilder& b) {
                // The line end is a single line feed, on every platform.
                b.Text() += u"\n";
                return self(b);
              })
      .Method("AppendLine",
              [self](StringBuilder& b, Ref<String> text) {
                // A null string still produces the line end.
                if (text) b.Text() += text->View();
                b.Text() += u"\n";
                return self(b);
              })
      .Method("AppendFormat",
              [self](StringBuilder& b, Ref<String> format, Ref<Object> a) {
                // The fixed-arity overloads collect their arguments in a local array, so they
                // share one formatting path with the array overload. Formatting finishes before
                // the text is touched, so a malformed format leaves the builder unchanged.
                Ref<Object> args[] = {a};
                b.Text() += FormatWithArguments(format, args)->View();
                return self(b);
              })
      .Method("AppendFormat",
              [self](StringBuilder& b, Ref<String> format, Ref<Object> a, Ref<Object> c) {
                Ref<Object> args[] = {a, c};
                b.Text() += FormatWithArguments(format, args)->View();
                return self(b);
              })
      .Method("AppendFormat",
              [self](StringBuilder& b, Ref<String> format, Ref<Object> a, Ref<Object> c,
                     Ref<Object> d) {
                Ref<Object> args[] = {a, c, d};
                b.Text() += FormatWithArguments(format, args)->View();
                return self(b);
              })
      .Method("AppendFormat",
              [self](StringBuilder& b, Ref<String> format, Ref<Array> args) {
                b.Text() += FormatWithArguments(format, Arguments(args))->View();
                return self(b);
              },
              {.parameters = {TypeRef(), object_array}})
      .Method("Insert",
              [self](StringBuilder& b, int32_t index, Ref<String> text) {
                // An index equal to the length is valid and inserts at the end, so index 0 works
                // on an empty builder.
                if (index < 0 || static_cast<size_t>(index) > b.Text().size()) {
                  ThrowOutOfRange(
                      "Index was out of range. Must be non-negative and less than "
                      "the size of the collection.\nParameter name: index");
                }
                if (text) b.Text().insert(static_cast<size_t>(index), text->View());
                return self(b);
              })
      .Method("Insert",
              [self](StringBuilder& b, int32_t index, Ref<Object> value) {
                if (index < 0 || static_cast<size_t>(index) > b.Text().size()) {
                  ThrowOutOfRange(
                      "Index was out of range. Must be non-negative and less than "
                      "the size of the collection.\nParameter name: index");
                }
                b.Text().insert(static_cast<size_t>(index), Text(value.get()));
                return self(b);
              })
      .Method("Remove",
              [self](StringBuilder& b, int32_t start, int32_t length) {
                // Checking the signs first keeps the unsigned sum from wrapping, as with start -1
                // and length 1. Removing zero characters at the very end is allowed.
                if (start < 0 || length < 0 ||
                    static_cast<size_t>(start) + static_cast<size_t>(length) > b.Text().size()) {
                  ThrowOutOfRange(
                      "Index was out of range. Must be non-negative and less than "
                      "the size of the collection.\nParameter name: startIndex");
                }
                b.Text().erase(static_cast<size_t>(start), static_cast<size_t>(length));
                return self(b);
              })
      .Method("Replace",
              [self](StringBuilder& b, Ref<String> from, Ref<String> to) {
                if (!from) {
                  Throw(ExceptionKind::kArgumentNull,
                        "Value cannot be null.\nParameter name: oldValue");
                }
                // ReplaceAll needs a non-empty search text: an empty one matches at every position
                // without moving forward, and its loop would never end.
                if (from->Length() == 0) {
                  Throw(ExceptionKind::kArgument,
                        "The empty string is not a valid value.\nParameter name: oldValue");
                }
                // ReplaceAll builds its result in a new string, so it can read from the text that
                // is then overwritten. A null replacement deletes the matches.
                b.Text() = ReplaceAll(b.Text(), from->View(), to ? to->View() : u"");
                return self(b);
              })
      .Method("Replace",
              [self](StringBuilder& b, char16_t from, char16_t to) {
                for (auto& c : b.Text()) {
                  if (c == from) c = to;
                }
                return self(b);
              })
      .Method("Clear",
              [self](StringBuilder& b) {
                b.Text().clear();
                return self(b);
              })
      .Method("ToString", [](StringBuilder& b) { return b.ToString(); })
      .Method("ToString", [](StringBuilder& b, int32_t start, int32_t length) {
        // The same range rule as Remove: start equal to the length with length 0 gives an empty
        // string.
        if (start < 0 || length < 0 ||
            static_cast<size_t>(start) + static_cast<size_t>(length) > b.Text().size()) {
          ThrowOutOfRange(
              "Index was out of range. Must be non-negative and less than the size "
              "of the collection.\nParameter name: startIndex");
        }
        return String::FromUtf16(
            b.Text().substr(static_cast<size_t>(start), static_cast<size_t>(length)));
      });
}

// Adds Write and WriteLine for one primitive type. The newline is joined to the text first, so
// both reach the sink in a single call.
template <typename T>
void BindWrite(ClassBinder<Object>& console) {
  console.StaticMethod("Write", [](T value) { WriteConsole(TextOf(value)); })
      .StaticMethod("WriteLine", [](T value) { WriteConsole(TextOf(value) + u"\n"); });
}

// Registers System.Console as an abstract class with static methods only, so the Object binder
// never needs an instance.
void BindConsole(TypeRegistry& registry) {
  Type* object_array = registry.Core().Object->MakeArrayType();
  ClassBinder<Object> console(
      registry.Define({.full_name = "System.Console", .is_abstract = true}));
  console.StaticMethod("WriteLine", [] { WriteConsole(u"\n"); })
      .StaticMethod("Write", [](Ref<String> s) { WriteConsole(s ? s->View() : u""); })
      .StaticMethod("WriteLine",
                    [](Ref<String> s) {
                      WriteConsole((s ? std::u16string(s->View()) : std::u16string()) + u"\n");
                    })
      .StaticMethod("Write", [](Ref<Object> o) { WriteConsole(Text(o.get())); })
      .StaticMethod("WriteLine", [](Ref<Object> o) { WriteConsole(Text(o.get()) + u"\n"); });
  BindWrite<bool>(console);
  BindWrite<char16_t>(console);
  BindWrite<int32_t>(console);
  BindWrite<uint32_t>(console);
  BindWrite<int64_t>(console);
  BindWrite<uint64_t>(console);
  BindWrite<float>(console);
  BindWrite<double>(console);
  // The formatting overloads of both methods differ only in the text they add at the end, so one
  // loop binds the two sets.
  for (const char* name : {"Write", "WriteLine"}) {
    // Going through string_view compares the characters; comparing the char pointers directly
    // would compare addresses. The lambdas copy this string because it is destroyed after each
    // pass of the loop.
    const std::u16string end = std::string_view(name) == "WriteLine" ? u"\n" : u"";
    console
        .StaticMethod(name,
                      [end](Ref<String> format, Ref<Object> a) {
                        Ref<Object> args[] = {a};
                        WriteConsole(FormatWithArguments(format, args)->Text() + end);
                      })
        .StaticMethod(name,
                      [end](Ref<String> format, Ref<Object> a, Ref<Object> b) {
                        Ref<Object> args[] = {a, b};
                        WriteConsole(FormatWithArguments(format, args)->Text() + end);
                      })
        .StaticMethod(name,
                      [end](Ref<String> format, Ref<Object> a, Ref<Object> b, Ref<Object> c) {
                        Ref<Object> args[] = {a, b, c};
                        WriteConsole(FormatWithArguments(format, args)->Text() + end);
                      })
        .StaticMethod(name,
                      [end](Ref<String> format, Ref<Array> args) {
                        // Arguments throws on a null array before anything is formatted or
                        // printed.
                        WriteConsole(FormatWithArguments(format, Arguments(args))->Text() + end);
                      },
                      {.parameters = {TypeRef(), object_array}});
  }
}

}  // namespace

// Installs a new receiver for console output and returns the previous one, so a caller can put it
// back later. An empty sink switches output back to stdout.
ConsoleSink SetConsoleSink(ConsoleSink sink) {
  std::lock_guard<std::mutex> lock(g_console_mutex);
  return std::exchange(g_console_sink, std::move(sink));
}

// Both binders look up the core Object type to build Object[], so the registry must already hold
// its core types when this is called.
void RegisterTextBuilding(TypeRegistry& registry) {
  BindStringBuilder(registry);
  BindConsole(registry);
}

}  // namespace rt
