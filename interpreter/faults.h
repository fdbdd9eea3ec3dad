// The faults the interpreter raises. Each throws the managed exception of its kind, so interpreted
// catch clauses and native callers see the platform's usual exception types.
#pragma once

#include <cstdint>
#include <stdexcept>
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

// The end of a run that used up its context's instruction budget. Not a managed exception: the
// module's handlers never see it, and the run's frames end without running its finally blocks.
class InstructionBudgetExhausted : public std::runtime_error {
 public:
  explicit InstructionBudgetExhausted(int64_t budget)
      : std::runtime_error("The interpreter's instruction budget (" + std::to_string(budget) +
                           " instructions) is exhausted.") {}
};

}  // namespace interp
