// The faults the interpreter raises. Each throws the managed exception of its kind, so interpreted
// catch clauses and native callers see the platform's usual exception types.
#pragma once

#include <string>

namespace interp {

[[noreturn]] void ThrowNullReference(const std::string& message = {});
[[noreturn]] void ThrowInvalidCast(const std::string& message = {});
[[noreturn]] void ThrowOverflow(const std::string& message = {});
[[noreturn]] void ThrowDivideByZero();
[[noreturn]] void ThrowArithmetic(const std::string& message);
[[noreturn]] void ThrowIndexOutOfRange();
[[noreturn]] void ThrowArgumentOutOfRange(const std::string& message = {});
[[noreturn]] void ThrowInvalidOperation(const std::string& message);
[[noreturn]] void ThrowNotImplemented(const std::string& message = {});
[[noreturn]] void ThrowArrayTypeMismatch();
[[noreturn]] void ThrowMissingMethod(const std::string& message);
[[noreturn]] void ThrowInvalidProgram(const std::string& message);
// A fault without a more specific kind (System.Exception with a fixed message).
[[noreturn]] void ThrowGeneral(const std::string& message);

}  // namespace interp
