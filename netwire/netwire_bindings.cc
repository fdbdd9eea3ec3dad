// Bindings of the typed containers under their managed names. Texts cross as rt::String;
// "no text" and "no array" cross as none.
#include "netwire/netwire_bindings.h"

#include "netwire/faults.h"
#include "netwire/typed_data.h"
#include "netwire/typed_data_codec.h"
#include "runtime/binding.h"

namespace wire {

namespace {

constexpr const char* kAssembly = "Netwire";

rt::Ref<rt::Object> TextOrNone(const std::optional<std::string>& text) {
  return text ? rt::Ref<rt::Object>(rt::String::FromUtf8(*text)) : nullptr;
}

std::optional<std::string> TextOf(const rt::Ref<rt::Object>& value) {
  if (!value) return std::nullopt;
  return rt::ToStringOrEmpty(value.get())->ToUtf8();
}

template <typename T>
rt::Ref<rt::Object> ArrayOrNone(const std::optional<std::vector<T>>& values) {
  return values ? rt::Marshal<std::vector<T>>::To(*values) : nullptr;
}

// An element's data in its managed form: boxes, texts, arrays, or the object itself.
rt::Ref<rt::Object> ManagedData(const TypedData& data) {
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
          return v;
        }
      },
      data);
}

const rt::MemberOptions kTextResult{.result = "System.String"};
const rt::MemberOptions kTextParameter{.parameters = {{}, "System.String"}};

}  // namespace

void RegisterNetwireTypes(rt::TypeRegistry& registry) {
  RegisterFaultTypes(registry);
  registry.Define({.full_name = std::string(kSerializableClassName),
                   .assembly = kAssembly,
                   .kind = rt::TypeKind::kInterface});

  using O = TypedObject;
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
      .Method("GetUtfStringArray",
              [](O& o, const std::string& key) { return ArrayOrNone(o.GetUtfStringArray(key)); },
              {.result = "System.String[]"})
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
  rt::ClassBinder<JsonTypedObject>(registry, {.full_name = "Netwire.JsonTypedObject",
                                              .assembly = kAssembly,
                                              .base = "Netwire.TypedObject"});

  using A = TypedArray;
  rt::ClassBinder<TypedArray>(registry, {.full_name = "Netwire.TypedArray", .assembly = kAssembly})
      .Constructor<>()
      .StaticMethod("NewInstance", [] { return TypedArray::NewInstance(); })
      .Method("Size", [](A& a) { return a.Size(); })
      .Method("IsNull", [](A& a, int32_t i) { return a.IsNull(i); })
      .Method("GetElementAt", [](A& a, int32_t i) { return ManagedData(a.GetElementAt(i)); })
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
  rt::ClassBinder<JsonTypedArray>(
      registry,
      {.full_name = "Netwire.JsonTypedArray", .assembly = kAssembly, .base = "Netwire.TypedArray"});
}

}  // namespace wire
