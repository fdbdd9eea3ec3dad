// The entry bridge: a script behaviour bridge that forwards no engine message. It is added to an
// object at run time and set up with its class name in one call, which creates the interpreted
// instance and calls its Attach(transform) and Awake methods; the launcher starts the module's
// entry object this way.
//
//   auto bridge = object->AddComponent<host::DeferredScriptBridge>();
//   bridge->SetupWithClass("Game.Entry");   // a second call changes the name only
#pragma once

#include <string>

#include "scripthost/script_behaviour_bridge.h"

namespace host {

class DeferredScriptBridge : public ScriptBehaviourBridge {
 public:
  void SetupWithClass(const std::string& name);

  void Awake() override {}
  void Start() override {}
  void OnEnable() override {}
  void OnDisable() override {}
  void OnExtraMessage() override {}
  void OnDestroy() override {}
};

}  // namespace host
