// cilrun: runs a static method of a CIL module in the interpreter, for tests, benchmarks and
// developers. Usage:
//   cilrun [--bypass] [--debug N] [--budget N] module.dll Namespace.Type::Method [arguments...]
//   cilrun --check module.dll
// The module's symbol file (module.dll.mdb or module.pdb) is read when present. What the module
// writes with Console goes to standard output; the exit code is the method's Int32 result (0 for
// void). A fault prints its managed type, message and interpreted stack trace and exits 1.
// --budget N stops the run with a fault (exit 1) once N instructions have been dispatched;
// --array-limit N makes an array of more than N elements raise OutOfMemoryException.
// --check lists every member reference of the module's code that this host cannot resolve, one
// a line, and exits 1 when there is one (0 when every reference resolves).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "interpreter/boxing.h"
#include "interpreter/reference_check.h"
#include "interpreter/script_members.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module_format_error.h"
#include "runtime/binding.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"
#include "scripthost/script_bindings.h"

namespace {

class StderrLogger final : public interp::IScriptLogger {
 public:
  explicit StderrLogger(bool verbose) : verbose_(verbose) {}
  void Info(const std::string& text) override {
    if (verbose_) std::cerr << text << "\n";
  }
  void Warning(const std::string& text) override {
    if (verbose_) std::cerr << "warning: " << text << "\n";
  }
  void Error(const std::string& text) override {
    if (verbose_) std::cerr << "error: " << text << "\n";
  }

 private:
  bool verbose_;
};

std::vector<uint8_t> ReadFile(const std::string& path, bool required) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (required) throw std::runtime_error("cannot read " + path);
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ConsoleBinding final : public rt::Object {};

// System.Console's writing members, when the core library does not bring its own.
void BindConsole() {
  rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
  if (registry.Find("System.Console")) return;
  auto text = [](const rt::Ref<rt::Object>& value) {
    return rt::ToStringOrEmpty(value.get())->ToUtf8();
  };
  auto line = [](const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
  };
  rt::ClassBinder<ConsoleBinding>(registry, {.full_name = "System.Console"})
      .StaticMethod("WriteLine", [line] { line(""); })
      .StaticMethod("WriteLine", [line](std::string s) { line(s); })
      .StaticMethod("WriteLine", [line, text](rt::Ref<rt::Object> o) { line(text(o)); })
      .StaticMethod("WriteLine", [line, text](int32_t v) { line(text(rt::Box(v))); })
      .StaticMethod("WriteLine", [line, text](int64_t v) { line(text(rt::Box(v))); })
      .StaticMethod("WriteLine", [line, text](double v) { line(text(rt::Box(v))); })
      .StaticMethod("WriteLine", [line, text](bool v) { line(text(rt::Box(v))); })
      .StaticMethod("WriteLine", [line, text](char16_t v) { line(text(rt::Box(v))); })
      .StaticMethod("Write", [](std::string s) { std::fwrite(s.data(), 1, s.size(), stdout); })
      .StaticMethod("Write", [text](rt::Ref<rt::Object> o) {
        std::string s = text(o);
        std::fwrite(s.data(), 1, s.size(), stdout);
      });
}

int Usage() {
  std::cerr << "usage: cilrun [--bypass] [--debug N] [--budget N] [--array-limit N] [--verbose] "
               "module.dll Namespace.Type::Method [arguments...]\n"
               "       cilrun --check module.dll\n";
  return 2;
}

std::vector<uint8_t> Symbols(const std::string& module_path) {
  std::vector<uint8_t> symbols = ReadFile(module_path + ".mdb", false);
  if (symbols.empty()) {
    std::string pdb = module_path.substr(0, module_path.rfind('.')) + ".pdb";
    symbols = ReadFile(pdb, false);
  }
  return symbols;
}

int Check(const std::string& module_path, bool verbose) {
  StderrLogger logger(verbose);
  try {
    host::RegisterNativeSurface();
    BindConsole();
    std::vector<uint8_t> module = ReadFile(module_path, true);
    interp::ScriptRuntime runtime(&logger);
    runtime.LoadModule(module, Symbols(module_path));
    interp::ScriptThreadContext context(&runtime, 0);
    std::vector<std::string> unresolved = interp::UnresolvedReferences(context);
    for (const std::string& line : unresolved) std::cout << "unresolved " << line << "\n";
    return unresolved.empty() ? 0 : 1;
  } catch (const rt::ManagedException& fault) {
    std::cerr << "cilrun: " << fault.Object()->GetType()->FullName() << ": "
              << fault.Object()->MessageUtf8() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "cilrun: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool bypass = false;
  bool verbose = false;
  bool check = false;
  int debug = 0;
  int64_t budget = 0;
  int64_t array_limit = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string flag = argv[i];
    if (flag == "--bypass") {
      bypass = true;
    } else if (flag == "--check") {
      check = true;
    } else if (flag == "--verbose") {
      verbose = true;
    } else if (flag == "--debug" && i + 1 < argc) {
      debug = std::atoi(argv[++i]);
    } else if (flag == "--budget" && i + 1 < argc) {
      budget = std::atoll(argv[++i]);
    } else if (flag == "--array-limit" && i + 1 < argc) {
      array_limit = std::atoll(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (check && argc - i == 1) return Check(argv[i], verbose);
  if (check || argc - i < 2) return Usage();
  std::string module_path = argv[i];
  std::string entry = argv[i + 1];
  std::vector<std::string> arguments(argv + i + 2, argv + argc);
  size_t separator = entry.find("::");
  if (separator == std::string::npos) return Usage();
  std::string type_name = entry.substr(0, separator);
  std::string method_name = entry.substr(separator + 2);

  StderrLogger logger(verbose || debug > 0);
  try {
    BindConsole();
    std::vector<uint8_t> module = ReadFile(module_path, true);
    std::vector<uint8_t> symbols = Symbols(module_path);
    interp::ScriptRuntime runtime(&logger);
    runtime.LoadModule(module, symbols);
    interp::ScriptThreadContext context(&runtime, debug);
    context.SetHandlerBypass(bypass);
    context.SetInstructionBudget(budget);
    context.SetArrayLimit(array_limit);
    interp::IScriptType* type = runtime.GetType(type_name);
    if (!type || !type->AsInterpreted()) {
      std::cerr << "cilrun: no type " << type_name << " in the module\n";
      return 2;
    }
    interp::IScriptMethod* method = nullptr;
    for (interp::IScriptMethod* m : type->GetMethods(method_name)) {
      if (m->IsStatic() && m->ParameterTypes().Count() == arguments.size()) method = m;
    }
    if (!method) {
      std::cerr << "cilrun: no static method " << entry << " taking " << arguments.size()
                << " arguments\n";
      return 2;
    }
    std::vector<interp::ScriptSlot> slots;
    for (const std::string& a : arguments) slots.emplace_back(rt::String::FromUtf8(a));
    interp::ScriptSlot result = method->Invoke(&context, interp::ScriptSlot(), slots, false);
    std::fflush(stdout);
    if (result.IsCell()) return result.Cell().AsInt32();
    return 0;
  } catch (const rt::ManagedException& fault) {
    std::fflush(stdout);
    const rt::Ref<rt::Exception>& e = fault.Object();
    std::cerr << e->GetType()->FullName() << ": " << e->MessageUtf8() << "\n" << e->StackTrace();
    for (rt::Ref<rt::Exception> inner = e->InnerException(); inner;
         inner = inner->InnerException()) {
      std::cerr << " ---> " << inner->GetType()->FullName() << ": " << inner->MessageUtf8() << "\n";
    }
    return 1;
  } catch (const cil::ModuleFormatError& error) {
    std::cerr << "cilrun: malformed module: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "cilrun: " << error.what() << "\n";
    return 1;
  }
}
