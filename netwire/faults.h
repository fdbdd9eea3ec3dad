// The fault kinds the wire layer and the client raise. CodecFault, ClientFault and ValidationFault
// are the client's own kinds; the others stand for the platform's general kinds (argument,
// overflow, cast and so on) and are deliberately unrelated to the client's kinds, so a handler
// that catches CodecFault never swallows a programming error.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace wire {

// Bad or oversized data.
class CodecFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Protocol or state error.
class ClientFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command failed validation; carries the list of what was wrong.
class ValidationFault : public std::runtime_error {
 public:
  ValidationFault(const std::string& message, std::vector<std::string> errors)
      : std::runtime_error(message), errors_(std::move(errors)) {}
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

// A failure of no more specific kind.
class GeneralFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArgumentFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OverflowFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FormatFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An index or position outside the valid range.
class OutOfRangeFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value type was asked of a value that holds nothing.
class NullAccessFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InvalidCastFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyNotFoundFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InvalidOperationFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace wire
