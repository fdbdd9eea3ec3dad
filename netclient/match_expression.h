// The chained conditions of room and user searches: each condition compares one variable with a
// value through an operator, and joins the condition before it with And or Or. A chain travels
// as a typed array of condition arrays, from the first condition to the last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "netwire/typed_data.h"
#include "runtime/object.h"

namespace client {

class MatchLogic : public rt::Object {
 public:
  static const rt::Ref<MatchLogic>& And();
  static const rt::Ref<MatchLogic>& Or();

  const std::string& Id() const { return id_; }

 private:
  explicit MatchLogic(std::string id) : id_(std::move(id)) {}

  const std::string id_;
};

// What an operator compares: the value is sent as a bool, a double or a text accordingly.
enum class MatchKind : int32_t { kBool = 0, kNumber = 1, kString = 2 };

class MatchOperator : public rt::Object {
 public:
  MatchOperator(std::string symbol, MatchKind kind) : symbol_(std::move(symbol)), kind_(kind) {}

  const std::string& Symbol() const { return symbol_; }
  MatchKind Kind() const { return kind_; }

 private:
  const std::string symbol_;
  const MatchKind kind_;
};

// The operators the server evaluates, by the kind of value they compare.
struct BoolMatch {
  static const rt::Ref<MatchOperator>& Equal();
  static const rt::Ref<MatchOperator>& NotEqual();
};
struct NumberMatch {
  static const rt::Ref<MatchOperator>& Equal();
  static const rt::Ref<MatchOperator>& NotEqual();
  static const rt::Ref<MatchOperator>& Greater();
  static const rt::Ref<MatchOperator>& GreaterOrEqual();
  static const rt::Ref<MatchOperator>& Less();
  static const rt::Ref<MatchOperator>& LessOrEqual();
};
struct StringMatch {
  static const rt::Ref<MatchOperator>& Equal();
  static const rt::Ref<MatchOperator>& NotEqual();
  static const rt::Ref<MatchOperator>& Contains();
  static const rt::Ref<MatchOperator>& StartsWith();
  static const rt::Ref<MatchOperator>& EndsWith();
};

class MatchCondition : public rt::Object {
 public:
  // The value is converted to the operator's kind only when the chain is written.
  using Value = std::variant<bool, int32_t, double, std::string>;

  // A missing operator is an ArgumentNullFault.
  MatchCondition(std::string variable, rt::Ref<MatchOperator> op, Value value);

  // Appends a condition after the last one of this chain, joined by the logic, and returns this
  // condition, so that a chain written in one expression is held by its first condition; a
  // missing logic or operator is an ArgumentNullFault.
  rt::Ref<MatchCondition> Join(const rt::Ref<MatchLogic>& logic, std::string variable,
                               rt::Ref<MatchOperator> op, Value value);
  rt::Ref<MatchCondition> And(std::string variable, rt::Ref<MatchOperator> op, Value value) {
    return Join(MatchLogic::And(), std::move(variable), std::move(op), std::move(value));
  }
  rt::Ref<MatchCondition> Or(std::string variable, rt::Ref<MatchOperator> op, Value value) {
    return Join(MatchLogic::Or(), std::move(variable), std::move(op), std::move(value));
  }

  const std::string& VariableName() const { return variable_; }
  const rt::Ref<MatchOperator>& Operator() const { return operator_; }
  const Value& GetValue() const { return value_; }
  // None for the first condition of a chain.
  const rt::Ref<MatchLogic>& Logic() const { return logic_; }
  bool HasNext() const { return static_cast<bool>(next_); }
  rt::Ref<MatchCondition> Next() const { return next_; }
  rt::Ref<MatchCondition> Previous() const { return previous_.Lock(); }
  rt::Ref<MatchCondition> First() const;

  // Logic id or null, variable name, operator kind (a byte), operator symbol, then the value in
  // the operator's kind: a text that reads as no number or bool is a FormatFault.
  rt::Ref<wire::TypedArray> ToTypedArray() const;
  rt::Ref<wire::TypedArray> ChainToTypedArray() const;
  std::string ToText() const;
  std::string ChainToText() const;

  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override;

 private:
  const std::string variable_;
  const rt::Ref<MatchOperator> operator_;
  const Value value_;
  rt::Ref<MatchLogic> logic_;
  // The chain owns forward: a condition holds the next one and only observes the one before, so
  // a chain never keeps itself alive.
  rt::WeakRef<MatchCondition> previous_;
  rt::Ref<MatchCondition> next_;
};

}  // namespace client
