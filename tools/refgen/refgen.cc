// refgen: writes the C# source of the reference assembly that game modules compile against,
// from the type registry once every library has registered its native surface.
//   refgen OUTPUT.cs
// A registration the generator does not call here is a name the module cannot compile against,
// so every library's registration function belongs in RegisterNativeSurface.
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "engine/bindings.h"
#include "framework/bindings.h"
#include "netwire/netwire_bindings.h"
#include "tools/refgen/reference_source.h"

namespace {

void RegisterNativeSurface(rt::TypeRegistry& registry) {
  engine::RegisterBindings(registry);
  fw::RegisterBindings(registry);
  wire::RegisterNetwireTypes(registry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: refgen OUTPUT.cs\n";
    return 2;
  }
  try {
    rt::TypeRegistry& registry = rt::TypeRegistry::Instance();
    RegisterNativeSurface(registry);
    std::string source = tools::ReferenceSource(registry);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& fault) {
    std::cerr << "refgen: " << fault.what() << "\n";
    return 1;
  }
  return 0;
}
