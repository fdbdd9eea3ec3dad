// Variables: type inference, strict and lenient getters, and the array form of every kind.
#include <gtest/gtest.h>

#include "netclient/typed_variable.h"
#include "netwire/faults.h"
#include "netwire/typed_data_type.h"

namespace client {
namespace {

using wire::TypedArray;
using wire::TypedData;
using wire::TypedDataType;

// Puts values into the variable classes through constructors or hand-built arrays and reads them
// back through getters, text forms and ToTypedArray. Each test builds its own variables and
// arrays, so the tests share no state and can run in any order. The array tests depend on element
// positions: name at 0, type code at 1, value at 2 and flags from 3 on.
TEST(TypedVariableTest, InfersTheTypeFromTheExactKind) {
  auto object = wire::TypedObject::NewInstance();
  auto array = TypedArray::NewInstance();
  struct Case {
    const char* what;
    TypedData value;
    VariableType type;
  };
  // The last row holds a typed reference that points to nothing; it must become a plain null
  // before inference, or it would be reported as Array.
  const Case cases[] = {
      {"bool", true, VariableType::Bool},
      {"int", int32_t{5}, VariableType::Int},
      {"double", 5.0, VariableType::Double},
      {"string", std::string("five"), VariableType::String},
      {"object", object, VariableType::Object},
      {"array", array, VariableType::Array},
      {"none", std::monostate{}, VariableType::Null},
      {"null array", rt::Ref<TypedArray>(), VariableType::Null},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomVar var("v", c.value);
    EXPECT_EQ(var.Type(), static_cast<int32_t>(c.type));
    EXPECT_EQ(var.IsNull(), c.type == VariableType::Null);
  }
}

TEST(TypedVariableTest, RefusesKindsWithoutAVariableType) {
  // No widening takes place: int64_t{5} would fit an Int and 5.0f a Double, yet both are refused
  // because only the exact kind counts.
  const TypedData refused[] = {int64_t{5}, 5.0f, int16_t{5}, uint8_t{5},
                               std::vector<int32_t>{1, 2}};
  for (const TypedData& value : refused) {
    EXPECT_THROW(UserVar("v", value), wire::ClientFault);
    // A negative code asks for inference too.
    EXPECT_THROW(UserVar("v", value, -1), wire::ClientFault);
  }
  EXPECT_THROW(RoomVar("v", int32_t{1}).SetValue(int64_t{1}), wire::ClientFault);
}

TEST(TypedVariableTest, StrictGettersRefuseOtherKindsAndLenientOnesGiveNone) {
  RoomVar number("n", int32_t{7});
  EXPECT_EQ(number.GetInt(), 7);
  EXPECT_THROW(number.GetBool(), wire::InvalidCastFault);
  EXPECT_THROW(number.GetDouble(), wire::InvalidCastFault);
  EXPECT_EQ(number.GetString(), std::nullopt);
  EXPECT_EQ(number.GetTypedArray(), nullptr);
  EXPECT_EQ(number.GetTypedObject(), nullptr);

  RoomVar text("t", std::string("x"));
  EXPECT_THROW(text.GetInt(), wire::InvalidCastFault);
  EXPECT_EQ(text.GetString(), "x");

  RoomVar none("z", std::monostate{});
  EXPECT_THROW(none.GetBool(), wire::NullAccessFault);
  EXPECT_THROW(none.GetInt(), wire::NullAccessFault);
  EXPECT_THROW(none.GetDouble(), wire::NullAccessFault);
}

TEST(TypedVariableTest, RoomVariablesRoundTripWithBothFlags) {
  auto object = wire::TypedObject::NewInstance();
  object->PutInt("k", 3);
  const TypedData values[] = {std::monostate{}, true, int32_t{-4}, 2.5, std::string("s"), object};
  for (const TypedData& value : values) {
    RoomVar var("name", value);
    // Opposite flag values make a swap between elements 3 and 4 show up.
    var.SetFlag1(true);
    var.SetFlag2(false);
    rt::Ref<TypedArray> array = var.ToTypedArray();
    // Name, type code, value and two flags make five, also for the null value, which still takes
    // an element.
    ASSERT_EQ(array->Size(), 5);
    EXPECT_EQ(array->GetWrappedElementAt(1).Type(), wire::TypeId(TypedDataType::Byte));

    RoomVar back = RoomVar::FromArray(*array);
    EXPECT_EQ(back.Name(), "name");
    EXPECT_EQ(back.Type(), var.Type());
    EXPECT_EQ(back.ToText(), var.ToText());
    EXPECT_TRUE(back.Flag1());
    EXPECT_FALSE(back.Flag2());
  }
}

TEST(TypedVariableTest, UserFlagIsOptionalInTheArray) {
  auto three = TypedArray::NewInstance();
  three->AddUtfString("u");
  // Code 1 is Bool, so element 2 must hold a bool for GetBool to succeed.
  three->AddByte(1);
  three->AddBool(true);
  EXPECT_FALSE(UserVar::FromArray(*three).Flag1());
  EXPECT_TRUE(UserVar::FromArray(*three).GetBool());

  three->AddBool(true);
  UserVar flagged = UserVar::FromArray(*three);
  EXPECT_TRUE(flagged.Flag1());
  EXPECT_EQ(flagged.ToTypedArray()->Size(), 4);
  // The buddy and area item kinds read no further than element 2 and write no flags, so the fourth
  // element is dropped.
  EXPECT_EQ(BuddyVar::FromArray(*three).ToTypedArray()->Size(), 3);
  EXPECT_EQ(AreaItemVar::FromArray(*three).ToTypedArray()->Size(), 3);
}

TEST(TypedVariableTest, AnUnknownTypeCodeIsKeptAndWritesNoValue) {
  auto array = TypedArray::NewInstance();
  array->AddUtfString("odd");
  // Codes in the table end at 6, so for 9 the reader doesn't look for element 2 and two elements
  // are enough.
  array->AddByte(9);
  BuddyVar var = BuddyVar::FromArray(*array);
  EXPECT_EQ(var.Type(), 9);
  EXPECT_EQ(var.GetString(), std::nullopt);
  EXPECT_THROW(var.GetInt(), wire::NullAccessFault);
  rt::Ref<TypedArray> written = var.ToTypedArray();
  ASSERT_EQ(written->Size(), 2);
  EXPECT_EQ(written->GetByte(1), 9);
}

TEST(TypedVariableTest, ShortOrMalformedArraysAreFaults) {
  auto name_only = TypedArray::NewInstance();
  name_only->AddUtfString("n");
  // Code 2 is Int and calls for a value at index 2, which this array lacks.
  name_only->AddByte(2);
  EXPECT_THROW(UserVar::FromArray(*name_only), wire::OutOfRangeFault);

  // A room variable always carries both flags.
  name_only->AddInt(1);
  EXPECT_THROW(RoomVar::FromArray(*name_only), wire::OutOfRangeFault);

  auto no_name = TypedArray::NewInstance();
  // Type 0 and a null value are valid, so the null name alone causes the fault.
  no_name->AddNull();
  no_name->AddByte(0);
  no_name->AddNull();
  EXPECT_THROW(UserVar::FromArray(*no_name), wire::ClientFault);
}

TEST(TypedVariableTest, TextFormsDifferPerKindAndShowFlag1) {
  RoomVar room("r", int32_t{1});
  room.SetFlag1(true);
  UserVar user("r", int32_t{1});
  BuddyVar buddy("r", int32_t{1});
  EXPECT_NE(room.ToText(), user.ToText());
  EXPECT_NE(user.ToText(), buddy.ToText());
  EXPECT_NE(room.ToText().find("True"), std::string::npos);
  EXPECT_NE(user.ToText().find("False"), std::string::npos);
  EXPECT_EQ(buddy.ToText().find("False"), std::string::npos);
}

}  // namespace
}  // namespace client
