// Variables: type inference, the strict and lenient getters, and the array form.
#include "netclient/typed_variable.h"

#include <array>
#include <sstream>

#include "netclient/model_checks.h"
#include "netclient/model_texts.h"
#include "netwire/faults.h"
#include "runtime/number_format.h"

namespace client {
namespace {

// Pairs a value with a type code and converts the pair to and from a positional array and a
// display text. Without an explicit code, SetValue normalizes the value and infers the code, so
// the two agree; a code passed in or read from an array is stored unchecked and may disagree with
// the value. ToTypedArray and the FromArray functions share one layout, in which the base class
// handles name, code and value, and the kinds with flags add theirs through WriteFlags.
constexpr std::array<std::string_view, 7> kTypeNames = {"Null",   "Bool",   "Int",  "Double",
                                                        "String", "Object", "Array"};

constexpr int32_t Code(VariableType type) { return static_cast<int32_t>(type); }

// Null container references count as no value, as everywhere in the typed data.
wire::TypedData Normalize(wire::TypedData value) {
  // A default TypedData holds no value and has index 0, which InferType and ValueText test for.
  if (const auto* o = std::get_if<rt::Ref<wire::TypedObject>>(&value); o && !*o) return {};
  if (const auto* a = std::get_if<rt::Ref<wire::TypedArray>>(&value); a && !*a) return {};
  return value;
}

// Tests the held alternative without converting, so int32_t{5} gives 2 while int64_t{5} reaches
// the throw.
int32_t InferType(const wire::TypedData& value) {
  if (value.index() == 0) return Code(VariableType::Null);
  if (std::holds_alternative<bool>(value)) return Code(VariableType::Bool);
  if (std::holds_alternative<int32_t>(value)) return Code(VariableType::Int);
  if (std::holds_alternative<double>(value)) return Code(VariableType::Double);
  if (std::holds_alternative<std::string>(value)) return Code(VariableType::String);
  if (std::holds_alternative<rt::Ref<wire::TypedObject>>(value)) return Code(VariableType::Object);
  if (std::holds_alternative<rt::Ref<wire::TypedArray>>(value)) return Code(VariableType::Array);
  throw wire::ClientFault("Unsupported variable value type: {}", wire::DataKindName(value));
}

std::string ValueText(const wire::TypedData& value) {
  if (const auto* b = std::get_if<bool>(&value)) return std::string(texts::BoolText(*b));
  if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  // The invariant form, whatever locale the process runs under.
  if (const auto* d = std::get_if<double>(&value)) return rt::FormatNumber(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* o = std::get_if<rt::Ref<wire::TypedObject>>(&value)) {
    // Dereferenced without a null check because both places that assign value_ pass it through
    // Normalize first.
    return (*o)->ToDumpText(false);
  }
  if (const auto* a = std::get_if<rt::Ref<wire::TypedArray>>(&value)) {
    return (*a)->ToDumpText(false);
  }
  if (value.index() == 0) return std::string(texts::kNoValue);
  return wire::DataKindName(value);
}

std::string FlagText(std::string body, bool flag) {
  return body + std::string(texts::kVarFlag) + std::string(texts::BoolText(flag)) +
         std::string(texts::kClose);
}

}  // namespace

std::string VariableTypeName(int32_t code) {
  // Guards the index at both ends: 6 gives Array, while 7 and -1 come back as their digits.
  if (code >= 0 && code < static_cast<int32_t>(kTypeNames.size())) {
    return std::string(kTypeNames[code]);
  }
  return std::to_string(code);
}

TypedVariable::TypedVariable(std::string name, wire::TypedData value) : name_(std::move(name)) {
  SetValue(std::move(value));
}

TypedVariable::TypedVariable(std::string name, wire::TypedData value, int32_t type)
    : name_(std::move(name)) {
  if (type < 0) {
    SetValue(std::move(value));
  } else {
    // The code isn't compared with the value: a null object reference given with code 5 ends as
    // type 5 with no value, and IsNull is then false.
    value_ = Normalize(std::move(value));
    type_ = type;
  }
}

void TypedVariable::SetValue(wire::TypedData value) {
  wire::TypedData normalized = Normalize(std::move(value));
  // Inferring comes before either member is assigned, so when an unsupported kind throws, the
  // variable keeps its old type and value.
  type_ = InferType(normalized);
  value_ = std::move(normalized);
}

bool TypedVariable::GetBool() const { return wire::detail::ReadAs<bool>(value_); }

int32_t TypedVariable::GetInt() const { return wire::detail::ReadAs<int32_t>(value_); }

double TypedVariable::GetDouble() const {
  // Checked first so that a missing value is reported as null and not as a failed cast.
  if (value_.index() == 0) wire::detail::ThrowNullValue("Double");
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  wire::detail::ThrowCast(value_, "Double");
}

std::optional<std::string> TypedVariable::GetString() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  return std::nullopt;
}

rt::Ref<wire::TypedObject> TypedVariable::GetTypedObject() const {
  if (const auto* o = std::get_if<rt::Ref<wire::TypedObject>>(&value_)) return *o;
  return nullptr;
}

rt::Ref<wire::TypedArray> TypedVariable::GetTypedArray() const {
  if (const auto* a = std::get_if<rt::Ref<wire::TypedArray>>(&value_)) return *a;
  return nullptr;
}

void TypedVariable::WriteValue(wire::TypedArray& array) const {
  // The code decides which getter runs, not the kind held. Code 2 over a string therefore throws
  // from GetInt, while code 4 over an int passes an empty optional on.
  switch (static_cast<VariableType>(type_)) {
    case VariableType::Null:
      // Null still fills index 2, which keeps the flags at index 3 and up.
      array.AddNull();
      break;
    case VariableType::Bool:
      array.AddBool(GetBool());
      break;
    case VariableType::Int:
      array.AddInt(GetInt());
      break;
    case VariableType::Double:
      array.AddDouble(GetDouble());
      break;
    case VariableType::String:
      array.AddUtfString(GetString());
      break;
    case VariableType::Object:
      array.AddTypedObject(GetTypedObject());
      break;
    case VariableType::Array:
      array.AddTypedArray(GetTypedArray());
      break;
    // Reached by codes above 6, which ReadArray and the three-argument constructor both accept.
    default:
      break;
  }
}

rt::Ref<wire::TypedArray> TypedVariable::ToTypedArray() const {
  auto array = wire::TypedArray::NewInstance();
  array->AddUtfString(name_);
  array->AddByte(static_cast<uint8_t>(type_));
  WriteValue(*array);
  WriteFlags(*array);
  return array;
}

std::string TypedVariable::TextBody(std::string_view open) const {
  return std::string(open) + name_ + std::string(texts::kVarType) + VariableTypeName(type_) +
         std::string(texts::kVarValue) + ValueText(value_);
}

TypedVariable::Parts TypedVariable::ReadArray(const wire::TypedArray& array) {
  std::string name = detail::RequiredText(array, 0);
  int32_t type = array.GetByte(1);
  wire::TypedData value;
  // Codes 0 to 6 need an element at index 2, even for Null; a larger code leaves the value empty
  // and index 2 unread.
  if (type <= Code(VariableType::Array)) value = array.GetElementAt(2);
  return Parts{std::move(name), std::move(value), type};
}

RoomVar RoomVar::FromArray(const wire::TypedArray& array) {
  RoomVar var(ReadArray(array));
  var.SetFlag1(array.GetBool(3));
  var.SetFlag2(array.GetBool(4));
  return var;
}

void RoomVar::WriteFlags(wire::TypedArray& array) const {
  array.AddBool(flag1_);
  array.AddBool(flag2_);
}

// Only the first flag is shown, so two room variables that differ in flag2_ alone give the same
// text.
std::string RoomVar::ToText() const { return FlagText(TextBody(texts::kRoomVarOpen), flag1_); }

UserVar UserVar::FromArray(const wire::TypedArray& array) {
  UserVar var(ReadArray(array));
  if (array.Size() >= 4) var.SetFlag1(array.GetBool(3));
  return var;
}

// Written even when the source array had no flag, so three elements read in become four written
// out.
void UserVar::WriteFlags(wire::TypedArray& array) const { array.AddBool(flag1_); }

std::string UserVar::ToText() const { return FlagText(TextBody(texts::kUserVarOpen), flag1_); }

BuddyVar BuddyVar::FromArray(const wire::TypedArray& array) { return BuddyVar(ReadArray(array)); }

std::string BuddyVar::ToText() const {
  return TextBody(texts::kBuddyVarOpen) + std::string(texts::kClose);
}

AreaItemVar AreaItemVar::FromArray(const wire::TypedArray& array) {
  return AreaItemVar(ReadArray(array));
}

std::string AreaItemVar::ToText() const {
  return TextBody(texts::kAreaItemVarOpen) + std::string(texts::kClose);
}

}  // namespace client
