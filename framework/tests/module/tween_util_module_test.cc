// TweenUtil driven from a C# module through the script host: the module's lambdas get every eased
// step on the engine clock and the completion once, in both argument orders, and a sequence built
// from the module's transform shortcuts runs its callbacks in time. Frames are 1/8 s.
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/tween.h"
#include "runtime/array.h"
#include "scripthost/script_behaviour_bridge.h"
#include "scripthost/tests/script_world.h"

namespace fw {
namespace {

class TweenUtilModuleTest : public host::testing::ScriptWorld {
 protected:
  engine::Handle<host::ScriptBehaviourBridge> Probe() {
    LoadedHost();
    auto bridge = engine::GameObject::Create("Probe")->AddComponent<host::ScriptBehaviourBridge>();
    bridge->class_name = "Fixture.TweenProbe";
    return bridge;
  }
  void Frames(int n) { world_->Frames(n, 0.125); }
};

TEST_F(TweenUtilModuleTest, ModuleTweensStepOnTheEngineClock) {
  auto probe = Probe();
  probe->Invoke("StartFloat");
  probe->Invoke("StartInt");
  Frames(4);
  EXPECT_EQ(Trace(), "f2.5;i6;f5;i25;f7.5;i56;f10;done:True;i100;");
  EXPECT_EQ(engine::Tweens::ActiveCount(), 0);
}

TEST_F(TweenUtilModuleTest, VectorSilentKilledAndSequencedTweens) {
  auto probe = Probe();
  probe->Invoke("StartVector");
  probe->Invoke("StartSilent");
  probe->Invoke("StartFloat");
  Frames(2);
  EXPECT_EQ(Trace(), "v2,4;f2.5;v4,8;vector done;silent done;f5;");
  probe->Invoke("KillRunning");
  Frames(2);
  EXPECT_EQ(Trace(), "v2,4;f2.5;v4,8;vector done;silent done;f5;killed:False;");

  auto target = engine::GameObject::Create("Card");
  rt::Ref<rt::Array> args = rt::Array::New(rt::Core().Object, 1);
  args->SetValue(0, target->GetTransform().Ref());
  probe->Invoke("Sequence", args);
  Frames(2);
  EXPECT_EQ(target->GetTransform()->LocalPosition().y, 2.0f);
  EXPECT_NE(Trace().find("moved 2;"), std::string::npos);
  EXPECT_EQ(Trace().find("sequence"), std::string::npos);
  Frames(1);
  EXPECT_NE(Trace().find("sequence 0.375;"), std::string::npos);
}

}  // namespace
}  // namespace fw
