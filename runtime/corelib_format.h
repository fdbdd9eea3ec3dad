// How the core library turns managed values into text: ToString(format) of the primitives, the
// format items of String.Format / StringBuilder.AppendFormat / Console.WriteLine, and the
// fault texts of the primitives' Parse.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/number_format.h"
#include "runtime/object.h"
#include "runtime/string.h"

namespace rt {

// A value as a format item shows it: none is "", a number takes the item's format, anything
// else its ToString().
std::u16string FormatItem(const Object* value, std::u16string_view format);

// String.Format(format, args): ArgumentNull for a none format.
Ref<String> FormatWithArguments(const Ref<String>& format, std::span<const Ref<Object>> args);

// Raises the platform's fault for a failed Parse of the named type ("Int32", "unsigned byte").
[[noreturn]] void ThrowParseFault(ParseStatus status, const char* type_phrase);

}  // namespace rt
