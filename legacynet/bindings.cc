// The legacy classes under their managed names. Texts cross as rt::String; "no text" crosses as
// none.
#include "legacynet/bindings.h"

#include "legacynet/data_object.h"
#include "legacynet/json_value.h"
#include "runtime/binding.h"

namespace legacy {

namespace {

// Both classes below are registered under this one assembly name.
constexpr const char* kAssembly = "Legacynet";

// An absent text becomes a null reference, while an empty one stays a string object, so the module
// can tell the two apart.
rt::Ref<rt::Object> TextOrNone(const std::optional<std::string>& text) {
  return text ? rt::Ref<rt::Object>(rt::String::FromUtf8(*text)) : nullptr;
}

// TextOrNone returns a plain object reference, so the C++ return type does not say that the value
// is a text. This option names the managed result type for the two GetString bindings.
const rt::MemberOptions kTextResult{.result = "System.String"};

}  // namespace

// Each method is bound through a lambda that takes its key as an owned std::string, which then
// converts to the string_view the getters expect. PutString and Set have no binding here, so the
// module stores a text through Put, where a key already in use faults instead of being replaced;
// it has to call Remove first.
void RegisterBindings(rt::TypeRegistry& registry) {
  using D = LegacyServerDataObject;
  // Put is overloaded in C++, and the lambda picks the form with an object key, which goes through
  // KeyText.
  rt::ClassBinder<D>(registry,
                     {.full_name = "Legacy.LegacyServerDataObject", .assembly = kAssembly})
      .Constructor<>()
      .Method("Put", [](D& d, const rt::Ref<rt::Object>& key,
                        const rt::Ref<rt::Object>& value) { d.Put(key, value); })
      .Method("PutNumber", [](D& d, const std::string& key, double v) { d.PutNumber(key, v); })
      .Method("PutBool", [](D& d, const std::string& key, bool v) { d.PutBool(key, v); })
      .Method("PutList", [](D& d, const std::string& key,
                            const rt::Ref<rt::Object>& list) { d.PutList(key, list); })
      .Method("PutTable", [](D& d, const std::string& key,
                             const rt::Ref<rt::Object>& table) { d.PutTable(key, table); })
      .Method("Get", [](D& d, const std::string& key) { return d.Get(key); })
      .Method(
          "GetString", [](D& d, const std::string& key) { return TextOrNone(d.GetString(key)); },
          kTextResult)
      .Method("GetNumber", [](D& d, const std::string& key) { return d.GetNumber(key); })
      .Method("GetBool", [](D& d, const std::string& key) { return d.GetBool(key); })
      .Method("GetObject", [](D& d, const std::string& key) { return d.GetObject(key); })
      .Method("GetObjectAt", [](D& d, int32_t index) { return d.GetObjectAt(index); })
      .Method("Size", [](D& d) { return d.Size(); })
      .Method("Keys", [](D& d) { return d.Keys(); })
      .Method("Remove", [](D& d, const std::string& key) { return d.Remove(key); });

  using J = LegacyJsonValue;
  // Unlike the data object, this class gets no constructor: the module can read such a value but
  // has no bound way to make one.
  rt::ClassBinder<J>(registry, {.full_name = "Legacy.LegacyJsonValue", .assembly = kAssembly})
      .Method("ToJson", [](J& j) { return j.ToJson(); })
      .Method("Get", [](J& j, const std::string& key) { return j.Get(key); })
      .Method("GetAt", [](J& j, int32_t index) { return j.GetAt(index); })
      .Method("Count", [](J& j) { return j.Count(); })
      .Method("IsNull", [](J& j) { return j.IsNull(); })
      .Method(
          "GetString", [](J& j) { return TextOrNone(j.GetString()); }, kTextResult)
      .Method("GetNumber", [](J& j) { return j.GetNumber(); })
      .Method("GetBool", [](J& j) { return j.GetBool(); });
}

}  // namespace legacy
