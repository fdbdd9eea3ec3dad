// The faults the wire layer and the client raise. Every one carries its kind: the client's own
// kinds (codec, client, validation) and the platform's general kinds it stands for (argument,
// invalid cast, null reference and so on). A fault that reaches interpreted code through a bound
// call becomes the managed exception of its kind, so the module catches and logs what went wrong,
// not a plain System.Exception.
//
// Each class also derives from the standard exception nearest its kind, so C++ callers keep
// catching std::exception (and std::invalid_argument, std::out_of_range ...) as before. The
// client's kinds are deliberately unrelated to the platform's: a handler that catches CodecFault
// never swallows a programming error.
//
// Messages are written where the fault is raised, as one format string:
//   throw CodecFault("body too short to be a typed object: {} bytes", length);
#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/exception.h"

namespace rt {
class TypeRegistry;
}  // namespace rt

namespace wire {

enum class FaultKind {
  kGeneral,
  kArgument,
  kArgumentNull,
  kArgumentOutOfRange,
  kIndexOutOfRange,
  kInvalidCast,
  kInvalidOperation,
  kNotSupported,
  kNullReference,
  kKeyNotFound,
  kOverflow,
  kFormat,
  kCodec,
  kClient,
  kValidation,
};

// The managed exception type a kind becomes ("System.ArgumentException", "Netwire.CodecFault").
const char* ManagedFaultTypeName(FaultKind kind);

// What every fault shares, beside its standard exception base.
class Fault : public rt::NativeFault {
 public:
  FaultKind Kind() const { return kind_; }
  virtual const char* Message() const noexcept = 0;
  rt::Ref<rt::Exception> ToManaged() const override;

 protected:
  explicit Fault(FaultKind kind) : kind_(kind) {}

 private:
  FaultKind kind_;
};

namespace detail {

template <typename Standard>
class StandardFault : public Standard, public Fault {
 public:
  const char* Message() const noexcept override { return this->what(); }

 protected:
  StandardFault(FaultKind kind, const std::string& message) : Standard(message), Fault(kind) {}
};

// A fault of kind K below Parent (a StandardFault, or another kind's class for a narrower kind).
template <FaultKind K, typename Parent>
class KindedFault : public Parent {
 public:
  template <typename... Args>
  explicit KindedFault(fmt::format_string<Args...> format, Args&&... args)
      : Parent(K, fmt::format(format, std::forward<Args>(args)...)) {}

 protected:
  KindedFault(FaultKind kind, const std::string& message) : Parent(kind, message) {}
};

}  // namespace detail

// A failure of no more specific kind.
class GeneralFault
    : public detail::KindedFault<FaultKind::kGeneral, detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

class ArgumentFault : public detail::KindedFault<FaultKind::kArgument,
                                                 detail::StandardFault<std::invalid_argument>> {
 public:
  using KindedFault::KindedFault;
};

class ArgumentNullFault : public detail::KindedFault<FaultKind::kArgumentNull, ArgumentFault> {
 public:
  using KindedFault::KindedFault;
};

// An index or position outside the valid range of a list or buffer.
class OutOfRangeFault : public detail::KindedFault<FaultKind::kArgumentOutOfRange,
                                                   detail::StandardFault<std::out_of_range>> {
 public:
  using KindedFault::KindedFault;
};

// An index outside a fixed-size array.
class IndexOutOfRangeFault : public detail::KindedFault<FaultKind::kIndexOutOfRange,
                                                        detail::StandardFault<std::out_of_range>> {
 public:
  using KindedFault::KindedFault;
};

class InvalidCastFault : public detail::KindedFault<FaultKind::kInvalidCast,
                                                    detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

class InvalidOperationFault : public detail::KindedFault<FaultKind::kInvalidOperation,
                                                         detail::StandardFault<std::logic_error>> {
 public:
  using KindedFault::KindedFault;
};

class NotSupportedFault : public detail::KindedFault<FaultKind::kNotSupported,
                                                     detail::StandardFault<std::logic_error>> {
 public:
  using KindedFault::KindedFault;
};

// A value type was asked of a value that holds nothing.
class NullAccessFault : public detail::KindedFault<FaultKind::kNullReference,
                                                   detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

class KeyNotFoundFault : public detail::KindedFault<FaultKind::kKeyNotFound,
                                                    detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

class OverflowFault
    : public detail::KindedFault<FaultKind::kOverflow, detail::StandardFault<std::overflow_error>> {
 public:
  using KindedFault::KindedFault;
};

class FormatFault
    : public detail::KindedFault<FaultKind::kFormat, detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

// Bad or oversized data.
class CodecFault
    : public detail::KindedFault<FaultKind::kCodec, detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

// Protocol or state error.
class ClientFault
    : public detail::KindedFault<FaultKind::kClient, detail::StandardFault<std::runtime_error>> {
 public:
  using KindedFault::KindedFault;
};

// A command failed validation; carries the list of what was wrong, which the managed form keeps
// too.
class ValidationFault : public detail::StandardFault<std::runtime_error> {
 public:
  ValidationFault(const std::string& message, std::vector<std::string> errors)
      : StandardFault(FaultKind::kValidation, message), errors_(std::move(errors)) {}
  const std::vector<std::string>& Errors() const { return errors_; }
  rt::Ref<rt::Exception> ToManaged() const override;

 private:
  std::vector<std::string> errors_;
};

// The managed form of a ValidationFault: a Netwire.ValidationFault with its error list.
class ManagedValidationFault : public rt::Exception {
 public:
  ManagedValidationFault(rt::Type* type, rt::Ref<rt::String> message,
                         std::vector<std::string> errors)
      : rt::Exception(type, std::move(message)), errors_(std::move(errors)) {}
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

// Defines the client's three fault kinds as managed exception types (Netwire.CodecFault,
// Netwire.ClientFault, Netwire.ValidationFault), so a module can catch them by name.
void RegisterFaultTypes(rt::TypeRegistry& registry);

}  // namespace wire
