// The engine's bridge to Android classes, as far as handing a file to another app: static fields
// of the intent class, an intent with its data, flags and extras, a file URI, and the current
// activity that starts the intent. Off Android every call fails with AndroidJavaException, as
// the platform's bridge does. Started intents are kept for the host (and tests) to read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/object.h"

namespace engine {

class AndroidJavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidIntent : public rt::Object {
 public:
  explicit AndroidIntent(std::string action) : action(std::move(action)) {}
  void SetDataAndType(std::string uri, std::string mime) {
    data_uri = std::move(uri);
    mime_type = std::move(mime);
  }
  void AddFlags(int32_t more) { flags |= more; }
  void PutExtra(std::string key, std::string value) {
    extras.emplace_back(std::move(key), std::move(value));
  }

  std::string action, data_uri, mime_type;
  int32_t flags = 0;
  std::vector<std::pair<std::string, std::string>> extras;
};

class AndroidBridge {
 public:
  // The static field of a class; unknown classes or fields fail.
  static std::string GetStaticText(const std::string& class_name, const std::string& field);
  static int32_t GetStaticInt(const std::string& class_name, const std::string& field);
  static rt::Ref<AndroidIntent> NewIntent(const std::string& class_name, std::string action);
  // The URI of a file object for the path.
  static std::string UriFromFile(const std::string& path);
  // The current activity starts the intent.
  static void StartActivity(const rt::Ref<AndroidIntent>& intent);
  static std::vector<rt::Ref<AndroidIntent>> StartedIntents();
};

}  // namespace engine
