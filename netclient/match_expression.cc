// Match conditions, their operators and logic, and the chain's array and text forms.
#include "netclient/match_expression.h"

#include <algorithm>
#include <cctype>

#include "netclient/model_texts.h"
#include "netwire/faults.h"
#include "runtime/number_format.h"

namespace client {

namespace {

// Builds search conditions as a linked chain and writes that chain as typed arrays or as text.
// Join appends at the tail, while both chain writers first go back to the head through First, so
// they cover the whole chain whichever condition they are called on. A value keeps the type it was
// given until ToTypedArray converts it to the operator's kind, and that is where an unreadable
// text faults. ToText shows the value unconverted. The predefined logic and operator objects are
// single shared instances, made at first use.
constexpr std::string_view kSeparator = " ";
constexpr std::string_view kOpen = "(";
constexpr std::string_view kClose = ")";
constexpr std::string_view kQuote = "'";

rt::Ref<MatchOperator> MakeOperator(std::string symbol, MatchKind kind) {
  return rt::MakeRef<MatchOperator>(std::move(symbol), kind);
}

std::string_view Trimmed(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which bytes above 127 are
  // where char is signed.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The form with both end iterators gives false for texts of different length instead of reading
  // past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The platform's conversions, in the invariant culture whatever the process's locale.
bool AsBool(const MatchCondition::Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i != 0;
  if (const auto* d = std::get_if<double>(&value)) return *d != 0;
  // Spaces around the word and its case are ignored, so " TRUE " reads as true. A text of digits
  // such as "1" is a fault, although the int32_t 1 counts as true.
  std::string_view text = Trimmed(std::get<std::string>(value));
  if (EqualsIgnoringCase(text, texts::kTrue)) return true;
  if (EqualsIgnoringCase(text, texts::kFalse)) return false;
  throw wire::FormatFault("The match value is no boolean: {}", std::get<std::string>(value));
}

double AsDouble(const MatchCondition::Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return *d;
  double number = 0;
  if (rt::ParseNumber(std::get<std::string>(value), &number) != rt::ParseStatus::kOk) {
    throw wire::FormatFault("The match value is no number: {}", std::get<std::string>(value));
  }
  return number;
}

std::string AsText(const MatchCondition::Value& value) {
  if (const auto* b = std::get_if<bool>(&value)) return std::string(texts::BoolText(*b));
  if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return rt::FormatNumber(*d);
  return std::get<std::string>(value);
}

}  // namespace

const rt::Ref<MatchLogic>& MatchLogic::And() {
  // The constructor is private, so the object is made with new here rather than through
  // rt::MakeRef.
  static const rt::Ref<MatchLogic> logic(new MatchLogic("AND"));
  return logic;
}

const rt::Ref<MatchLogic>& MatchLogic::Or() {
  static const rt::Ref<MatchLogic> logic(new MatchLogic("OR"));
  return logic;
}

// Defines one accessor with its own static operator. BoolMatch::Equal and NumberMatch::Equal are
// therefore separate objects with the same symbol, and only their kind tells them apart.
#define CLIENT_MATCH_OPERATOR(Group, Name, symbol, kind)                 \
  const rt::Ref<MatchOperator>& Group::Name() {                          \
    static const rt::Ref<MatchOperator> op = MakeOperator(symbol, kind); \
    return op;                                                           \
  }

CLIENT_MATCH_OPERATOR(BoolMatch, Equal, "==", MatchKind::kBool)
CLIENT_MATCH_OPERATOR(BoolMatch, NotEqual, "!=", MatchKind::kBool)
CLIENT_MATCH_OPERATOR(NumberMatch, Equal, "==", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(NumberMatch, NotEqual, "!=", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(NumberMatch, Greater, ">", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(NumberMatch, GreaterOrEqual, ">=", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(NumberMatch, Less, "<", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(NumberMatch, LessOrEqual, "<=", MatchKind::kNumber)
CLIENT_MATCH_OPERATOR(StringMatch, Equal, "==", MatchKind::kString)
CLIENT_MATCH_OPERATOR(StringMatch, NotEqual, "!=", MatchKind::kString)
CLIENT_MATCH_OPERATOR(StringMatch, Contains, "contains", MatchKind::kString)
CLIENT_MATCH_OPERATOR(StringMatch, StartsWith, "startsWith", MatchKind::kString)
CLIENT_MATCH_OPERATOR(StringMatch, EndsWith, "endsWith", MatchKind::kString)

#undef CLIENT_MATCH_OPERATOR

MatchCondition::MatchCondition(std::string variable, rt::Ref<MatchOperator> op, Value value)
    : variable_(std::move(variable)), operator_(std::move(op)), value_(std::move(value)) {
  // Tests the member, because the parameter op has already been moved from. The writers below
  // dereference operator_ without a check and rely on this.
  if (!operator_) throw wire::ArgumentNullFault("No match operator given");
}

rt::Ref<MatchCondition> MatchCondition::Join(const rt::Ref<MatchLogic>& logic, std::string variable,
                                             rt::Ref<MatchOperator> op, Value value) {
  if (!logic) throw wire::ArgumentNullFault("No match logic given");
  // Built before the chain is touched: if the constructor throws for a missing operator, the chain
  // stays as it was.
  auto joined = rt::MakeRef<MatchCondition>(std::move(variable), std::move(op), std::move(value));
  // Joining on a condition in the middle still appends at the end: a.Join(b) and then a.Join(c)
  // give a, b, c.
  MatchCondition* last = this;
  while (last->next_) last = last->next_.get();
  joined->logic_ = logic;
  joined->previous_ = rt::Ref<MatchCondition>(last);
  last->next_ = joined;
  return rt::Ref<MatchCondition>(this);
}

rt::Ref<MatchCondition> MatchCondition::First() const {
  // Previous() locks a weak reference, so the walk stops at the head or at the earliest condition
  // that is still alive. Whoever needs the whole chain must hold its first condition.
  rt::Ref<MatchCondition> first(const_cast<MatchCondition*>(this));
  while (rt::Ref<MatchCondition> before = first->Previous()) first = before;
  return first;
}

rt::Ref<wire::TypedArray> MatchCondition::ToTypedArray() const {
  auto array = wire::TypedArray::NewInstance();
  if (logic_) {
    array->AddUtfString(logic_->Id());
  } else {
    // The null keeps the element count at five, so the variable name is at index 1 in the first
    // condition too.
    array->AddNull();
  }
  array->AddUtfString(variable_);
  array->AddByte(static_cast<uint8_t>(operator_->Kind()));
  array->AddUtfString(operator_->Symbol());
  // The operator decides the type sent, not the value: an int32_t 5 goes out as true under kBool,
  // as 5.0 under kNumber and as "5" under kString.
  switch (operator_->Kind()) {
    case MatchKind::kBool:
      array->AddBool(AsBool(value_));
      break;
    case MatchKind::kNumber:
      array->AddDouble(AsDouble(value_));
      break;
    default:
      array->AddUtfString(AsText(value_));
      break;
  }
  return array;
}

rt::Ref<wire::TypedArray> MatchCondition::ChainToTypedArray() const {
  auto chain = wire::TypedArray::NewInstance();
  for (rt::Ref<MatchCondition> c = First(); c; c = c->Next())
    chain->AddTypedArray(c->ToTypedArray());
  return chain;
}

std::string MatchCondition::ToText() const {
  std::string text;
  // The logic brings its own spaces, so ChainToText can simply concatenate: (level > 5) AND (name
  // == 'Ann').
  if (logic_) text.append(kSeparator).append(logic_->Id()).append(kSeparator);
  text.append(kOpen).append(variable_).append(kSeparator).append(operator_->Symbol());
  text.append(kSeparator);
  if (const auto* s = std::get_if<std::string>(&value_)) {
    text.append(kQuote).append(*s).append(kQuote);
  } else {
    text.append(AsText(value_));
  }
  return text.append(kClose);
}

std::string MatchCondition::ChainToText() const {
  std::string text;
  for (rt::Ref<MatchCondition> c = First(); c; c = c->Next()) text += c->ToText();
  return text;
}

void MatchCondition::VisitReferences(const std::function<void(rt::Object*)>& visit) const {
  // Reports the owning references only; previous_ is weak and is left out.
  visit(operator_.get());
  if (logic_) visit(logic_.get());
  if (next_) visit(next_.get());
}

}  // namespace client
