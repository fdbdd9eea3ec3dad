// Shared pieces of the interpreter tests: reading the mcs-built fixtures, a logger that keeps its
// lines, a loaded runtime with a context, and the native test types bound in the runtime.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "runtime/binding.h"
#include "runtime/type_registry.h"

namespace interp::testing {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class RecordingLogger final : public IScriptLogger {
 public:
  void Info(const std::string& text) override { infos.push_back(text); }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  void Error(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> infos, warnings, errors;
};

class NativeComponent final : public rt::Object {
 public:
  int32_t id = 0;
};
class NativeInner final : public rt::Object {};
class NativeMadeByHost final : public rt::Object {};

// The native types the fixtures compile against (tests/fixtures/native_surface.cs), bound once.
inline void BindNativeTestTypes() {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  if (r.Find("NativeTest.Component")) return;
  rt::ClassBinder<NativeComponent>(r,
                                   {.full_name = "NativeTest.Component", .assembly = "NativeTest"})
      .Constructor<>()
      .Field("Id", &NativeComponent::id);
  rt::ClassBinder<NativeInner>(r, {.full_name = "NativeTest.Outer+Inner", .assembly = "NativeTest"})
      .Constructor<>();
  // Made only by native code: no constructor the module could call.
  rt::ClassBinder<NativeMadeByHost>(
      r, {.full_name = "NativeTest.MadeByHost", .assembly = "NativeTest"});
  r.Define({.full_name = "NativeTest.IUnserved",
            .assembly = "NativeTest",
            .kind = rt::TypeKind::kInterface});
  r.Define({.full_name = "NativeTest.IStepper",
            .assembly = "NativeTest",
            .kind = rt::TypeKind::kInterface,
            .interfaces = {rt::Core().IEnumerator}});
  r.DefineGeneric({.full_name = "NativeTest.Box`1", .assembly = "NativeTest"}, {"T"},
                  [](rt::Type& t) {
                    rt::MethodInfo::Decl put;
                    put.name = "Put";
                    put.parameters.push_back({.name = "value", .type = t.GenericArguments()[0]});
                    put.invoker = [](rt::Object*, std::span<rt::Ref<rt::Object>>) {
                      return rt::Ref<rt::Object>();
                    };
                    t.AddMethod(rt::MakeRef<rt::MethodInfo>(std::move(put)));
                    rt::MethodInfo::Decl constructor;
                    constructor.name = ".ctor";
                    constructor.is_constructor = true;
                    constructor.invoker = [](rt::Object*, std::span<rt::Ref<rt::Object>>) {
                      return rt::MakeRef<rt::Object>();
                    };
                    t.AddConstructor(rt::MakeRef<rt::MethodInfo>(std::move(constructor)));
                  });
}

// A runtime with a module loaded (and its .mdb symbols unless told not to) and the calling
// thread's context.
struct LoadedModule {
  explicit LoadedModule(const std::string& path, bool with_symbols = true) {
    BindNativeTestTypes();
    runtime = std::make_unique<ScriptRuntime>(&logger);
    std::vector<uint8_t> symbols;
    if (with_symbols) symbols = ReadFile(path + ".mdb");
    runtime->LoadModule(ReadFile(path), symbols);
    context = std::make_unique<ScriptThreadContext>(runtime.get());
  }
  RecordingLogger logger;
  std::unique_ptr<ScriptRuntime> runtime;
  std::unique_ptr<ScriptThreadContext> context;
};

}  // namespace interp::testing
