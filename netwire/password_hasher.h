// The password hash of the login command: lower-case hex MD5 of the UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace wire {

class PasswordHasher {
 public:
  // 32 lower-case hexadecimal digits.
  static std::string Hash(std::string_view text);
};

}  // namespace wire
