// Registration of the disk, text and object utilities and the name tables.
#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "framework/aot_keeper.h"
#include "framework/bindings.h"
#include "framework/disk_space_display.h"
#include "framework/disk_utility.h"
#include "framework/object_serializer.h"
#include "framework/object_util.h"
#include "framework/text_util.h"
#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace fw {
namespace {

using rt::ClassBinder;
using rt::Ref;
using rt::Type;

// Fills the type registry with the disk, text, object and JSON helpers and the name tables, mostly
// through small lambdas that adapt managed arguments to the C++ signatures. Paths go through
// PathText, which faults on null, while text content goes through Text, which accepts null.
// Generic methods are registered as factories: given the type arguments, a factory returns a
// method with the type captured inside it, so one C++ function serves every instantiation.
rt::Type::Decl Class(const char* full_name) {
  return {.full_name = full_name, .assembly = "Framework"};
}

// A path the module passes: none is the null-reference fault, as a member call on it would be.
std::string PathText(const Ref<rt::String>& path) {
  if (!path) rt::ThrowNullReference();
  return path->ToUtf8();
}

// Null text counts as empty text, so SaveText with a null first argument writes what an empty
// string would, whereas a null path faults.
std::string Text(const Ref<rt::String>& text) { return text ? text->ToUtf8() : std::string(); }

// Converts a more specific reference to Ref<rt::Object> as the lambda's return type. The managed
// type is then no longer visible in the C++ signature, which is why ToBytes names System.Byte[] as
// its result.
Ref<rt::Object> Id(Ref<rt::Object> o) { return o; }

}  // namespace

void RegisterUtilityBindings(rt::TypeRegistry& r) {
  // The return value is dropped, so the call is made for its effect alone, ahead of all the
  // binders below.
  ObjectSerializer::FaultType();

  ClassBinder<DiskUtility>(r, Class("DiskUtility"))
      .StaticMethod("FreeSpace", &DiskUtility::FreeSpace)
      .StaticMethod("TotalSpace", &DiskUtility::TotalSpace)
      .StaticMethod("UsedSpace", &DiskUtility::UsedSpace)
      .StaticMethod("FreeSpaceInt", &DiskUtility::FreeSpaceInt)
      .StaticMethod("TotalSpaceInt", &DiskUtility::TotalSpaceInt)
      .StaticMethod("UsedSpaceInt", &DiskUtility::UsedSpaceInt)
      .StaticMethod("DeleteFile",
                    [](Ref<rt::String> path) { DiskUtility::DeleteFile(PathText(path)); })
      .StaticMethod("SaveFile",
                    [](Ref<rt::Object> value, Ref<rt::String> path) {
                      // PathText runs while the arguments are being evaluated, so a null path
                      // faults before SaveFile is entered. The value itself is passed on
                      // unchecked.
                      DiskUtility::SaveFile(value, PathText(path));
                    })
      .StaticMethod("SaveFile",
                    [](Ref<rt::Object> value, Ref<rt::String> folder, Ref<rt::String> file) {
                      // Both parts of the path must be present; a null folder or a null file name
                      // faults before anything is saved.
                      DiskUtility::SaveFile(value, PathText(folder), PathText(file));
                    })
      .StaticMethod("ToBytes",
                    [](Ref<rt::Object> value) { return Id(DiskUtility::ToBytes(value)); },
                    {.parameters = {}, .result = "System.Byte[]"})
      .StaticMethod("SaveText",
                    [](Ref<rt::String> text, Ref<rt::String> path) {
                      // The text comes first and the path after it, and the two are converted by
                      // different rules, so swapping the helpers would change which argument may
                      // be null.
                      DiskUtility::SaveText(Text(text), PathText(path));
                    })
      .StaticMethod("SaveText",
                    [](Ref<rt::String> text, Ref<rt::String> folder, Ref<rt::String> file) {
                      DiskUtility::SaveText(Text(text), PathText(folder), PathText(file));
                    })
      .StaticMethod("ReadText",
                    [](Ref<rt::String> path) { return DiskUtility::ReadText(PathText(path)); },
                    {.parameters = {}, .result = "System.String"})
      .GenericMethod("FromBytes", 1, true,
                     [](std::span<Type* const> arguments) {
                       // One type parameter is declared, so the first entry is the one to use. The
                       // pointer is captured by value, which lets each instantiation keep its own
                       // type after the span is gone.
                       Type* type = arguments[0];
                       return rt::BindStaticMethod(
                           "FromBytes",
                           [type](Ref<rt::Object> bytes) {
                             // A null buffer is reported as an argument fault with the parameter's
                             // name, unlike null paths, which raise a null-reference fault.
                             if (!bytes)
                               rt::Throw(rt::ExceptionKind::kArgumentNull,
                                         "Value cannot be null.\nParameter name: buffer");
                             auto* array = dynamic_cast<rt::Array*>(bytes.get());
                             return DiskUtility::FromBytes(array->ToVector<uint8_t>(), type);
                           },
                           {.parameters = {"System.Byte[]"}, .result = type});
                     })
      .GenericMethod("LoadFile", 1, true, [](std::span<Type* const> arguments) {
        // Follows the pattern of FromBytes: the type is fixed when the method is instantiated,
        // while the path is checked on each call. The result is declared as the type argument,
        // since the C++ signature can't express it.
        Type* type = arguments[0];
        return rt::BindStaticMethod(
            "LoadFile",
            [type](Ref<rt::String> path) { return DiskUtility::LoadFile(PathText(path), type); },
            {.parameters = {}, .result = type});
      });

  ClassBinder<DiskSpaceDisplay>(r, {.full_name = "DiskSpaceDisplay",
                                    .assembly = "Framework",
                                    .base = "UnityEngine.MonoBehaviour"})
      .Constructor<>()
      .Field("textMesh", &DiskSpaceDisplay::text_mesh)
      .Method("Print", &DiskSpaceDisplay::Print)
      .Method("PrintLine", &DiskSpaceDisplay::PrintLine)
      .Method("ShowDiskInfo", &DiskSpaceDisplay::ShowDiskInfo);

  // Builds a FormatAmount overload for the type of its argument. The value passed in is never
  // used, so int32_t{} and the like serve only to pick the type, and the returned lambda captures
  // nothing.
  auto amount = [](auto value) {
    return [](decltype(value) a, Ref<rt::String> k, Ref<rt::String> m, Ref<rt::String> b) {
      // Floating-point amounts must be split off before the last branch, whose cast to int64_t
      // would cut 1.5 to 1. An int32_t of 1500 takes that branch and is widened to 1500 without
      // loss, so both integer types share one formatter.
      if constexpr (std::is_same_v<decltype(a), float>) {
        return TextUtil::FormatAmountSingle(a, k, m, b);
      } else if constexpr (std::is_same_v<decltype(a), double>) {
        return TextUtil::FormatAmount(a, k, m, b);
      } else {
        return TextUtil::FormatAmount(static_cast<int64_t>(a), k, m, b);
      }
    };
  };
  // The four FormatAmount entries share a name and differ only in the type of the first parameter,
  // which is what tells the overloads apart.
  ClassBinder<TextUtil>(r, Class("TextUtil"))
      .StaticMethod("FormatAmount", amount(int32_t{}))
      .StaticMethod("FormatAmount", amount(int64_t{}))
      .StaticMethod("FormatAmount", amount(float{}))
      .StaticMethod("FormatAmount", amount(double{}))
      .StaticMethod("FormatDoubleA", &TextUtil::FormatDoubleA)
      .StaticMethod("FormatDoubleB", &TextUtil::FormatDoubleB)
      .StaticMethod("ParseNumber", &TextUtil::ParseNumber)
      .StaticMethod("HashText", &TextUtil::HashText)
      .StaticMethod("FixedText", [] { return std::string(TextUtil::kFixedText); })
      .StaticMethod("CapitalizeFirst", &TextUtil::CapitalizeFirst)
      .StaticMethod("UpperFirstChar", &TextUtil::UpperFirstChar);

  // Makes the factory for a child lookup. The outer lambda holds the name and the finder, and the
  // inner one adds the type argument. The name is kept as a bare pointer, so it must outlive the
  // factory; the string literals passed below do.
  auto lookup = [](const char* name, auto find) {
    return [name, find](std::span<Type* const> arguments) {
      Type* type = arguments[0];
      return rt::BindStaticMethod(name,
                                  [type, find](Ref<engine::Transform> t, std::string path) {
                                    // The finders take an engine handle, so the plain reference
                                    // from the module is wrapped for the duration of the call.
                                    return find(engine::Handle<engine::Transform>(t), path, type);
                                  },
                                  {.parameters = {}, .result = type});
    };
  };
  ClassBinder<ObjectUtil>(r, Class("ObjectUtil"))
      .GenericMethod("DeepCopy", 1, true,
                     [](std::span<Type* const> arguments) {
                       // The type argument is handed to DeepCopy next to the value and is also the
                       // declared result, so the caller gets the copy as the type it asked for.
                       Type* type = arguments[0];
                       return rt::BindStaticMethod("DeepCopy",
                                                   [type](Ref<rt::Object> value) {
                                                     return ObjectUtil::DeepCopy(value, type);
                                                   },
                                                   {.parameters = {}, .result = type});
                     })
      .GenericMethod("FindChildComponent", 1, true,
                     lookup("FindChildComponent", &ObjectUtil::FindChildComponent))
      .GenericMethod("FindChildComponentInParent", 1, true,
                     lookup("FindChildComponentInParent", &ObjectUtil::FindChildComponentInParent));

  ClassBinder<JsonTextUtil>(r, Class("JsonTextUtil"))
      .StaticMethod("ToJson", &JsonTextUtil::ToJson)
      .StaticMethod("FromJson",
                    [](std::string) -> Ref<rt::Object> {
                      // The explicit return type on this lambda matters: a body that only throws
                      // would be deduced as void, and FromJson would be registered without an
                      // object result.
                      rt::Throw(rt::ExceptionKind::kNotImplemented,
                                "The method is not implemented.");
                    })
      .StaticMethod("PopulateFromJson", [](std::string, Ref<rt::Object>) {
        // Here void is the right deduction, as populating fills an existing object and returns
        // nothing.
        rt::Throw(rt::ExceptionKind::kNotImplemented, "The method is not implemented.");
      });

  // Keep needs no instance in C++, but the module calls it on one. The lambda takes the object
  // only to give the method an instance signature.
  ClassBinder<AotKeeper>(r, Class("AotKeeper")).Constructor<>().Method("Keep", [](AotKeeper&) {
    return AotKeeper::Keep();
  });

  // The table fields are read through getters that fetch the C++ constants, and they are
  // registered as read-only.
  ClassBinder<ShortNameTable>(r, Class("ShortNameTable"))
      .StaticReadOnlyField("Names", [] { return ShortNameTable::Names(); })
      .StaticReadOnlyField("First", [] { return ShortNameTable::kFirst; })
      .StaticReadOnlyField("Second", [] { return ShortNameTable::kSecond; });
  ClassBinder<LongNameTable>(r, Class("LongNameTable"))
      .StaticReadOnlyField("Names", [] { return LongNameTable::Names(); })
      .StaticReadOnlyField("First", [] { return LongNameTable::kFirst; })
      .StaticReadOnlyField("Second", [] { return LongNameTable::kSecond; })
      .StaticReadOnlyField("Third", [] { return LongNameTable::kThird; });
}

}  // namespace fw
