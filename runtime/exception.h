// Managed exceptions: System.Exception and the kinds the layers raise, as objects, thrown in C++
// as one exception type (ManagedException) that carries the object, so identity survives a
// rethrow and a catch clause can match on the object's type.
//
// API overview:
//   ExceptionKind                  the built-in kinds (System.NullReferenceException, ...)
//   Exception                      the managed object: Message, InnerException, StackTrace text
//   NewException(kind, message)    makes the object (an empty message gives the kind's default)
//   Throw(kind, message)           throws ManagedException carrying a new object
//   ThrowInvalidCast(from, to)     "Unable to cast object of type 'A' to type 'B'."
//   ManagedException               the C++ exception; Object() gives the managed exception
//   NativeFault                    a native library's fault that names the managed exception it
//                                  becomes when it reaches interpreted code
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "runtime/object.h"
#include "runtime/string.h"

namespace rt {

enum class ExceptionKind {
  kException,
  kSystem,
  kNullReference,
  kInvalidCast,
  kIndexOutOfRange,
  kArgument,
  kArgumentOutOfRange,
  kArgumentNull,
  kKeyNotFound,
  kNotImplemented,
  kNotSupported,
  kArithmetic,
  kOverflow,
  kDivideByZero,
  kInvalidOperation,
  kObjectDisposed,
  kArrayTypeMismatch,
  kFormat,
  kIO,
  kMissingMethod,
  kTypeInitialization,
  kTimeout,
  kOutOfMemory,
  kCount,
};

// Beyond these an allocation the module asks for raises OutOfMemoryException before any memory
// is requested, as the platform refuses objects over its size limits: the characters of a string
// or string builder, and the bytes of one array's elements.
inline constexpr int64_t kMaxStringLength = 0x3FFFFFDF;
inline constexpr uint64_t kMaxObjectBytes = uint64_t{2} << 30;

// The managed type name of a kind ("System.NullReferenceException").
const char* ExceptionTypeName(ExceptionKind kind);
Type* ExceptionType(ExceptionKind kind);

class Exception : public Object {
 public:
  // type must be System.Exception or a type derived from it.
  Exception(Type* type, Ref<String> message, Ref<Exception> inner = nullptr);

  Ref<String> Message() const { return message_; }
  std::string MessageUtf8() const;
  Ref<Exception> InnerException() const { return inner_; }
  // The call stack text the interpreter records when the exception passes through it.
  const std::string& StackTrace() const { return stack_trace_; }
  void SetStackTrace(std::string text) { stack_trace_ = std::move(text); }

  // True when the exception's type is kind's type or derives from it.
  bool Is(ExceptionKind kind) const;

  Type* GetType() const override { return type_; }
  // "Type: message", the inner exception after " ---> ", then the stack text.
  Ref<String> ToString() const override;
  void VisitReferences(const std::function<void(Object*)>& visit) const override;

 private:
  Type* type_;
  Ref<String> message_;
  Ref<Exception> inner_;
  std::string stack_trace_;
};

Ref<Exception> NewException(ExceptionKind kind, std::string_view message = {},
                            Ref<Exception> inner = nullptr);

class ManagedException : public std::exception {
 public:
  explicit ManagedException(Ref<Exception> object);

  const Ref<Exception>& Object() const { return object_; }
  bool Is(ExceptionKind kind) const { return object_->Is(kind); }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Ref<Exception> object_;
  std::string what_;
};

// Implemented by a native library's own fault classes, next to their C++ exception base: the
// bound-call boundary raises the managed exception a fault stands for, so the module can tell a
// bad argument from an invalid cast or a codec fault. Any other C++ exception becomes a plain
// System.Exception there.
class NativeFault {
 public:
  virtual ~NativeFault() = default;
  virtual Ref<Exception> ToManaged() const = 0;
};

[[noreturn]] void Throw(ExceptionKind kind, std::string_view message = {});
[[noreturn]] void Throw(Ref<Exception> exception);
[[noreturn]] void ThrowInvalidCast(const Type* from, const Type* to);
[[noreturn]] void ThrowNullReference();

}  // namespace rt
