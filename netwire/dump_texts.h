// The fixed texts of the diagnostic dumps of typed data and raw bytes.
#pragma once

#include <string_view>

namespace wire::dump_texts {

inline constexpr char kOpen = '{';
inline constexpr char kClose = '}';
inline constexpr char kSeparator = ';';
// Put before a token character that belongs to a key or text, so the pretty printer keeps it.
inline constexpr char kEscape = '\\';
inline constexpr char kLineBreak = '\n';
inline constexpr char kIndentUnit = '\t';
inline constexpr char kPlaceholder = '.';

inline constexpr std::string_view kTypePrefix = "(";
inline constexpr std::string_view kObjectTypeSuffix = ")";
inline constexpr std::string_view kArrayTypeSuffix = ") ";
inline constexpr std::string_view kKeyBefore = " ";
inline constexpr std::string_view kKeyAfter = ": ";
inline constexpr std::string_view kArrayDataOpen = "[";
inline constexpr std::string_view kArrayDataClose = "]";
inline constexpr std::string_view kArrayDataSeparator = ", ";
inline constexpr std::string_view kNullElement = "null";
inline constexpr std::string_view kByteCountSuffix = " bytes";

inline constexpr std::string_view kHexHeader = "Binary size: ";
inline constexpr std::string_view kHexNotTypedData = "Data is not a typed object and is not shown";
inline constexpr std::string_view kHexPadding = "0";
inline constexpr std::string_view kHexSeparator = " ";
inline constexpr std::string_view kHexBlank = "  ";

}  // namespace wire::dump_texts
