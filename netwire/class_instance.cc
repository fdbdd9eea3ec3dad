// Class-instance form of typed data: instances of serializable classes as typed objects holding
// the class name and a field list, and back. Classes are the runtime registry's; a class is
// serializable when it implements the marker interface (and can be default-constructed). The
// platform's untyped list and text-keyed table are List`1[System.Object] and
// Dictionary`2[System.String,System.Object] here.
#include <mutex>
#include <shared_mutex>
#include <string>

#include "netwire/faults.h"
#include "netwire/typed_data_codec.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/corelib_collections.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace wire {

namespace {

rt::Type* SerializableInterface() {
  // A successful first lookup is kept for good. If the interface was not registered yet, the line
  // below searches again on each call until it is.
  static rt::Type* const type = rt::TypeRegistry::Instance().Find(kSerializableClassName);
  return type ? type : rt::TypeRegistry::Instance().Find(kSerializableClassName);
}

bool IsSerializable(const rt::Type* type) {
  rt::Type* marker = SerializableInterface();
  // While the marker interface is not registered, no class counts as serializable.
  return marker && type && !type->IsInterface() && marker->IsAssignableFrom(type);
}

rt::Type* ObjectListType() {
  // The result of the first lookup is kept, so the type has to be registered before the first
  // call.
  static rt::Type* const type =
      rt::TypeRegistry::Instance().Find("System.Collections.Generic.List`1[[System.Object]]");
  return type;
}

rt::Type* TextTableType() {
  static rt::Type* const type = rt::TypeRegistry::Instance().Find(
      "System.Collections.Generic.Dictionary`2[[System.String],[System.Object]]");
  return type;
}

std::string TextOf(const rt::Object* value) { return rt::ToStringOrEmpty(value)->ToUtf8(); }

// Guards g_resolver. Lookups share the lock; replacing the resolver takes it exclusively.
std::shared_mutex g_resolver_mutex;
TypedDataCodec::TypeResolver g_resolver;

rt::Type* ResolveClass(const std::string& name) {
  {
    // The lock stays held while the resolver runs, so SetTypeResolver waits for running lookups. A
    // resolver must not call SetTypeResolver itself, or it would wait for its own lock.
    std::shared_lock lock(g_resolver_mutex);
    // The resolver's answer is final: a null from it means that the class is not found, without a
    // second try in the registry.
    if (g_resolver) return g_resolver(name);
  }
  return rt::TypeRegistry::Instance().Find(name);
}

}  // namespace

// Setting an empty resolver brings back the lookup in the runtime registry.
void TypedDataCodec::SetTypeResolver(TypeResolver resolver) {
  std::unique_lock lock(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

// Maps one managed value to typed data, calling itself for list elements and table values. An
// empty optional means that the value has no typed form, and callers turn it into a CodecFault
// naming the culprit; a null reference is different and maps to a default TypedValue.
std::optional<TypedValue> TypedDataCodec::WrapFieldValue(const rt::Ref<rt::Object>& value,
                                                         int depth) const {
  using T = TypedDataType;
  if (!value) return TypedValue();
  rt::Type* type = value->GetType();
  switch (type->PrimitiveKind()) {
    case rt::Primitive::kBoolean:
      return TypedValue(T::Bool, rt::Unbox<bool>(value));
    case rt::Primitive::kByte:
      return TypedValue(T::Byte, rt::Unbox<uint8_t>(value));
    case rt::Primitive::kInt16:
      return TypedValue(T::Short, rt::Unbox<int16_t>(value));
    case rt::Primitive::kInt32:
      return TypedValue(T::Int, rt::Unbox<int32_t>(value));
    case rt::Primitive::kInt64:
      return TypedValue(T::Long, rt::Unbox<int64_t>(value));
    case rt::Primitive::kSingle:
      return TypedValue(T::Float, rt::Unbox<float>(value));
    case rt::Primitive::kDouble:
      return TypedValue(T::Double, rt::Unbox<double>(value));
    case rt::Primitive::kNone:
      break;
    // The remaining primitive kinds have no case here and are reported as unmappable instead of
    // being converted to another width.
    default:
      return std::nullopt;
  }
  if (type == rt::Core().String) {
    return TypedValue(T::UtfString, static_cast<const rt::String*>(value.get())->ToUtf8());
  }
  // Nulls, scalars and strings have returned by now, so the limit applies to containers and
  // instances. It also ends the recursion when an object graph contains itself.
  if (depth > kMaxDepth) ThrowTooDeep();
  // An object of a module class derived from the list or table type maps as they do.
  const rt::Ref<rt::Object> base(value->NativeBaseInstance());
  // The depth is passed on unchanged because this is still the same object. As this comes before
  // the serializable test, such an object is written as a list or table even if its class has the
  // marker interface.
  if (base && (base->GetType() == ObjectListType() || base->GetType() == TextTableType())) {
    return WrapFieldValue(base, depth);
  }
  if (type == ObjectListType()) {
    auto array = rt::MakeRef<TypedArray>();
    for (const rt::Ref<rt::Object>& item :
         static_cast<const rt::ManagedList*>(value.get())->Items()) {
      std::optional<TypedValue> mapped = WrapFieldValue(item, depth + 1);
      // One unmappable element fails the whole list; it is not dropped, which would shift the
      // elements after it.
      if (!mapped) throw CodecFault("element cannot be mapped: {}", TextOf(item.get()));
      array->Add(std::move(*mapped));
    }
    return TypedValue(T::TypedArray, array);
  }
  if (type == TextTableType()) {
    auto object = rt::MakeRef<TypedObject>();
    const rt::ValueHashTable& table =
        static_cast<const rt::ManagedDictionary*>(value.get())->Table();
    for (int slot = 0; slot < table.SlotCount(); ++slot) {
      // Slots without an entry are skipped. The entries are put in slot order.
      if (!table.Occupied(slot)) continue;
      std::string key = TextOf(table.KeyAt(slot).get());
      std::optional<TypedValue> mapped = WrapFieldValue(table.ValueAt(slot), depth + 1);
      if (!mapped) {
        throw CodecFault("element cannot be mapped: {} = {}", key,
                         TextOf(table.ValueAt(slot).get()));
      }
      object->Put(key, std::move(*mapped));
    }
    return TypedValue(T::TypedObject, object);
  }
  // Tested after the list and table types, so those keep their own forms.
  if (IsSerializable(type)) {
    auto object = rt::MakeRef<TypedObject>();
    ObjectToTypedObjectAt(value, *object, depth + 1);
    return TypedValue(T::TypedObject, object);
  }
  return std::nullopt;
}

void TypedDataCodec::ObjectToTypedObject(const rt::Ref<rt::Object>& instance,
                                         TypedObject& target) const {
  ObjectToTypedObjectAt(instance, target, 1);
}

void TypedDataCodec::ObjectToTypedObjectAt(const rt::Ref<rt::Object>& instance, TypedObject& target,
                                           int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  if (!instance) throw NullAccessFault("value is null: ClassInstance");
  rt::Type* type = instance->GetType();
  if (!IsSerializable(type)) {
    throw CodecFault("cannot serialize {}: class {} is not serializable", TextOf(instance.get()),
                     type->FullName());
  }
  // The target is filled as the work proceeds. If a field fails below, the target already holds
  // the class name and the fields mapped before it.
  target.PutUtfString(class_keys::kClassName, type->FullName());
  auto fields = rt::MakeRef<TypedArray>();
  // The list is attached while still empty and filled through the same reference in the loop.
  target.PutTypedArray(class_keys::kFieldList, fields);
  for (rt::FieldInfo* field : type->GetFields()) {
    // Static fields belong to the class, not to this instance.
    if (field->IsStatic()) continue;
    // The depth is that of the instance itself. For a root at 1, a list field is checked at 1 and
    // its elements at 2, while an instance held directly in a field is written at 2.
    std::optional<TypedValue> mapped = WrapFieldValue(field->GetValue(instance), depth);
    if (!mapped) {
      throw CodecFault("field value cannot be mapped: {}.{}", TextOf(instance.get()),
                       field->Name());
    }
    auto entry = rt::MakeRef<TypedObject>();
    entry->PutUtfString(class_keys::kFieldName, field->Name());
    entry->Put(class_keys::kFieldValue, std::move(*mapped));
    fields->AddTypedObject(entry);
  }
}

rt::Ref<TypedObject> TypedDataCodec::ClassToTypedObject(const rt::Ref<rt::Object>& instance) const {
  auto object = rt::MakeRef<TypedObject>();
  ObjectToTypedObject(instance, *object);
  return object;
}

rt::Ref<rt::Object> TypedDataCodec::TypedObjectToInstance(const TypedObject& object) const {
  return TypedObjectToInstanceAt(object, 1);
}

rt::Ref<rt::Object> TypedDataCodec::TypedObjectToInstanceAt(const TypedObject& object,
                                                            int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  // Checked first, because the steps below read the class name and the field list of that form.
  if (!IsClassInstanceForm(object)) throw CodecFault("typed object is not a class instance");
  std::string name = object.GetUtfString(class_keys::kClassName).value_or("");
  rt::Type* type = ResolveClass(name);
  if (!type) throw CodecFault("class not found: {}", name);
  // The class name comes from the data, so the marker is checked before CreateInstance: a name
  // that resolves to some other class must not get it constructed.
  if (!IsSerializable(type)) throw CodecFault("class is not serializable: {}", name);
  // A field list that is not there (a Null value) would leave nothing to fill; the form is
  // broken rather than empty.
  rt::Ref<TypedArray> fields = object.GetTypedArray(class_keys::kFieldList);
  if (!fields) throw CodecFault("typed object is not a class instance");
  // Fields that the list does not mention keep the values that construction gave them.
  rt::Ref<rt::Object> instance = type->CreateInstance();
  for (int32_t i = 0; i < fields->Size(); ++i) {
    rt::Ref<TypedObject> entry = fields->GetTypedObject(i);
    if (!entry) throw CodecFault("typed object is not a class instance");
    std::optional<std::string> field_name = entry->GetUtfString(class_keys::kFieldName);
    // The value is decoded before the name is looked at, so a malformed value fails the whole
    // instance even when its field would be skipped.
    rt::Ref<rt::Object> value = UnwrapValue(entry->GetTypedValue(class_keys::kFieldValue), depth);
    if (!field_name) continue;
    rt::FieldInfo* field = type->GetField(*field_name);
    // Unknown and static fields are skipped without a fault, so data naming a field that this
    // class lacks can still be read.
    if (!field || field->IsStatic()) continue;
    field->SetValue(instance, value);
  }
  return instance;
}

// The way back from WrapFieldValue: typed arrays become lists, typed objects become instances or
// tables, and the rest is boxed or passed through. Nested values are decoded one level deeper.
rt::Ref<rt::Object> TypedDataCodec::UnwrapValue(const TypedValue& value, int depth) const {
  if (depth > kMaxDepth) ThrowTooDeep();
  const TypedData& data = value.Data();
  int32_t type = value.Type();
  // Arrays of scalars and the long text form have no field form.
  if ((type >= TypeId(TypedDataType::BoolArray) && type <= TypeId(TypedDataType::UtfStringArray)) ||
      type == TypeId(TypedDataType::Text)) {
    return nullptr;
  }
  if (type == TypeId(TypedDataType::TypedArray)) {
    rt::Ref<TypedArray> array = detail::ReadAs<TypedArray>(data);
    if (!array) return nullptr;
    rt::Ref<rt::Object> list = ObjectListType()->CreateInstance();
    auto* items = static_cast<rt::ManagedList*>(list.get());
    // An element without a field form is added as null, so the list keeps its length and the
    // positions of the others.
    for (const TypedValue& element : array->Elements()) items->Add(UnwrapValue(element, depth + 1));
    return list;
  }
  if (type == TypeId(TypedDataType::TypedObject)) {
    rt::Ref<TypedObject> object = detail::ReadAs<TypedObject>(data);
    if (!object) return nullptr;
    // The class-instance form is tested first; any other typed object becomes a text-keyed table.
    if (IsClassInstanceForm(*object)) return TypedObjectToInstanceAt(*object, depth + 1);
    rt::Ref<rt::Object> table = TextTableType()->CreateInstance();
    auto* entries = static_cast<rt::ManagedDictionary*>(table.get());
    for (const auto& [key, entry] : object->Entries()) {
      entries->Set(rt::String::FromUtf8(key), UnwrapValue(entry, depth + 1));
    }
    return table;
  }
  // Scalars, texts and class instances: the data as it is, in its managed form.
  return std::visit(
      [&](const auto& v) -> rt::Ref<rt::Object> {
        using V = std::decay_t<decltype(v)>;
        // The branch is chosen at compile time for each alternative of the variant, so the last
        // one must also compile for types that returned earlier.
        if constexpr (std::is_same_v<V, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<V, std::string>) {
          return rt::String::FromUtf8(v);
        } else if constexpr (rt::kIsBoxablePrimitive<V>) {
          return rt::Box(v);
        } else if constexpr (rt::IsRef<V>::value) {
          // The reference is handed on: the result is the same object, not a copy.
          return v;
        } else {
          detail::ThrowCast(data, "ClassInstance");
        }
      },
      data);
}

}  // namespace wire
