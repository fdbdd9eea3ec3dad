// The Android bridge's few known statics and the record of started intents, kept by the player.
#include "engine/android_bridge.h"

#include <map>

#include "engine/application.h"
#include "engine/player.h"

namespace engine {
namespace {

// Answers the intent calls from a few fixed names and values, and records a started intent in a
// service of the current player instead of launching anything. The calls that look up, build or
// start go through RequireAndroid first; StartedIntents skips it, so the log can be read on any
// platform.
class StartedIntentLog final : public FrameService {
 public:
  void FrameUpdate() override {}
  void Clear() override { intents.clear(); }
  std::vector<rt::Ref<AndroidIntent>> intents;
};

void RequireAndroid() {
  // Platform needs a current player, so one must exist before the platform can be compared.
  if (Application::Platform() != RuntimePlatform::kAndroid) {
    throw AndroidJavaException("AndroidJavaClass: the Android bridge exists only on Android");
  }
}

constexpr const char* kIntentClass = "android.content.Intent";

}  // namespace

std::string AndroidBridge::GetStaticText(const std::string& class_name, const std::string& field) {
  RequireAndroid();
  if (class_name == kIntentClass && field == "ACTION_VIEW") return "android.intent.action.VIEW";
  throw AndroidJavaException("no static text field " + class_name + "." + field);
}

int32_t AndroidBridge::GetStaticInt(const std::string& class_name, const std::string& field) {
  RequireAndroid();
  // This flag and the one below are separate bits, so AddFlags can combine them: 0x10000000 and 1
  // give 0x10000001.
  if (class_name == kIntentClass && field == "FLAG_ACTIVITY_NEW_TASK") return 0x10000000;
  if (class_name == kIntentClass && field == "FLAG_GRANT_READ_URI_PERMISSION") return 1;
  throw AndroidJavaException("no static int field " + class_name + "." + field);
}

rt::Ref<AndroidIntent> AndroidBridge::NewIntent(const std::string& class_name, std::string action) {
  RequireAndroid();
  if (class_name != kIntentClass) throw AndroidJavaException("no class " + class_name);
  return rt::MakeRef<AndroidIntent>(std::move(action));
}

std::string AndroidBridge::UriFromFile(const std::string& path) {
  RequireAndroid();
  return "file://" + path;
}

void AndroidBridge::StartActivity(const rt::Ref<AndroidIntent>& intent) {
  RequireAndroid();
  if (!intent) throw AndroidJavaException("startActivity: no intent");
  // The log shares the intent, so later changes to it show up there.
  Player::Require().Service<StartedIntentLog>().intents.push_back(intent);
}

std::vector<rt::Ref<AndroidIntent>> AndroidBridge::StartedIntents() {
  return Player::Require().Service<StartedIntentLog>().intents;
}

}  // namespace engine
