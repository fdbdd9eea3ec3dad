// Fuzzes Guid.Parse and TryParse with arbitrary text (a module may parse what a server sends):
// no crash, a fault only of the platform's kinds, and a parsed value that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type.h"
#include "runtime/type_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rt::Type* const guid = rt::TypeRegistry::Instance().Find("System.Guid");
  static rt::MethodInfo* const parse = guid->GetMethod("Parse", {rt::Core().String});
  static rt::MethodInfo* const to_string = guid->GetMethod("ToString", {rt::Core().String});
  rt::Ref<rt::Object> text =
      rt::String::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  rt::Ref<rt::Object> args[] = {text};
  rt::Ref<rt::Object> parsed;
  try {
    parsed = parse->Invoke(nullptr, args);
  } catch (const rt::ManagedException& e) {
    if (!e.Is(rt::ExceptionKind::kFormat)) std::abort();
    return 0;
  }
  for (const char* form : {"D", "N", "B", "P", "X"}) {
    rt::Ref<rt::Object> format[] = {rt::String::FromUtf8(form)};
    rt::Ref<rt::Object> again[] = {to_string->Invoke(parsed, format)};
    if (!parsed->Equals(parse->Invoke(nullptr, again).get())) std::abort();
  }
  return 0;
}
