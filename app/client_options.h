// The client's command line: where it keeps its data, where it fetches its content, which
// platform it reports, which class of the game module it starts, how long it runs and how much
// it logs. Defaults come from the environment
// (the user's data directory) and from the build (the sample content and its entry class).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"

namespace app {

struct ClientOptions {
  std::string data_dir;
  std::string content_url;
  engine::RuntimePlatform platform = engine::RuntimePlatform::kIPhonePlayer;
  // 0 runs until the client is told to quit.
  int frames = 0;
  // The least severe log lines shown.
  engine::LogType log_level = engine::LogType::kInfo;
  // The game module's entry class, namespace-qualified.
  std::string entry_class;
  bool help = false;
};

// A command line that cannot be run; the message says why.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// `args` excludes the program name. `sample_content_dir` is the content built with the project.
// Throws OptionError.
ClientOptions ParseClientOptions(const std::vector<std::string>& args,
                                 const EnvironmentLookup& environment,
                                 const std::string& sample_content_dir);

// The --help text.
std::string ClientUsage();

// A file:// address for an absolute local path, with the characters an address cannot carry
// percent-encoded.
std::string FileUrl(const std::string& path);

}  // namespace app
