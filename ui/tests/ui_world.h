// Shared pieces of the UI tests: a player on the hand-driven clock with the native surface
// registered (log lines and senders name managed types), a panel with a recording receiver, and
// the messages it saw.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "runtime/box.h"
#include "runtime/string.h"
#include "scripthost/script_bindings.h"
#include "ui/bindings.h"
#include "ui/generic_panel_base.h"

namespace ui::testing {

struct Message {
  std::string name;
  rt::Ref<rt::Object> sender;
  rt::Ref<rt::Array> args;
};

class MessageLog : public MessageReceiver {
 public:
  std::vector<Message>* messages = nullptr;
  std::function<void(const Message&)> on_message;
  void OnMessage(const std::string& name, const rt::Ref<rt::Object>& sender,
                 const rt::Ref<rt::Array>& args) override {
    messages->push_back({name, sender, args});
    if (on_message) on_message(messages->back());
  }
};

inline engine::Handle<engine::GameObject> Child(const engine::Handle<engine::GameObject>& parent,
                                                const std::string& name) {
  auto go = engine::GameObject::Create(name);
  go->GetTransform()->SetParent(parent->GetTransform());
  return go;
}

// The boxed int at args[index].
inline int32_t IntArg(const Message& m, int index) {
  return rt::Unbox<int32_t>(m.args->GetValue(index));
}

class UiWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AddNativeSurface();
    host::RegisterNativeSurface();
  }

  UiWorld() {
    root_ = engine::GameObject::Create("Screen");
    panel_ = root_->AddComponent<BasicPanelA>();
    log_ = root_->AddComponent<MessageLog>();
    log_->messages = &messages_;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& m : messages_) names.push_back(m.name);
    return names;
  }

  engine::TestPlayer world_;
  engine::MemoryLogSink sink_;
  engine::Handle<engine::GameObject> root_;
  engine::Handle<BasicPanelA> panel_;
  engine::Handle<MessageLog> log_;
  std::vector<Message> messages_;
};

}  // namespace ui::testing
