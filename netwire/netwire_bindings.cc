// Bindings of the typed containers under their managed names. Texts cross as rt::String;
// "no text" and "no array" cross as none.
#include "netwire/netwire_bindings.h"

#include "netwire/faults.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"
#include "runtime/binding.h"

namespace wire {

namespace {

// Registers the typed containers with a runtime type registry and converts values on the way
// across. Managed data enters through DataOfManaged, which picks the matching alternative of
// TypedData, and leaves through ManagedData, which does the reverse. A TypedValue crosses inside a
// ManagedTypedValue, made by Wrap and opened by Unwrap, so that its type id travels with its data.
// RegisterNetwireTypes ties these helpers to the bound names; bad input found here is thrown as a
// runtime exception.
constexpr const char* kAssembly = "Netwire";

// Only a missing text becomes none; an empty text stays a string of length zero, so the two remain
// distinct for the caller.
rt::Ref<rt::Object> TextOrNone(const std::optional<std::string>& text) {
  return text ? rt::Ref<rt::Object>(rt::String::FromUtf8(*text)) : nullptr;
}

std::optional<std::string> TextOf(const rt::Ref<rt::Object>& value) {
  // Tested first because the conversion below always yields a text, and "no text" would be lost in
  // it.
  if (!value) return std::nullopt;
  return rt::ToStringOrEmpty(value.get())->ToUtf8();
}

// A vector that is present but empty still goes through Marshal; only a missing one becomes none.
template <typename T>
rt::Ref<rt::Object> ArrayOrNone(const std::optional<std::vector<T>>& values) {
  return values ? rt::Marshal<std::vector<T>>::To(*values) : nullptr;
}

}  // namespace

// An element's data in its managed form: boxes, texts, arrays, or the object itself.
rt::Ref<rt::Object> ManagedData(const TypedData& data) {
  // The branches are chosen at compile time for each alternative of the variant, so a conversion
  // is compiled only for the types that reach it. A boxed 7 that came in as int32_t leaves through
  // the Box branch as an int again.
  return std::visit(
      [](const auto& v) -> rt::Ref<rt::Object> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<V, std::string>) {
          return rt::String::FromUtf8(v);
        } else if constexpr (rt::kIsBoxablePrimitive<V>) {
          return rt::Box(v);
        } else if constexpr (std::is_same_v<V, std::vector<bool>>) {
          return rt::Marshal<std::vector<bool>>::To(v);
        } else if constexpr (rt::IsVector<V>::value) {
          return rt::Marshal<V>::To(v);
        } else {
          // What is left are the references to containers, buffers and class instances. They are
          // passed on without conversion, so the caller gets the same object that is stored.
          return v;
        }
      },
      data);
}

namespace {

// A typed value as the module holds it: the value itself, immutable.
class ManagedTypedValue final : public rt::Object {
 public:
  explicit ManagedTypedValue(TypedValue value) : value_(std::move(value)) {}
  // The reference points into this object and is good only while the wrapper is alive.
  const TypedValue& Value() const { return value_; }
  // Reports the one object the value may hold, so that a walk over references does not miss a
  // container reachable only through this wrapper. Numbers, texts and vectors hold no runtime
  // objects and are skipped at compile time; an empty reference is skipped at run time.
  void VisitReferences(const std::function<void(rt::Object*)>& visit) const override {
    std::visit(
        [&](const auto& v) {
          if constexpr (rt::IsRef<std::decay_t<decltype(v)>>::value) {
            if (v) visit(v.get());
          }
        },
        value_.Data());
  }

 private:
  TypedValue value_;
};

// The result is a vector with storage of its own, so later writes to the managed array do not
// change the typed value.
template <typename T>
std::vector<T> ArrayData(const rt::Ref<rt::Object>& value) {
  return rt::Marshal<std::vector<T>>::From(value);
}

}  // namespace

// The data a managed value stands for: boxes by their primitive, texts, the arrays of the typed
// array kinds (a byte array as a byte buffer), the containers and buffers as themselves, any
// other object as a class instance. The type id is not consulted, as the value model says.
TypedData DataOfManaged(const rt::Ref<rt::Object>& value) {
  // None must be handled before the type is asked for, since there is no object to ask. It becomes
  // the monostate alternative, which ManagedData turns back into none.
  if (!value) return std::monostate{};
  rt::Type* type = value->GetType();
  // Each box is opened as exactly its own primitive, with no widening: a boxed short becomes
  // int16_t and not int32_t.
  switch (type->PrimitiveKind()) {
    case rt::Primitive::kBoolean:
      return rt::Unbox<bool>(value);
    case rt::Primitive::kByte:
      return rt::Unbox<uint8_t>(value);
    case rt::Primitive::kInt16:
      return rt::Unbox<int16_t>(value);
    case rt::Primitive::kInt32:
      return rt::Unbox<int32_t>(value);
    case rt::Primitive::kInt64:
      return rt::Unbox<int64_t>(value);
    case rt::Primitive::kSingle:
      return rt::Unbox<float>(value);
    case rt::Primitive::kDouble:
      return rt::Unbox<double>(value);
    // Not a primitive at all: strings, arrays and other objects are told apart below.
    case rt::Primitive::kNone:
      break;
    // Primitives without an alternative of their own are refused rather than converted to a near
    // one, which could change the value.
    default:
      rt::Throw(rt::ExceptionKind::kArgument,
                "A typed value cannot hold a " + type->FullName() + ".");
  }
  // The comparison with the runtime's String type is what makes the static_cast valid.
  if (type == rt::Core().String) return static_cast<const rt::String*>(value.get())->ToUtf8();
  // Arrays are matched by their exact element type. None of these branches falls through to the
  // class instance case at the end; an array of another element type is refused below.
  if (type->IsArray()) {
    rt::Type* element = type->ElementType();
    const rt::CoreTypes& core = rt::Core();
    if (element == core.Boolean) return ArrayData<bool>(value);
    // The byte array changes its form here: it is stored as a ByteBuffer, and ManagedData later
    // hands out that buffer, not a byte array. The other arrays come back as arrays.
    if (element == core.Byte) return rt::MakeRef<ByteBuffer>(ArrayData<uint8_t>(value));
    if (element == core.Int16) return ArrayData<int16_t>(value);
    if (element == core.Int32) return ArrayData<int32_t>(value);
    if (element == core.Int64) return ArrayData<int64_t>(value);
    if (element == core.Single) return ArrayData<float>(value);
    if (element == core.Double) return ArrayData<double>(value);
    if (element == core.String) {
      // The element type was just found to be String, so both casts in this branch hold. The
      // elements are converted one by one because a none among them has to be caught.
      auto* array = static_cast<rt::Array*>(value.get());
      std::vector<std::string> texts;
      for (int32_t i = 0; i < array->Length(); ++i) {
        rt::Ref<rt::Object> text = array->GetValue(i);
        // A text array has no slot for "no text".
        if (!text) rt::Throw(rt::ExceptionKind::kArgumentNull, "A text array element is none.");
        texts.push_back(static_cast<const rt::String*>(text.get())->ToUtf8());
      }
      return texts;
    }
    // An array of objects ends here, for example one of typed objects; such a list has to be built
    // as a TypedArray.
    rt::Throw(rt::ExceptionKind::kArgument,
              "A typed value cannot hold a " + type->FullName() + ".");
  }
  // The containers and the buffer are tried before the general case, so each lands in its own
  // alternative of the variant. Returned as a plain object, a TypedObject would count as a class
  // instance. Derived types such as JsonTypedObject match their base here too.
  if (auto array = rt::DynamicRefCast<TypedArray>(value)) return array;
  if (auto object = rt::DynamicRefCast<TypedObject>(value)) return object;
  if (auto buffer = rt::DynamicRefCast<ByteBuffer>(value)) return buffer;
  return value;
}

namespace {

// The wrapper holds its own copy of the TypedValue, so it does not depend on the container the
// value was read from.
rt::Ref<ManagedTypedValue> Wrap(const TypedValue& value) {
  return rt::MakeRef<ManagedTypedValue>(value);
}

// A missing wrapper becomes an argument exception of the runtime instead of a null dereference.
// The reference returned lives inside the wrapper, so use it while the wrapper is still held, as
// Put and Add do within one call.
const TypedValue& Unwrap(const rt::Ref<ManagedTypedValue>& value) {
  if (!value) rt::Throw(rt::ExceptionKind::kArgumentNull, "The typed value is missing.");
  return value->Value();
}

// The text array under a key with its none elements as none: a JSON array may hold nulls
// among its texts.
rt::Ref<rt::Object> TextArrayOf(const TypedObject& o, const std::string& key) {
  // The plain object returns its texts as a vector of std::string, which has no slot for none.
  // Only the JSON form needs the slower way, element by element.
  const auto* json = dynamic_cast<const JsonTypedObject*>(&o);
  if (!json) return ArrayOrNone(o.GetUtfStringArray(key));
  rt::Ref<TypedArray> array = o.GetTypedArray(key);
  // No array under the key gives none, as in the plain case, and not an empty array.
  if (!array) return nullptr;
  rt::Ref<rt::Array> texts = rt::Array::New(rt::Core().String, array->Size());
  // Index and length stay the same, nulls included: ["a", null] gives a String array of length 2
  // holding "a" and none.
  for (int32_t i = 0; i < array->Size(); ++i)
    texts->SetValue(i, TextOrNone(array->GetUtfString(i)));
  return texts;
}

// The text methods deal in references to Object so that none can stand for "no text". The C++
// signature therefore no longer shows a string, and these options state the managed type.
const rt::MemberOptions kTextResult{.result = "System.String"};
// The entries go by position: the first belongs to the key and is left empty, the second names the
// type of the text.
const rt::MemberOptions kTextParameter{.parameters = {{}, "System.String"}};

}  // namespace

// Call this once per registry before any of these types is used by name. The faults come first,
// and each JSON type comes after the base it names, an order to keep when adding types.
void RegisterNetwireTypes(rt::TypeRegistry& registry) {
  RegisterFaultTypes(registry);
  // Only the name is defined, as an interface without members.
  registry.Define({.full_name = std::string(kSerializableClassName),
                   .assembly = kAssembly,
                   .kind = rt::TypeKind::kInterface});

  // The names are what managed code sees, and each is paired with the C++ enumerator, so a new
  // TypedDataType needs its own entry here.
  rt::BindEnum<TypedDataType>(registry,
                              {.full_name = "Netwire.TypedDataType", .assembly = kAssembly},
                              {{"Null", TypedDataType::Null},
                               {"Bool", TypedDataType::Bool},
                               {"Byte", TypedDataType::Byte},
                               {"Short", TypedDataType::Short},
                               {"Int", TypedDataType::Int},
                               {"Long", TypedDataType::Long},
                               {"Float", TypedDataType::Float},
                               {"Double", TypedDataType::Double},
                               {"UtfString", TypedDataType::UtfString},
                               {"BoolArray", TypedDataType::BoolArray},
                               {"ByteArray", TypedDataType::ByteArray},
                               {"ShortArray", TypedDataType::ShortArray},
                               {"IntArray", TypedDataType::IntArray},
                               {"LongArray", TypedDataType::LongArray},
                               {"FloatArray", TypedDataType::FloatArray},
                               {"DoubleArray", TypedDataType::DoubleArray},
                               {"UtfStringArray", TypedDataType::UtfStringArray},
                               {"TypedArray", TypedDataType::TypedArray},
                               {"TypedObject", TypedDataType::TypedObject},
                               {"ClassInstance", TypedDataType::ClassInstance},
                               {"Text", TypedDataType::Text}});
  // The two constructors differ only in how the type id arrives, as a number or as the enum. Both
  // pass it on unchecked against the data, so the caller must supply a pair that fits. For
  // example, Int with a boxed 7 stores an int32_t 7, and Data returns it boxed again.
  rt::ClassBinder<ManagedTypedValue>(registry,
                                     {.full_name = "Netwire.TypedValue", .assembly = kAssembly})
      .Constructor([](int32_t type, rt::Ref<rt::Object> data) {
        return rt::MakeRef<ManagedTypedValue>(TypedValue(type, DataOfManaged(data)));
      })
      .Constructor([](TypedDataType type, rt::Ref<rt::Object> data) {
        return rt::MakeRef<ManagedTypedValue>(TypedValue(type, DataOfManaged(data)));
      })
      .Property("Type", [](ManagedTypedValue& v) { return v.Value().Type(); })
      .Property("Data", [](ManagedTypedValue& v) { return ManagedData(v.Value().Data()); });
  // The lambda behind Bytes returns by value, so managed code gets a copy of the content and
  // changes to it do not reach the buffer. Length has no setter, while Position can be moved.
  rt::ClassBinder<ByteBuffer>(registry, {.full_name = "Netwire.ByteBuffer", .assembly = kAssembly})
      .Constructor<>()
      .Constructor([](const std::vector<uint8_t>& bytes) { return rt::MakeRef<ByteBuffer>(bytes); })
      .Property("Bytes", [](ByteBuffer& b) { return b.Bytes(); })
      .Property("Length", &ByteBuffer::Length)
      .Property("Position", &ByteBuffer::Position, &ByteBuffer::SetPosition);

  using O = TypedObject;
  // The lambdas fix one signature per name, which lets ToDumpText be bound twice, with and without
  // the flag. Texts and arrays that may be absent go through TextOrNone, ArrayOrNone or
  // TextArrayOf; numbers are returned directly. Get and Put methods must agree on these
  // conversions, or a none written by managed code would not read back as one.
  rt::ClassBinder<TypedObject>(registry,
                               {.full_name = "Netwire.TypedObject", .assembly = kAssembly})
      .Constructor<>()
      .StaticMethod("NewInstance", [] { return TypedObject::NewInstance(); })
      .StaticMethod("NewFromJson",
                    [](const std::string& json) { return TypedObject::NewFromJson(json); })
      .Method("IsNull", [](O& o, const std::string& key) { return o.IsNull(key); })
      .Method("ContainsKey", [](O& o, const std::string& key) { return o.ContainsKey(key); })
      .Method("GetKeys", [](O& o) { return o.GetKeys(); })
      .Method("Size", [](O& o) { return o.Size(); })
      .Method("ToJson", [](O& o) { return o.ToJson(); })
      .Method("ToDumpText", [](O& o) { return o.ToDumpText(); })
      .Method("ToDumpText", [](O& o, bool pretty) { return o.ToDumpText(pretty); })
      .Method("ToHexDumpText", [](O& o) { return o.ToHexDumpText(); })
      .Method("GetBool", [](O& o, const std::string& key) { return o.GetBool(key); })
      .Method("GetByte", [](O& o, const std::string& key) { return o.GetByte(key); })
      .Method("GetShort", [](O& o, const std::string& key) { return o.GetShort(key); })
      .Method("GetInt", [](O& o, const std::string& key) { return o.GetInt(key); })
      .Method("GetLong", [](O& o, const std::string& key) { return o.GetLong(key); })
      .Method(
          "GetUtfString",
          [](O& o, const std::string& key) { return TextOrNone(o.GetUtfString(key)); }, kTextResult)
      .Method("GetIntArray",
              [](O& o, const std::string& key) { return ArrayOrNone(o.GetIntArray(key)); },
              {.result = "System.Int32[]"})
      .Method("GetUtfStringArray", [](O& o, const std::string& key) { return TextArrayOf(o, key); },
              {.result = "System.String[]"})
      .Method("GetTypedValue",
              [](O& o, const std::string& key) { return Wrap(o.GetTypedValue(key)); })
      .Method("Put", [](O& o, const std::string& key,
                        const rt::Ref<ManagedTypedValue>& v) { o.Put(key, Unwrap(v)); })
      .Method("PutBoolArray", [](O& o, const std::string& key,
                                 const std::vector<bool>& v) { o.PutBoolArray(key, v); })
      .Method("ToBinary", [](O& o) { return o.ToBinary(); })
      .StaticMethod("NewFromBinary",
                    [](const rt::Ref<ByteBuffer>& buffer) {
                      // NewFromBinary takes a reference, so a none has to be turned away before
                      // the dereference below.
                      if (!buffer) {
                        rt::Throw(rt::ExceptionKind::kArgumentNull, "The buffer is missing.");
                      }
                      return TypedObject::NewFromBinary(*buffer);
                    })
      .Method("GetTypedArray", [](O& o, const std::string& key) { return o.GetTypedArray(key); })
      .Method("GetTypedObject", [](O& o, const std::string& key) { return o.GetTypedObject(key); })
      .Method("PutBool", [](O& o, const std::string& key, bool v) { o.PutBool(key, v); })
      .Method("PutByte", [](O& o, const std::string& key, uint8_t v) { o.PutByte(key, v); })
      .Method("PutShort", [](O& o, const std::string& key, int16_t v) { o.PutShort(key, v); })
      .Method("PutInt", [](O& o, const std::string& key, int32_t v) { o.PutInt(key, v); })
      .Method("PutLong", [](O& o, const std::string& key, int64_t v) { o.PutLong(key, v); })
      .Method(
          "PutUtfString",
          [](O& o, const std::string& key, const rt::Ref<rt::Object>& v) {
            // None arrives as an empty optional and is kept apart from a text of length zero.
            o.PutUtfString(key, TextOf(v));
          },
          kTextParameter)
      .Method("PutIntArray", [](O& o, const std::string& key,
                                const std::vector<int32_t>& v) { o.PutIntArray(key, v); })
      .Method("PutFloatArray", [](O& o, const std::string& key,
                                  const std::vector<float>& v) { o.PutFloatArray(key, v); })
      .Method("PutTypedArray", [](O& o, const std::string& key,
                                  const rt::Ref<TypedArray>& v) { o.PutTypedArray(key, v); })
      .Method("PutTypedObject", [](O& o, const std::string& key, const rt::Ref<TypedObject>& v) {
        o.PutTypedObject(key, v);
      });
  // No constructor and no members are bound, so managed code cannot create one through this
  // binding. Naming the base lets an instance be used where a Netwire.TypedObject is expected, and
  // GetUtfStringArray then takes the JSON way in TextArrayOf.
  rt::ClassBinder<JsonTypedObject>(registry, {.full_name = "Netwire.JsonTypedObject",
                                              .assembly = kAssembly,
                                              .base = "Netwire.TypedObject"});

  using A = TypedArray;
  // GetElementAt returns the bare data, while GetWrappedElementAt keeps the type id with it; use
  // the wrapped form to pass an element on to Add or Put without losing its type. The index is
  // handed to the container as it is, with no check here. AddUtfString names a single parameter
  // type, since there is no key before the text.
  rt::ClassBinder<TypedArray>(registry, {.full_name = "Netwire.TypedArray", .assembly = kAssembly})
      .Constructor<>()
      .StaticMethod("NewInstance", [] { return TypedArray::NewInstance(); })
      .Method("Size", [](A& a) { return a.Size(); })
      .Method("IsNull", [](A& a, int32_t i) { return a.IsNull(i); })
      .Method("GetElementAt", [](A& a, int32_t i) { return ManagedData(a.GetElementAt(i)); })
      .Method("GetWrappedElementAt", [](A& a, int32_t i) { return Wrap(a.GetWrappedElementAt(i)); })
      .Method("Add", [](A& a, const rt::Ref<ManagedTypedValue>& v) { a.Add(Unwrap(v)); })
      .Method("GetBool", [](A& a, int32_t i) { return a.GetBool(i); })
      .Method("GetByte", [](A& a, int32_t i) { return a.GetByte(i); })
      .Method("GetShort", [](A& a, int32_t i) { return a.GetShort(i); })
      .Method("GetInt", [](A& a, int32_t i) { return a.GetInt(i); })
      .Method(
          "GetUtfString", [](A& a, int32_t i) { return TextOrNone(a.GetUtfString(i)); },
          kTextResult)
      .Method("GetTypedArray", [](A& a, int32_t i) { return a.GetTypedArray(i); })
      .Method("GetTypedObject", [](A& a, int32_t i) { return a.GetTypedObject(i); })
      .Method("AddNull", [](A& a) { a.AddNull(); })
      .Method("AddBool", [](A& a, bool v) { a.AddBool(v); })
      .Method("AddByte", [](A& a, uint8_t v) { a.AddByte(v); })
      .Method("AddInt", [](A& a, int32_t v) { a.AddInt(v); })
      .Method("AddDouble", [](A& a, double v) { a.AddDouble(v); })
      .Method("AddUtfString", [](A& a, const rt::Ref<rt::Object>& v) { a.AddUtfString(TextOf(v)); },
              {.parameters = {"System.String"}})
      .Method("AddTypedArray", [](A& a, const rt::Ref<TypedArray>& v) { a.AddTypedArray(v); })
      .Method("AddTypedObject", [](A& a, const rt::Ref<TypedObject>& v) { a.AddTypedObject(v); })
      .Method("ToDumpText", [](A& a) { return a.ToDumpText(); })
      .Method("ToDumpText", [](A& a, bool pretty) { return a.ToDumpText(pretty); });
  // Bound like JsonTypedObject, with a name and a base alone; calls go to the methods bound for
  // Netwire.TypedArray.
  rt::ClassBinder<JsonTypedArray>(
      registry,
      {.full_name = "Netwire.JsonTypedArray", .assembly = kAssembly, .base = "Netwire.TypedArray"});
}

}  // namespace wire
