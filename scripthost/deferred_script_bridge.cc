// The entry bridge's set-up.
#include "scripthost/deferred_script_bridge.h"

namespace host {

void DeferredScriptBridge::SetupWithClass(const std::string& name) {
  class_name = name;
  ScriptBehaviourBridge::Awake();
}

}  // namespace host
