// System.Console's output: every Write and WriteLine of the module goes to one sink, standard
// output unless a test or tool installs its own.
#pragma once

#include <functional>
#include <string_view>

namespace rt {

using ConsoleSink = std::function<void(std::string_view utf8)>;

// Installs sink (none restores standard output) and returns the previous one.
ConsoleSink SetConsoleSink(ConsoleSink sink);

}  // namespace rt
