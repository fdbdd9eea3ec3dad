// refgen: writes the C# source of the reference assembly that game modules compile against,
// from the type registry once every library has registered its native surface.
//   refgen OUTPUT.cs
// It registers the surface through the script host's RegisterNativeSurface (with the UI
// components added), the same call the host makes before loading a module, so the names a module
// compiles against are the names it finds at run time.
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "runtime/type_registry.h"
#include "scripthost/script_bindings.h"
#include "tools/refgen/reference_source.h"
#include "ui/bindings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: refgen OUTPUT.cs\n";
    return 2;
  }
  try {
    ui::AddNativeSurface();
    host::RegisterNativeSurface();
    std::string source = tools::ReferenceSource(rt::TypeRegistry::Instance());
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
