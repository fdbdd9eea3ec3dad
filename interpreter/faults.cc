// The interpreter's faults as the runtime's managed exceptions.
#include "interpreter/faults.h"

#include "runtime/exception.h"

namespace interp {

using rt::ExceptionKind;

// Turns an interpreter fault into one rt::Throw call with a fixed kind, so the kind is chosen here
// and a caller supplies at most a message. The declarations are [[noreturn]], which lets callers
// go on without a return after a fault and relies on rt::Throw never coming back.
void ThrowNullReference(const std::string& message) {
  rt::Throw(ExceptionKind::kNullReference, message);
}
void ThrowInvalidCast(const std::string& message) {
  rt::Throw(ExceptionKind::kInvalidCast, message);
}
void ThrowOverflow(const std::string& message) { rt::Throw(ExceptionKind::kOverflow, message); }
void ThrowDivideByZero() { rt::Throw(ExceptionKind::kDivideByZero); }
void ThrowArithmetic(const std::string& message) { rt::Throw(ExceptionKind::kArithmetic, message); }
void ThrowIndexOutOfRange() { rt::Throw(ExceptionKind::kIndexOutOfRange); }
void ThrowArgumentOutOfRange(const std::string& message) {
  rt::Throw(ExceptionKind::kArgumentOutOfRange, message);
}
void ThrowInvalidOperation(const std::string& message) {
  rt::Throw(ExceptionKind::kInvalidOperation, message);
}
void ThrowNotImplemented(const std::string& message) {
  rt::Throw(ExceptionKind::kNotImplemented, message);
}
void ThrowArrayTypeMismatch() { rt::Throw(ExceptionKind::kArrayTypeMismatch); }
void ThrowMissingMethod(const std::string& message) {
  rt::Throw(ExceptionKind::kMissingMethod, message);
}
// Raises the same kind as ThrowInvalidOperation, so a handler that goes by kind sees the two alike
// and only the message tells them apart.
void ThrowInvalidProgram(const std::string& message) {
  rt::Throw(ExceptionKind::kInvalidOperation, message);
}
void ThrowGeneral(const std::string& message) { rt::Throw(ExceptionKind::kException, message); }

}  // namespace interp
