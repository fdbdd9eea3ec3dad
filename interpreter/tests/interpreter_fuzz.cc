// libFuzzer target over the interpreter: hostile code runs under a small instruction budget and
// array limit, and must end in a managed fault, a malformed-module fault or the budget's fault,
// never a crash or a hang. An input that starts with "MZ" is a whole module image: every static
// method without parameters runs. Any other input is a list of (position, byte) pairs patched
// into the code of Fuzz.Seed::Body in the seed module, which Fuzz.Seed::Run then calls, so the
// mutations stay close to code that the module reader accepts.
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interpreter/script_members.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_wrapper.h"
#include "modulereader/module.h"

namespace {

constexpr int64_t kBudget = 20000;
constexpr int64_t kArrayLimit = 1 << 16;
constexpr size_t kMaxMethods = 32;

class QuietLogger final : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string&) override {}
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The seed module and where Body's code lies in it (file offset and size), found through the
// module reader and the image's section table; the seed is our own build output.
struct Seed {
  std::vector<uint8_t> image;
  size_t code = 0;
  size_t code_size = 0;
};

const Seed& TheSeed() {
  static const Seed seed = [] {
    Seed s;
    s.image = ReadFile(SEED_DLL);
    auto module = cil::Module::Read(std::span<const uint8_t>(s.image));
    uint32_t rva = 0;
    for (const cil::TypeDefinition* t : module->Types()) {
      for (const cil::MethodDefinition* m : t->Methods()) {
        if (t->Name() == "Seed" && m->Name() == "Body") rva = m->Rva();
      }
    }
    const size_t pe = U32(s.image, 0x3C);
    const size_t sections = s.image[pe + 6] | (s.image[pe + 7] << 8);
    const size_t optional = s.image[pe + 20] | (s.image[pe + 21] << 8);
    for (size_t i = 0; i < sections; ++i) {
      const size_t row = pe + 24 + optional + 40 * i;
      const uint32_t start = U32(s.image, row + 12);
      if (rva >= start && rva < start + U32(s.image, row + 8)) {
        size_t header = rva - start + U32(s.image, row + 20);
        if ((s.image[header] & 3) == 2) {
          s.code = header + 1;
          s.code_size = s.image[header] >> 2;
        } else {
          s.code = header + (s.image[header + 1] >> 4) * 4;
          s.code_size = U32(s.image, header + 4);
        }
      }
    }
    if (!s.code_size) std::terminate();
    return s;
  }();
  return seed;
}

void RunModule(std::span<const uint8_t> image, bool whole) {
  QuietLogger logger;
  interp::ScriptRuntime runtime(&logger);
  runtime.LoadModule(image);
  interp::ScriptThreadContext context(&runtime, 0);
  context.SetInstructionBudget(kBudget);
  context.SetArrayLimit(kArrayLimit);
  std::vector<interp::IScriptMethod*> methods;
  if (whole) {
    for (const std::string& name : runtime.GetTypeNames()) {
      interp::IScriptType* type = runtime.GetType(name);
      if (!type || !type->AsInterpreted()) continue;
      for (interp::IScriptMethod* m : type->GetAllMethods()) {
        if (m->IsStatic() && m->ParameterTypes().Count() == 0 && methods.size() < kMaxMethods) {
          methods.push_back(m);
        }
      }
    }
  } else if (interp::IScriptType* type = runtime.GetType("Fuzz.Seed")) {
    for (interp::IScriptMethod* m : type->GetMethods("Run")) methods.push_back(m);
  }
  for (interp::IScriptMethod* m : methods) {
    try {
      m->Invoke(&context, interp::ScriptSlot(), {}, false);
    } catch (const interp::InstructionBudgetExhausted&) {
      return;
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool whole = size >= 2 && data[0] == 'M' && data[1] == 'Z';
  std::vector<uint8_t> image;
  if (whole) {
    image.assign(data, data + size);
  } else {
    const Seed& seed = TheSeed();
    image = seed.image;
    for (size_t i = 0; i + 1 < size; i += 2)
      image[seed.code + data[i] % seed.code_size] = data[i + 1];
  }
  try {
    RunModule(image, whole);
  } catch (const std::exception&) {
  }
  return 0;
}
