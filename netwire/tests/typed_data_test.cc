// Typed containers: the getter rules, puts, the lenient JSON variants, enumeration and vectors.
#include "netwire/typed_data.h"

#include <gtest/gtest.h>

#include "netwire/faults.h"
#include "netwire/vector3_value.h"

namespace wire {
namespace {

// Pins down how typed containers answer reads: strict kind matching in TypedObject and TypedArray,
// the looser number rules of the JSON variants, and the building of a Vector3Value from arrays.
// Each test fills its own containers and reads them back through the getters, so no state passes
// between tests. The type of fault matters as much as the fact of one: wrong kind, Null entry,
// missing key, bad index and overflow are kept apart. The JSON tests reuse the same put and add
// calls, so differences there come from the getters.
TEST(TypedObjectTest, ScalarGettersReadOnlyTheExactKind) {
  auto o = TypedObject::NewInstance();
  o->PutBool("bool", true);
  o->PutByte("byte", 7);
  o->PutShort("short", 5);
  o->PutInt("int", 6);
  o->PutLong("long", 8);
  o->Put("null", TypedValue());

  EXPECT_TRUE(o->GetBool("bool"));
  EXPECT_EQ(o->GetByte("byte"), 7);
  EXPECT_EQ(o->GetShort("short"), 5);
  EXPECT_EQ(o->GetInt("int"), 6);
  EXPECT_EQ(o->GetLong("long"), 8);

  // No widening between widths, no conversion between bool and numbers.
  EXPECT_THROW(o->GetInt("short"), InvalidCastFault);
  EXPECT_THROW(o->GetShort("int"), InvalidCastFault);
  EXPECT_THROW(o->GetLong("int"), InvalidCastFault);
  EXPECT_THROW(o->GetBool("byte"), InvalidCastFault);
  EXPECT_THROW(o->GetInt("bool"), InvalidCastFault);
  EXPECT_THROW(o->GetUtfString("int"), InvalidCastFault);
  EXPECT_THROW(o->GetTypedObject("int"), InvalidCastFault);
  try {
    o->GetInt("short");
  } catch (const InvalidCastFault& fault) {
    std::string message = fault.what();
    // The message has to name both sides, the kind that is stored and the kind that was asked for.
    EXPECT_NE(message.find("Short"), std::string::npos);
    EXPECT_NE(message.find("Int"), std::string::npos);
  }

  // A Null entry: a fault for value types, none for reference types.
  EXPECT_THROW(o->GetBool("null"), NullAccessFault);
  EXPECT_THROW(o->GetInt("null"), NullAccessFault);
  EXPECT_EQ(o->GetUtfString("null"), std::nullopt);
  EXPECT_EQ(o->GetTypedArray("null"), nullptr);

  // Absent keys give defaults; only GetTypedValue faults.
  EXPECT_FALSE(o->GetBool("absent"));
  EXPECT_EQ(o->GetInt("absent"), 0);
  EXPECT_EQ(o->GetLong("absent"), 0);
  EXPECT_EQ(o->GetUtfString("absent"), std::nullopt);
  EXPECT_EQ(o->GetIntArray("absent"), std::nullopt);
  EXPECT_EQ(o->GetTypedObject("absent"), nullptr);
  EXPECT_THROW(o->GetTypedValue("absent"), KeyNotFoundFault);
}

TEST(TypedObjectTest, PutsNullsAndOrder) {
  auto o = TypedObject::NewInstance();
  o->PutInt("a", 1);
  o->PutInt("b", 2);
  // Putting to an existing key replaces the value but keeps the key's place, so the keys stay a, b
  // while a now reads 3.
  o->PutInt("a", 3);
  EXPECT_EQ(o->GetKeys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o->GetInt("a"), 3);

  o->PutUtfString("missing", std::nullopt);
  o->PutTypedObject("none", nullptr);
  o->Put("null", TypedValue());
  // IsNull is also true for a key that was never put. Only ContainsKey, checked next, tells a
  // stored Null from an absent entry.
  for (const char* key : {"missing", "none", "null", "absent"}) EXPECT_TRUE(o->IsNull(key)) << key;
  EXPECT_TRUE(o->ContainsKey("missing"));
  EXPECT_TRUE(o->ContainsKey("null"));
  EXPECT_FALSE(o->ContainsKey("absent"));
  EXPECT_FALSE(o->IsNull("a"));

  o->Put("text", TypedValue(TypedDataType::Text, std::string("long")));
  EXPECT_EQ(o->GetUtfString("text"), "long");  // both text forms read as text
  o->PutIntArray("ints", {1, 2});
  EXPECT_EQ(o->GetIntArray("ints"), (std::vector<int32_t>{1, 2}));
  EXPECT_THROW(o->GetUtfStringArray("ints"), InvalidCastFault);
}

TEST(TypedArrayTest, IndexGettersAndNulls) {
  auto a = TypedArray::NewInstance();
  a->AddInt(1);
  a->AddUtfString("x");
  a->AddNull();
  a->AddByte(4);
  // The kind is given beside the value here, and the entry must read back through GetShort at
  // index 4.
  a->Add(int16_t{9}, TypeId(TypedDataType::Short));
  EXPECT_EQ(a->Size(), 5);
  EXPECT_EQ(a->GetInt(0), 1);
  EXPECT_EQ(a->GetUtfString(1), "x");
  EXPECT_TRUE(a->IsNull(2));
  EXPECT_EQ(a->GetTypedObject(2), nullptr);
  EXPECT_THROW(a->GetInt(2), NullAccessFault);
  EXPECT_THROW(a->GetInt(3), InvalidCastFault);
  EXPECT_EQ(a->GetShort(4), 9);
  // With five elements the valid indexes are 0 to 4, so -1 and 5 are the nearest misses on either
  // side. Unlike an absent key, a bad index has no default and faults even for IsNull and the text
  // getter.
  for (int32_t bad : {-1, 5}) {
    EXPECT_THROW(a->GetInt(bad), OutOfRangeFault) << bad;
    EXPECT_THROW(a->GetUtfString(bad), OutOfRangeFault) << bad;
    EXPECT_THROW(a->IsNull(bad), OutOfRangeFault) << bad;
  }
}

TEST(TypedArrayTest, EnumeratorAndCopyTo) {
  auto a = TypedArray::NewInstance();
  a->AddInt(1);
  a->AddUtfString("x");
  // The enumerator starts before the first element, so Current faults until MoveNext has returned
  // true.
  TypedArrayEnumerator e = a->GetEnumerator();
  EXPECT_THROW(e.Current(), InvalidOperationFault);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(std::get<int32_t>(e.Current()), 1);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(std::get<std::string>(e.Current()), "x");
  EXPECT_FALSE(e.MoveNext());
  // A further MoveNext past the end stays false and does not wrap round; Current faults there as
  // it did before the start.
  EXPECT_FALSE(e.MoveNext());
  EXPECT_THROW(e.Current(), InvalidOperationFault);
  e.Reset();
  EXPECT_TRUE(e.MoveNext());

  // Two elements copied to index 1 fill slots 1 and 2 exactly. From index 2 they would need a
  // fourth slot, which is an ArgumentFault, while a negative index is an OutOfRangeFault.
  std::vector<TypedValue> target(3);
  a->CopyTo(target, 1);
  EXPECT_EQ(target[1].Type(), TypeId(TypedDataType::Int));
  EXPECT_EQ(target[2].Type(), TypeId(TypedDataType::UtfString));
  EXPECT_THROW(a->CopyTo(target, 2), ArgumentFault);
  EXPECT_THROW(a->CopyTo(target, -1), OutOfRangeFault);
}

TEST(JsonTypedObjectTest, LenientGetters) {
  auto o = rt::MakeRef<JsonTypedObject>();
  o->PutInt("minus one", -1);
  o->PutInt("big", 300);
  o->PutInt("seven", 7);
  // 2 to the power 40 does not fit 32 bits, so this entry has to be stored as a Long, whereas
  // "seven" below is an Int that GetLong widens.
  o->PutLong("long", 1LL << 40);
  o->PutInt("short max", 32767);
  o->PutInt("short over", 32768);
  auto ints = rt::MakeRef<JsonTypedArray>();
  ints->AddInt(1);
  ints->AddInt(-200);
  ints->AddInt(-300);
  o->PutTypedArray("ints", ints);
  auto texts = rt::MakeRef<JsonTypedArray>();
  texts->AddUtfString("a");
  o->PutTypedArray("texts", texts);

  // A negative value gets 256 added: -1 becomes 255. A positive value above 255, such as 300, is
  // not reduced and overflows.
  EXPECT_EQ(o->GetByte("minus one"), 255);
  EXPECT_THROW(o->GetByte("big"), OverflowFault);
  EXPECT_EQ(o->GetByte("absent"), 0);
  EXPECT_EQ(o->GetShort("short max"), 32767);
  EXPECT_THROW(o->GetShort("short over"), OverflowFault);
  EXPECT_EQ(o->GetLong("seven"), 7);
  EXPECT_EQ(o->GetLong("long"), 1LL << 40);
  // The lenient getters differ on absent keys: GetByte gives 0 but GetLong faults, where the plain
  // TypedObject gives 0.
  EXPECT_THROW(o->GetLong("absent"), KeyNotFoundFault);
  EXPECT_EQ(o->GetIntArray("ints"), (std::vector<int32_t>{1, -200, -300}));
  EXPECT_EQ(o->GetUtfStringArray("texts"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ints->GetByte(1), 56);  // negative values are taken modulo 256 once
  // -200 + 256 = 56 fits a byte, but -300 + 256 = -44 is still negative, hence the overflow.
  EXPECT_THROW(ints->GetByte(2), OverflowFault);
  EXPECT_EQ(ints->GetShort(1), -200);
  // Through the base class too: the lenient rules hold for every caller.
  const TypedObject& base = *o;
  EXPECT_EQ(base.GetByte("minus one"), 255);
}

rt::Ref<TypedArray> JsonArray(std::initializer_list<TypedValue> values) {
  auto a = rt::MakeRef<JsonTypedArray>();
  for (const TypedValue& v : values) a->Add(v);
  return a;
}

TEST(Vector3ValueTest, FromArray) {
  using T = TypedDataType;
  // One Double is enough to make the whole vector float; the Int components are converted along
  // with it.
  Vector3Value f =
      Vector3Value::FromArray(JsonArray({TypedValue(T::Double, 1.5), TypedValue(T::Int, int32_t{2}),
                                         TypedValue(T::Int, int32_t{3})}));
  EXPECT_TRUE(f.IsFloat());
  EXPECT_EQ(f.ToFloatArray(), (std::vector<float>{1.5f, 2, 3}));
  Vector3Value i = Vector3Value::FromArray(
      JsonArray({TypedValue(T::Int, int32_t{1}), TypedValue(T::Int, int32_t{2})}));
  EXPECT_FALSE(i.IsFloat());
  // A typed array of two elements is accepted and the third component becomes 0.
  EXPECT_EQ(i.ToIntArray(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(i.ToString(), "(1, 2, 0)");
  // The filling with 0 is for typed arrays only: a native vector of two ints is refused.
  EXPECT_THROW(Vector3Value::FromArray(std::vector<int32_t>{1, 2}), ArgumentFault);
  EXPECT_EQ(Vector3Value::FromArray(std::vector<float>{1, 2, 3}).ToFloatArray()[2], 3.0f);
  // A plain typed array, as the binary codec decodes an area room's size or a position.
  auto plain = TypedArray::NewInstance();
  plain->AddInt(1);
  plain->AddInt(2);
  EXPECT_EQ(Vector3Value::FromArray(plain).ToIntArray(), (std::vector<int32_t>{1, 2, 0}));
  // A Short counts as an integer component, so the vector stays integral.
  plain->Add(TypedValue(T::Short, int16_t{-4}));
  EXPECT_EQ(Vector3Value::FromArray(plain).ToIntArray(), (std::vector<int32_t>{1, 2, -4}));
  auto floats = TypedArray::NewInstance();
  floats->Add(TypedValue(T::Float, 0.5f));
  floats->Add(TypedValue(T::Float, 1.5f));
  floats->Add(TypedValue(T::Int, int32_t{2}));
  Vector3Value from_floats = Vector3Value::FromArray(floats);
  EXPECT_TRUE(from_floats.IsFloat());
  EXPECT_EQ(from_floats.ToFloatArray(), (std::vector<float>{0.5f, 1.5f, 2}));
  // The array now holds 1, 2, -4 and 9. Four elements are too many, just as the single one below
  // is too few.
  plain->AddInt(9);
  EXPECT_THROW(Vector3Value::FromArray(plain), ArgumentFault);
  auto one = TypedArray::NewInstance();
  one->AddInt(1);
  EXPECT_THROW(Vector3Value::FromArray(one), ArgumentFault);
  auto text = TypedArray::NewInstance();
  text->AddUtfString(std::string("x"));
  text->AddInt(1);
  // The length of two is acceptable here, so it is the text element that faults, as a wrong kind
  // and not as a bad argument.
  EXPECT_THROW(Vector3Value::FromArray(text), InvalidCastFault);
  EXPECT_THROW(Vector3Value::FromArray(int32_t{1}), ArgumentFault);
}

}  // namespace
}  // namespace wire
