// The managed exception object, its kinds and the C++ exception that carries it.
#include "runtime/exception.h"

#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

namespace rt {

namespace {

struct KindInfo {
  const char* name;
  const char* default_message;
};

// Indexed by the numeric value of ExceptionKind, so the rows must follow the enum's order:
// kArgument is 5 and row 5 is System.ArgumentException. A new kind needs its row at the same
// position.
constexpr KindInfo kKinds[] = {
    {"System.Exception", "Exception of type 'System.Exception' was thrown."},
    {"System.SystemException", "System error."},
    {"System.NullReferenceException", "Object reference not set to an instance of an object."},
    {"System.InvalidCastException", "Specified cast is not valid."},
    {"System.IndexOutOfRangeException", "Index was outside the bounds of the array."},
    {"System.ArgumentException", "Value does not fall within the expected range."},
    {"System.ArgumentOutOfRangeException",
     "Specified argument was out of the range of valid values."},
    {"System.ArgumentNullException", "Value cannot be null."},
    {"System.Collections.Generic.KeyNotFoundException",
     "The given key was not present in the dictionary."},
    {"System.NotImplementedException", "The method or operation is not implemented."},
    {"System.NotSupportedException", "Specified method is not supported."},
    {"System.ArithmeticException", "Overflow or underflow in the arithmetic operation."},
    {"System.OverflowException", "Arithmetic operation resulted in an overflow."},
    {"System.DivideByZeroException", "Attempted to divide by zero."},
    {"System.InvalidOperationException",
     "Operation is not valid due to the current state of the object."},
    {"System.ObjectDisposedException", "Cannot access a disposed object."},
    {"System.ArrayTypeMismatchException",
     "Attempted to access an element as a type incompatible with the array."},
    {"System.FormatException", "One of the identified items was in an invalid format."},
    {"System.IO.IOException", "I/O error occurred."},
    {"System.MissingMethodException", "Attempted to access a missing method."},
    {"System.TypeInitializationException", "An exception was thrown by the type initializer."},
    {"System.TimeoutException", "The operation has timed out."},
    {"System.OutOfMemoryException",
     "Insufficient memory to continue the execution of the program."},
};
// Catches a missing or surplus row but not two rows swapped, which would compile and give both
// kinds the wrong name and text.
static_assert(std::size(kKinds) == static_cast<size_t>(ExceptionKind::kCount));

}  // namespace

// kCount is only the number of kinds; passing it would read one past the table.
const char* ExceptionTypeName(ExceptionKind kind) { return kKinds[static_cast<int>(kind)].name; }

Type* ExceptionType(ExceptionKind kind) {
  detail::Registry();  // the table is complete once the registry is
  // Uses the same numbering as kKinds, so a change in the enum's order affects this table too.
  return detail::g_registry_exception_types[static_cast<int>(kind)];
}

Exception::Exception(Type* type, Ref<String> message, Ref<Exception> inner)
    : type_(type), message_(std::move(message)), inner_(std::move(inner)) {
  // Keeps message_ non-null for the object's lifetime; MessageUtf8 and VisitReferences use it
  // without a test.
  if (!message_) message_ = String::Empty();
}

std::string Exception::MessageUtf8() const { return message_->ToUtf8(); }

bool Exception::Is(ExceptionKind kind) const {
  // The kind's type is the target of the test, so derived exceptions match. Turned round, it would
  // accept base types instead.
  return ExceptionType(kind)->IsAssignableFrom(type_);
}

Ref<String> Exception::ToString() const {
  std::string text = type_->FullName();
  std::string message = MessageUtf8();
  if (!message.empty()) text += ": " + message;
  // Recurses through the chain of inner exceptions. An outer A with message "x" around a B without
  // message gives "A: x ---> B", then the end marker on its own line. Each inner stack text comes
  // before its marker and the outer one after it.
  if (inner_)
    text +=
        " ---> " + inner_->ToString()->ToUtf8() + "\n   --- End of inner exception stack trace ---";
  if (!stack_trace_.empty()) text += "\n" + stack_trace_;
  return String::FromUtf8(text);
}

void Exception::VisitReferences(const std::function<void(Object*)>& visit) const {
  visit(message_.get());
  if (inner_) visit(inner_.get());
}

Ref<Exception> NewException(ExceptionKind kind, std::string_view message, Ref<Exception> inner) {
  std::string_view text =
      message.empty() ? kKinds[static_cast<int>(kind)].default_message : message;
  return MakeRef<Exception>(ExceptionType(kind), String::FromUtf8(text), std::move(inner));
}

ManagedException::ManagedException(Ref<Exception> object) : object_(std::move(object)) {
  // The text is built once and kept because what() is noexcept and returns a pointer that must
  // outlive the call. It reads object_, not the parameter, which has been moved from; the object
  // must not be null.
  what_ = object_->GetType()->FullName() + ": " + object_->MessageUtf8();
}

void Throw(ExceptionKind kind, std::string_view message) {
  throw ManagedException(NewException(kind, message));
}

void Throw(Ref<Exception> exception) {
  // Throwing none raises the null reference fault instead. That goes through the overload taking a
  // kind, which makes a new object, so it cannot come back here.
  if (!exception) ThrowNullReference();
  // Carries the very object passed in, not a copy, so a rethrow keeps its identity and recorded
  // stack text.
  throw ManagedException(std::move(exception));
}

void ThrowInvalidCast(const Type* from, const Type* to) {
  // Both types are dereferenced for their names, so neither may be null; a caller with no object
  // to cast has no type to pass as from.
  Throw(ExceptionKind::kInvalidCast, "Unable to cast object of type '" + from->FullName() +
                                         "' to type '" + to->FullName() + "'.");
}

void ThrowNullReference() { Throw(ExceptionKind::kNullReference); }

}  // namespace rt
