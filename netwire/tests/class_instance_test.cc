// The class-instance form: serializable native classes to typed objects and back, through the
// runtime registry.
#include <gtest/gtest.h>

#include "netwire/faults.h"
#include "netwire/netwire_bindings.h"
#include "netwire/typed_data_codec.h"
#include "runtime/binding.h"
#include "runtime/corelib_collections.h"

namespace wire {
namespace {

// Takes native objects through the codec to typed objects and back, with small classes bound in
// the runtime registry. An instance becomes a typed object holding a class name and a list of
// fields, each a typed object with a name and a value; the way back looks the class up by that
// name and fills a new instance. Lists and tables inside a field map to typed arrays and typed
// objects, and nested instances map the same way. The registry and the type resolver are shared by
// all the tests here, so bindings are made once and a test that sets a resolver must take it out
// again.
struct Seat : rt::Object {
  int32_t number = 0;
  std::string player;
  rt::Ref<rt::Object> extra;
};

// Bound without the serializable interface, which makes it the class that the codec has to refuse
// in both directions.
struct Plain : rt::Object {
  int32_t number = 0;
};

// Its one field is declared as a plain object, so a test can put a list, a table, a derived object
// or the holder itself in it.
struct Holder : rt::Object {
  rt::Ref<rt::Object> items;
};

void RegisterTestClasses() {
  // SetUp calls this before each test, but the initialiser of a local static runs once per
  // process, so no class is bound twice.
  static const bool once = [] {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    RegisterNetwireTypes(registry);
    rt::ClassBinder<Seat>(registry, {.full_name = "Tests.Seat", .assembly = "Tests"})
        .Constructor<>()
        .Field("number", &Seat::number)
        .Field("player", &Seat::player)
        .Field("extra", &Seat::extra)
        .Implements(std::string(kSerializableClassName));
    rt::ClassBinder<Plain>(registry, {.full_name = "Tests.Plain", .assembly = "Tests"})
        .Constructor<>()
        .Field("number", &Plain::number);
    rt::ClassBinder<Holder>(registry, {.full_name = "Tests.Holder", .assembly = "Tests"})
        .Constructor<>()
        .Field("items", &Holder::items)
        .Implements(std::string(kSerializableClassName));
    return true;
  }();
  (void)once;
}

class ClassInstanceTest : public testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
  const TypedDataCodec& codec = TypedDataCodec::Instance();
};

// Goes through real bytes, so what comes back is built by the decoder and is not the object passed
// in.
rt::Ref<TypedObject> RoundTrip(const TypedObject& object) {
  rt::Ref<ByteBuffer> body = object.ToBinary();
  return TypedDataCodec::Instance().BinaryToObject(*body);
}

TEST_F(ClassInstanceTest, InstanceTravelsAsTypedObjectAndComesBackAsClassInstance) {
  auto seat = rt::MakeRef<Seat>();
  seat->number = 4;
  seat->player = "Ann";
  rt::Ref<TypedObject> form = codec.ClassToTypedObject(seat);
  EXPECT_EQ(form->GetKeys(), (std::vector<std::string>{std::string(class_keys::kClassName),
                                                       std::string(class_keys::kFieldList)}));
  EXPECT_EQ(form->GetUtfString(class_keys::kClassName), "Tests.Seat");
  // One entry for each bound field: extra is null here and is listed all the same.
  EXPECT_EQ(form->GetTypedArray(class_keys::kFieldList)->Size(), 3);

  auto message = TypedObject::NewInstance();
  // The value carries the native object itself under the class-instance type, not the form built
  // above.
  message->Put("seat", TypedValue(TypedDataType::ClassInstance, rt::Ref<rt::Object>(seat)));
  rt::Ref<TypedObject> back = RoundTrip(*message);
  const TypedValue& value = back->GetTypedValue("seat");
  EXPECT_EQ(value.Type(), TypeId(TypedDataType::ClassInstance));
  // The value data is a variant, and an instance sits in it as a reference to the base object
  // type, so the real class has to be checked with a cast.
  auto* copy = dynamic_cast<Seat*>(std::get<rt::Ref<rt::Object>>(value.Data()).get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, seat.get());
  EXPECT_EQ(copy->number, 4);
  EXPECT_EQ(copy->player, "Ann");
  EXPECT_EQ(copy->extra, nullptr);
}

TEST_F(ClassInstanceTest, ListsTablesAndNestedInstances) {
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Ref<rt::Object> list =
      registry.Find("System.Collections.Generic.List`1[[System.Object]]")->CreateInstance();
  // The list is created by its registered name and then filled through the native class behind it.
  // It gets a number, a text and an instance, so three kinds of element are mapped in one pass.
  auto* items = static_cast<rt::ManagedList*>(list.get());
  items->Add(rt::Box(int32_t{1}));
  items->Add(rt::String::FromUtf8("x"));
  auto inner = rt::MakeRef<Seat>();
  inner->number = 9;
  items->Add(inner);
  auto holder = rt::MakeRef<Holder>();
  holder->items = list;

  rt::Ref<TypedObject> form = codec.ClassToTypedObject(holder);
  // Holder has a single bound field, so entry 0 of the field list is items.
  rt::Ref<TypedObject> field = form->GetTypedArray(class_keys::kFieldList)->GetTypedObject(0);
  rt::Ref<TypedArray> mapped = field->GetTypedArray(class_keys::kFieldValue);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->GetInt(0), 1);
  EXPECT_EQ(mapped->GetUtfString(1), "x");

  rt::Ref<rt::Object> back = codec.TypedObjectToInstance(*form);
  auto* copy = dynamic_cast<Holder*>(back.get());
  ASSERT_NE(copy, nullptr);
  auto* copied_items = dynamic_cast<rt::ManagedList*>(copy->items.get());
  ASSERT_NE(copied_items, nullptr);
  // Count and order survive the trip, and the nested seat comes back as a Seat and not as its
  // typed form.
  ASSERT_EQ(copied_items->Count(), 3);
  EXPECT_EQ(rt::Unbox<int32_t>(copied_items->Get(0)), 1);
  EXPECT_EQ(rt::ToStringOrEmpty(copied_items->Get(1).get())->ToUtf8(), "x");
  auto* nested = dynamic_cast<Seat*>(copied_items->Get(2).get());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->number, 9);
  items->Clear();  // the list held by both holders; nothing cyclic remains
}

// An object of a module class derived from a native class, as the interpreter makes it.
struct StandsOnNative : rt::Object {
  rt::Ref<rt::Object> base;
  // Hands out a borrowed pointer; the base reference keeps the object alive for as long as this
  // one lives.
  rt::Object* NativeBaseInstance() const override { return base.get(); }
};

TEST_F(ClassInstanceTest, ClassesDerivedFromTheListAndTableTypesMapAsThoseTypes) {
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Ref<rt::Object> list =
      registry.Find("System.Collections.Generic.List`1[[System.Object]]")->CreateInstance();
  static_cast<rt::ManagedList*>(list.get())->Add(rt::String::FromUtf8("x"));
  rt::Ref<rt::Object> table =
      registry.Find("System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]")
          ->CreateInstance();
  static_cast<rt::ManagedDictionary*>(table.get())->Set(rt::String::FromUtf8("k"), rt::Box(2));
  auto unmapped = rt::MakeRef<Plain>();
  // Each base is stood on by a fresh object that is itself neither list nor table, so the mapped
  // type can come only from what NativeBaseInstance returns.
  const struct {
    rt::Ref<rt::Object> base;
    TypedDataType mapped;
  } cases[] = {{list, TypedDataType::TypedArray}, {table, TypedDataType::TypedObject}};
  for (const auto& c : cases) {
    auto derived = rt::MakeRef<StandsOnNative>();
    derived->base = c.base;
    auto holder = rt::MakeRef<Holder>();
    holder->items = derived;
    rt::Ref<TypedObject> field =
        codec.ClassToTypedObject(holder)->GetTypedArray(class_keys::kFieldList)->GetTypedObject(0);
    EXPECT_EQ(field->GetTypedValue(class_keys::kFieldValue).Type(), TypeId(c.mapped));
  }
  // Standing on a class the codec does not map maps nothing.
  auto derived = rt::MakeRef<StandsOnNative>();
  derived->base = unmapped;
  auto holder = rt::MakeRef<Holder>();
  holder->items = derived;
  EXPECT_THROW(codec.ClassToTypedObject(holder), CodecFault);
}

TEST_F(ClassInstanceTest, Faults) {
  // Not serializable: refused on the way out and on the way in.
  EXPECT_THROW(codec.ClassToTypedObject(rt::MakeRef<Plain>()), CodecFault);
  // The form has the right shape, with a class name and an empty field list, so the class it names
  // is the only reason left to refuse it.
  auto plain_form = TypedObject::NewInstance();
  plain_form->PutUtfString(class_keys::kClassName, std::string("Tests.Plain"));
  plain_form->PutTypedArray(class_keys::kFieldList, TypedArray::NewInstance());
  EXPECT_THROW(codec.TypedObjectToInstance(*plain_form), CodecFault);
  plain_form->PutUtfString(class_keys::kClassName, std::string("No.Such.Class"));
  EXPECT_THROW(codec.TypedObjectToInstance(*plain_form), CodecFault);
  // An empty form has no class name at all, which is a codec fault too and not a key fault.
  EXPECT_THROW(codec.TypedObjectToInstance(*TypedObject::NewInstance()), CodecFault);

  // A field holding something with no typed form fails the whole mapping.
  auto seat = rt::MakeRef<Seat>();
  // The seat itself is serializable; the fault comes from the Plain one level down.
  seat->extra = rt::MakeRef<Plain>();
  EXPECT_THROW(codec.ClassToTypedObject(seat), CodecFault);

  // An instance that holds itself ends at the nesting limit.
  auto holder = rt::MakeRef<Holder>();
  holder->items = holder;
  EXPECT_THROW(codec.ClassToTypedObject(holder), CodecFault);
  // Breaks the cycle. References are counted, so a holder that still held itself would never be
  // freed.
  holder->items = nullptr;

  // Unknown fields are skipped; a missing field value is a key fault.
  auto form = codec.ClassToTypedObject(rt::MakeRef<Seat>());
  auto unknown = TypedObject::NewInstance();
  unknown->PutUtfString(class_keys::kFieldName, std::string("nope"));
  unknown->PutInt(class_keys::kFieldValue, 1);
  // GetTypedArray hands back the array stored in the form, so adding to it changes the form that
  // is decoded next.
  form->GetTypedArray(class_keys::kFieldList)->AddTypedObject(unknown);
  EXPECT_NE(codec.TypedObjectToInstance(*form), nullptr);
  // This entry names a real field but has no value. The earlier entry for number is complete, so a
  // good entry does not make up for a later bad one.
  auto no_value = TypedObject::NewInstance();
  no_value->PutUtfString(class_keys::kFieldName, std::string("number"));
  form->GetTypedArray(class_keys::kFieldList)->AddTypedObject(no_value);
  EXPECT_THROW(codec.TypedObjectToInstance(*form), KeyNotFoundFault);
}

TEST_F(ClassInstanceTest, ResolverReplacesTheLookup) {
  auto form = codec.ClassToTypedObject(rt::MakeRef<Seat>());
  // Putting under a key that exists replaces its value, so the form now names a class that only
  // the resolver knows.
  form->PutUtfString(class_keys::kClassName, std::string("alias"));
  TypedDataCodec::SetTypeResolver([](const std::string& name) -> rt::Type* {
    return name == "alias" ? rt::TypeRegistry::Instance().Find("Tests.Seat") : nullptr;
  });
  EXPECT_NE(dynamic_cast<Seat*>(codec.TypedObjectToInstance(*form).get()), nullptr);
  // A null resolver brings the registry lookup back, where alias is not bound. Leaving the
  // resolver set would change the lookup for every later test in the process.
  TypedDataCodec::SetTypeResolver(nullptr);
  EXPECT_THROW(codec.TypedObjectToInstance(*form), CodecFault);
}

// The module reaches the containers only through the registry.
TEST_F(ClassInstanceTest, ContainersAreBoundUnderTheirManagedNames) {
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  rt::Type* type = registry.Find("Netwire.TypedObject");
  ASSERT_NE(type, nullptr);
  rt::Ref<rt::Object> object = type->CreateInstance();
  ASSERT_NE(dynamic_cast<TypedObject*>(object.get()), nullptr);
  // An instance made through the registry reports the very type object it was made from.
  EXPECT_EQ(object->GetType(), type);

  // Invoke takes its arguments as object references, so numbers have to be boxed and texts
  // wrapped.
  std::vector<rt::Ref<rt::Object>> put{rt::String::FromUtf8("n"), rt::Box(int32_t{5})};
  type->FindMethod("PutInt")->Invoke(object, put);
  std::vector<rt::Ref<rt::Object>> key{rt::String::FromUtf8("n")};
  EXPECT_EQ(rt::Unbox<int32_t>(type->FindMethod("GetInt")->Invoke(object, key)), 5);
  // A null text is stored as a null entry under its key: IsNull reports true and the getter
  // returns null.
  std::vector<rt::Ref<rt::Object>> text{rt::String::FromUtf8("t"), nullptr};
  type->FindMethod("PutUtfString")->Invoke(object, text);
  std::vector<rt::Ref<rt::Object>> text_key{rt::String::FromUtf8("t")};
  EXPECT_TRUE(rt::Unbox<bool>(type->FindMethod("IsNull")->Invoke(object, text_key)));
  EXPECT_EQ(type->FindMethod("GetUtfString")->Invoke(object, text_key), nullptr);

  std::vector<rt::Ref<rt::Object>> json{rt::String::FromUtf8(R"({"a":[1,2]})")};
  // NewFromJson is static, so it is invoked without a target.
  rt::Ref<rt::Object> parsed = type->FindMethod("NewFromJson")->Invoke(nullptr, json);
  EXPECT_EQ(parsed->GetType(), registry.Find("Netwire.JsonTypedObject"));
  EXPECT_TRUE(type->IsInstanceOfType(parsed.get()));
  std::vector<rt::Ref<rt::Object>> a{rt::String::FromUtf8("a")};
  // The method is looked up on the base type and invoked on an instance of the derived JSON type.
  rt::Ref<rt::Object> array = type->FindMethod("GetTypedArray")->Invoke(parsed, a);
  rt::Type* array_type = registry.Find("Netwire.TypedArray");
  // Index 1 of the parsed array [1,2] holds 2.
  std::vector<rt::Ref<rt::Object>> index{rt::Box(int32_t{1})};
  EXPECT_EQ(rt::Unbox<int32_t>(array_type->FindMethod("GetElementAt")->Invoke(array, index)), 2);
  EXPECT_NE(registry.Find(std::string(kSerializableClassName)), nullptr);
}

}  // namespace
}  // namespace wire
