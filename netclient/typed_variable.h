// Named, typed values that the server keeps for rooms, users, buddies and area items, and their
// array form on the wire. Variables are values: copied into their owner's table and never
// changed there, so any thread may read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "netwire/typed_data.h"

namespace client {

enum class VariableType : int32_t {
  Null = 0,
  Bool = 1,
  Int = 2,
  Double = 3,
  String = 4,
  Object = 5,
  Array = 6,
};

// The name shown for a type code; codes outside the table show as their number.
std::string VariableTypeName(int32_t code);

class TypedVariable {
 public:
  // Infers the type; a value of an unsupported kind is a ClientFault.
  TypedVariable(std::string name, wire::TypedData value);
  // A negative code infers the type; any other is stored with the value as given, unchecked.
  TypedVariable(std::string name, wire::TypedData value, int32_t type);
  virtual ~TypedVariable() = default;

  const std::string& Name() const { return name_; }
  int32_t Type() const { return type_; }
  const wire::TypedData& Value() const { return value_; }
  bool IsNull() const { return type_ == static_cast<int32_t>(VariableType::Null); }

  void SetValue(wire::TypedData value);

  // Exact kind only: another kind is an InvalidCastFault, no value a NullAccessFault.
  bool GetBool() const;
  int32_t GetInt() const;
  double GetDouble() const;
  // None on any mismatch.
  std::optional<std::string> GetString() const;
  rt::Ref<wire::TypedObject> GetTypedObject() const;
  rt::Ref<wire::TypedArray> GetTypedArray() const;

  // Name, type code (a byte), the value element for the code, then the kind's flags.
  rt::Ref<wire::TypedArray> ToTypedArray() const;
  // Appends the value element for the type code; a code outside the table appends nothing.
  void WriteValue(wire::TypedArray& array) const;
  virtual std::string ToText() const = 0;

 protected:
  // What every kind's array starts with.
  struct Parts {
    std::string name;
    wire::TypedData value;
    int32_t type;
  };

  // The parts shared by every kind's text form, between its opening text and the closing text.
  std::string TextBody(std::string_view open) const;
  virtual void WriteFlags(wire::TypedArray& /*array*/) const {}
  // Reads name, type code and, for a code in the table, the value.
  static Parts ReadArray(const wire::TypedArray& array);
  explicit TypedVariable(Parts parts)
      : TypedVariable(std::move(parts.name), std::move(parts.value), parts.type) {}

 private:
  std::string name_;
  int32_t type_ = static_cast<int32_t>(VariableType::Null);
  wire::TypedData value_;
};

class RoomVar : public TypedVariable {
 public:
  using TypedVariable::TypedVariable;
  static RoomVar FromArray(const wire::TypedArray& array);

  bool Flag1() const { return flag1_; }
  bool Flag2() const { return flag2_; }
  void SetFlag1(bool value) { flag1_ = value; }
  void SetFlag2(bool value) { flag2_ = value; }
  std::string ToText() const override;

 protected:
  void WriteFlags(wire::TypedArray& array) const override;

 private:
  explicit RoomVar(Parts parts) : TypedVariable(std::move(parts)) {}

  bool flag1_ = false;
  bool flag2_ = false;
};

class UserVar : public TypedVariable {
 public:
  using TypedVariable::TypedVariable;
  // The flag element is optional; without it the flag is false.
  static UserVar FromArray(const wire::TypedArray& array);

  bool Flag1() const { return flag1_; }
  void SetFlag1(bool value) { flag1_ = value; }
  std::string ToText() const override;

 protected:
  void WriteFlags(wire::TypedArray& array) const override;

 private:
  explicit UserVar(Parts parts) : TypedVariable(std::move(parts)) {}

  bool flag1_ = false;
};

class BuddyVar : public TypedVariable {
 public:
  // Buddy variables whose name starts with this survive when a buddy's variables are cleared.
  static constexpr std::string_view PersistentPrefix = "$";

  using TypedVariable::TypedVariable;
  static BuddyVar FromArray(const wire::TypedArray& array);
  std::string ToText() const override;

 private:
  explicit BuddyVar(Parts parts) : TypedVariable(std::move(parts)) {}
};

class AreaItemVar : public TypedVariable {
 public:
  using TypedVariable::TypedVariable;
  static AreaItemVar FromArray(const wire::TypedArray& array);
  std::string ToText() const override;

 private:
  explicit AreaItemVar(Parts parts) : TypedVariable(std::move(parts)) {}
};

struct ReservedBuddyVarNames {
  static constexpr std::string_view OnlineState = "$online";
  static constexpr std::string_view NickName = "$nick";
  static constexpr std::string_view State = "$state";
};

}  // namespace client
