// Parsing of the client's command line and its defaults.
#include "app/client_options.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace app {

namespace {

// Turns the argument list into a ClientOptions in one pass from left to right, then fills in what
// was not given. Each argument is split into a name and a value, the name is checked against the
// known options, and the value goes through its option's checks; whatever does not fit throws
// OptionError with the text to show. The environment is read after the loop, and only when no data
// folder was given. ClientUsage spells the folder name out itself, so the two change together.
constexpr const char* kDataFolderName = "card-client";

// A value that is set and not empty.
std::optional<std::string> Variable(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string DefaultDataDir(const EnvironmentLookup& environment) {
  // A relative XDG_DATA_HOME is invalid and is ignored, as the base-directory rules say.
  if (auto xdg = Variable(environment, "XDG_DATA_HOME"); xdg && xdg->front() == '/') {
    return *xdg + "/" + kDataFolderName;
  }
  if (auto home = Variable(environment, "HOME")) {
    return *home + "/.local/share/" + kDataFolderName;
  }
  // Reached when HOME is unset or empty, also when a relative XDG_DATA_HOME was passed over above.
  throw OptionError("no data folder: HOME is not set; pass --data DIR");
}

engine::RuntimePlatform ParsePlatform(const std::string& text) {
  if (text == "iOS") return engine::RuntimePlatform::kIPhonePlayer;
  if (text == "Android") return engine::RuntimePlatform::kAndroid;
  throw OptionError("--platform must be iOS or Android, not '" + text + "'");
}

int ParseFrames(const std::string& text) {
  int frames = 0;
  // from_chars reports a number too large for int as an error, but for 12x it reads 12 and
  // succeeds; only the comparison of end with the end of the text refuses that. The lower bound
  // keeps out 0, which in ClientOptions stands for no limit.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
  if (error != std::errc() || end != text.data() + text.size() || frames < 1) {
    throw OptionError("--frames needs a whole number of at least 1, not '" + text + "'");
  }
  return frames;
}

// A managed type name: dotted identifiers, '+' before a nested type.
std::string ParseEntryClass(const std::string& text) {
  // The empty test comes first because front() and back() need at least one character.
  bool fits = !text.empty() && text.front() != '.' && text.back() != '.' &&
              text.find("..") == std::string::npos;
  for (unsigned char c : text) {
    fits = fits && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '+' || c == '`');
  }
  if (!fits) {
    throw OptionError("--entry-class needs a class name such as Game.Entry, not '" + text + "'");
  }
  return text;
}

engine::LogType ParseLogLevel(const std::string& text) {
  if (text == "info") return engine::LogType::kInfo;
  if (text == "warning") return engine::LogType::kWarning;
  if (text == "error") return engine::LogType::kError;
  throw OptionError("--log-level must be info, warning or error, not '" + text + "'");
}

}  // namespace

ClientOptions ParseClientOptions(const std::vector<std::string>& args,
                                 const EnvironmentLookup& environment,
                                 const std::string& sample_content_dir) {
  ClientOptions options;
  // Kept apart from options so that "not given" is known after the loop. A repeated option
  // overwrites the earlier value, so the last one counts.
  std::optional<std::string> data_dir, content_url;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first '=' only, so a later '=' inside an address stays in the value. Without
    // leading dashes nothing is split.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "--help" || name == "-h") {
      if (value) throw OptionError("--help takes no value");
      options.help = true;
      continue;
    }
    // Tested before a value is taken, so an unknown last option is reported as unknown and not as
    // lacking a value. The chain below ends in a plain else for --log-level: a new option needs a
    // place in both.
    if (name != "--data" && name != "--content-url" && name != "--platform" && name != "--frames" &&
        name != "--log-level" && name != "--entry-class") {
      throw OptionError("unknown option '" + args[i] + "' (see --help)");
    }
    if (!value) {
      if (i + 1 == args.size()) throw OptionError(name + " needs a value");
      // The next argument is taken as it stands, even with leading dashes: after --data, --help
      // would be the folder name.
      value = args[++i];
    }
    if (name == "--data") {
      if (value->empty()) throw OptionError("--data needs a folder");
      data_dir = *value;
    } else if (name == "--content-url") {
      if (value->empty()) throw OptionError("--content-url needs an address");
      content_url = *value;
    } else if (name == "--platform") {
      options.platform = ParsePlatform(*value);
    } else if (name == "--frames") {
      options.frames = ParseFrames(*value);
    } else if (name == "--entry-class") {
      options.entry_class = ParseEntryClass(*value);
    } else {
      options.log_level = ParseLogLevel(*value);
    }
  }
  // Leaves before the defaults, so help works without HOME. The data folder and the address are
  // then unset.
  if (options.help) return options;
  options.data_dir = data_dir ? *data_dir : DefaultDataDir(environment);
  options.content_url = content_url ? *content_url : FileUrl(sample_content_dir);
  if (options.entry_class.empty()) options.entry_class = HOST_SAMPLE_ENTRY_CLASS;
  return options;
}

std::string ClientUsage() {
  // The raw string is closed around HOST_SAMPLE_ENTRY_CLASS so that the neighbouring literals join
  // into one; the macro has to be a string literal.
  return R"(Usage: client [options]

Brings the game content up to date from the content server, then runs the game.

Options:
  --data DIR          persistent data folder (default: $XDG_DATA_HOME/card-client,
                      else ~/.local/share/card-client)
  --content-url URL   content server base address, http://, https:// or file://
                      (default: the sample content built with the project)
  --platform NAME     platform to report: iOS (default) or Android
  --frames N          run N frames, then quit (default: run until quit or Ctrl-C)
  --entry-class NAME  the game module's entry class (default: )" HOST_SAMPLE_ENTRY_CLASS R"()
  --log-level LEVEL   least severe log lines shown: info (default), warning or error
  -h, --help          show this text
)";
}

std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  // Works on bytes, not characters: an é in UTF-8 becomes %C3%A9. The unsigned type keeps bytes
  // above 7F from being widened as negative numbers, which would print more than two digits.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

}  // namespace app
