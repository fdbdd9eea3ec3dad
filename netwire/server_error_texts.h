// Server error codes to texts: a table of 43 format texts (codes 0 to 42) whose numbered
// placeholders "{0}", "{1}" take the error's arguments in order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "netwire/client_log.h"

namespace wire {

class ServerErrorTexts {
 public:
  static constexpr int32_t kCount = 43;
  // The text of a code outside the table; its placeholder takes the code.
  static constexpr std::string_view kUnknownCode = "Unknown error {0}";

  // The formatted text of the code. When formatting fails (a placeholder beyond the arguments,
  // a malformed format), an error line goes to the log and the raw format text is returned.
  // No arguments count as an empty list.
  static std::string GetText(int32_t code, const ClientLog& log,
                             std::span<const std::string> arguments = {});
  // The format text of the code, or kUnknownCode.
  static std::string_view FormatOf(int32_t code);
  // Replaces "{n}" by arguments[n]; "{{" and "}}" are braces. A bad format or an index beyond
  // the arguments is a FormatFault.
  static std::string Format(std::string_view format, std::span<const std::string> arguments);
};

}  // namespace wire
