// The sample module runs in the interpreter on the headless engine against the registered
// native surface: its entry object starts, logs, fires its timer, steps its routine and answers
// named calls, and its faults leave the module as managed exceptions.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "engine/transform.h"
#include "interpreter/boxing.h"
#include "interpreter/reference_check.h"
#include "interpreter/script_runtime.h"
#include "interpreter/script_thread_context.h"
#include "interpreter/script_type_list.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "scripthost/script_bindings.h"

namespace {

// A file that cannot be opened is reported with its path and gives an empty vector; the caller
// carries on.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drops what the runtime reports to its logger. The lines the tests check arrive through
// MemoryLogSink instead.
class QuietLogger final : public interp::IScriptLogger {
 public:
  void Info(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Error(const std::string&) override {}
};

class SampleModuleTest : public ::testing::Test {
 protected:
  // gtest runs this once, before the first test of the suite, so the tests share one registration
  // while runtime and context are built anew for each.
  static void SetUpTestSuite() { host::RegisterNativeSurface(); }

  void SetUp() override {
    runtime_ = std::make_unique<interp::ScriptRuntime>(&logger_);
    runtime_->LoadModule(ReadFile(HOST_SAMPLE_MODULE_PATH), ReadFile(HOST_SAMPLE_SYMBOLS_PATH));
    context_ = std::make_unique<interp::ScriptThreadContext>(runtime_.get());
    context_->SetHandlerBypass(true);
    entry_ = runtime_->GetType(HOST_SAMPLE_ENTRY_CLASS);
    // A fatal failure in SetUp makes gtest skip the test body, which would otherwise use a null
    // entry_.
    ASSERT_NE(entry_, nullptr);
  }

  // Looks a method up by name and parameter types; without a list it asks for the one that takes
  // no parameters.
  interp::IScriptMethod* Method(const char* name, interp::ScriptTypeList parameters = {}) {
    interp::IScriptMethod* method = entry_->GetMethod(name, &parameters);
    EXPECT_NE(method, nullptr) << name;
    return method;
  }

  // The runtime types of the arguments pick the overload: two boxed int32 values ask for a method
  // with two such parameters. An argument must not be null, because its type is read from the
  // object itself.
  interp::ScriptSlot Call(const interp::ScriptSlot& instance, const char* name,
                          std::vector<rt::Ref<rt::Object>> arguments = {}) {
    std::vector<interp::IScriptType*> types;
    std::vector<interp::ScriptSlot> slots;
    for (const auto& a : arguments) {
      types.push_back(runtime_->GetType(a->GetType()));
      slots.push_back(interp::ObjectToSlot(a, a->GetType()));
    }
    return Method(name, interp::ScriptTypeList(types))
        ->Invoke(context_.get(), instance, slots, true);
  }

  interp::ScriptSlot Start(const engine::Handle<engine::GameObject>& host) {
    // The constructor is invoked with an empty instance slot and its result is the new object,
    // which Attach and then Awake receive.
    interp::ScriptSlot instance = Method(".ctor")->Invoke(context_.get(), {}, {}, false);
    Call(instance, "Attach", {host->GetTransform().Ref()});
    Call(instance, "Awake");
    return instance;
  }

  std::vector<std::string> GameLines() const {
    std::vector<std::string> lines;
    for (const auto& e : sink_.Entries()) {
      // "[game] " has seven characters, hence substr(7). The sink is not cleared between calls, so
      // the result covers the whole test so far.
      if (e.message.starts_with("[game] ")) lines.push_back(e.message.substr(7));
    }
    return lines;
  }

  // Members are destroyed in reverse order, so context_ goes before the runtime_ it was given, and
  // runtime_ before logger_.
  engine::TestPlayer world_;
  engine::MemoryLogSink sink_;
  QuietLogger logger_;
  std::unique_ptr<interp::ScriptRuntime> runtime_;
  std::unique_ptr<interp::ScriptThreadContext> context_;
  interp::IScriptType* entry_ = nullptr;
};

int32_t IntOf(const interp::ScriptSlot& slot) {
  return rt::Unbox<int32_t>(interp::SlotToObject(slot).get());
}

TEST_F(SampleModuleTest, EveryReferenceResolvesOnTheNativeSurface) {
  // Comparing with an empty list, rather than testing empty(), makes a failure print the
  // unresolved names.
  EXPECT_EQ(interp::UnresolvedReferences(*context_), std::vector<std::string>());
}

TEST_F(SampleModuleTest, StartsThenRunsItsTimerAndRoutine) {
  auto host = engine::GameObject::Create("Launcher");
  interp::ScriptSlot instance = Start(host);
  EXPECT_EQ(GameLines(), (std::vector<std::string>{"constructed", "attached to Launcher", "started",
                                                   "routine begins"}));

  // Three frames of 0.1 s give three routine steps but just 0.3 s of time, too early for the
  // timer. The ten frames further down bring the total to 1.3 s, by which point it has fired once.
  world_.Frames(3, 0.1);
  EXPECT_EQ(IntOf(Call(instance, "RoutineStepsDone")), 3);
  EXPECT_EQ(IntOf(Call(instance, "TimerFires")), 0);

  world_.Frames(10, 0.1);
  EXPECT_EQ(IntOf(Call(instance, "TimerFires")), 1);
  // The two lines are searched for, not compared by position, so their order relative to other
  // output is left open.
  std::vector<std::string> lines = GameLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "timer fired 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "routine ends"), lines.end());
}

TEST_F(SampleModuleTest, AnswersNamedCalls) {
  interp::ScriptSlot instance = Start(engine::GameObject::Create("Launcher"));
  EXPECT_EQ(rt::ToStringOrEmpty(interp::SlotToObject(Call(instance, "Ping")).get())->ToUtf8(),
            "pong");
  EXPECT_EQ(IntOf(Call(instance, "Add", {rt::Box(int32_t{3}), rt::Box(int32_t{4})})), 7);
  EXPECT_EQ(rt::ToStringOrEmpty(
                interp::SlotToObject(Call(instance, "Echo", {rt::String::FromUtf8("x")})).get())
                ->ToUtf8(),
            "x");
  // Invoked with an empty instance slot, so it runs without the object made above.
  Method("Announce")->Invoke(context_.get(), {}, {}, false);
  std::vector<std::string> lines = GameLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Add 3 4 = 7"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Echo x"), lines.end());
}

TEST_F(SampleModuleTest, ArmedFaultLeavesTheNextMessage) {
  interp::ScriptSlot instance = Start(engine::GameObject::Create("Launcher"));
  Call(instance, "ArmFault");
  try {
    Call(instance, "Start");
    // Reached when the call returns normally; FAIL then ends the test.
    FAIL() << "Start did not fault";
  } catch (const rt::ManagedException& fault) {
    EXPECT_TRUE(fault.Is(rt::ExceptionKind::kInvalidOperation));
    EXPECT_EQ(fault.Object()->MessageUtf8(), "sample fault in Start");
  }
  // The armed fault is used up by the first call: the same instance and context now run Start
  // through, and "start" is the last line logged.
  Call(instance, "Start");
  std::vector<std::string> lines = GameLines();
  EXPECT_EQ(lines.back(), "start");
}

}  // namespace
