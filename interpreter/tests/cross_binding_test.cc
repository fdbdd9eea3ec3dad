// Interpreted objects in native hands: an iterator stepped from C++ through the IEnumerator
// adapter, an iterator that interpreted code passes to a native method, and an interpreted
// IDisposable disposed from C++. Interface results of interpreted methods reach C++ as adapters.

#include <gtest/gtest.h>

#include <string>

#include "interpreter/script_members.h"
#include "interpreter/script_type_wrapper.h"
#include "interpreter/tests/test_support.h"
#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/interfaces.h"
#include "runtime/string.h"

namespace interp {
namespace {

class RunnerBinding final : public rt::Object {};

// NativeTest.Runner.Run steps a routine to its end and gives the sum of its boxed Int32 values.
void BindRunner() {
  rt::TypeRegistry& r = rt::TypeRegistry::Instance();
  if (r.Find("NativeTest.Runner")) return;
  rt::ClassBinder<RunnerBinding>(r, {.full_name = "NativeTest.Runner", .assembly = "NativeTest"})
      .StaticMethod("Run",
                    [](rt::Ref<rt::Object> routine) {
                      rt::IEnumerator* steps = rt::AsEnumerator(routine.get());
                      if (!steps) rt::Throw(rt::ExceptionKind::kInvalidCast, "not an enumerator");
                      int32_t sum = 0;
                      while (steps->MoveNext()) sum += rt::Unbox<int32_t>(steps->Current());
                      return sum;
                    },
                    {.parameters = {rt::Core().IEnumerator}});
}

class CrossBindingTest : public ::testing::Test {
 protected:
  CrossBindingTest() : module_((BindRunner(), ROUTINES_FIXTURE)) {}
  ScriptTypeWrapper* Steps() { return module_.runtime->GetType("Routines.Steps")->AsInterpreted(); }
  ScriptSlot Call(const std::string& method, std::vector<ScriptSlot> args) {
    return Steps()->GetMethods(method)[0]->Invoke(module_.context.get(), ScriptSlot(), args, false);
  }
  std::string Log() {
    return rt::ToStringOrEmpty(Steps()->GetField("Log")->GetValue(ScriptSlot()).Object())->ToUtf8();
  }
  testing::LoadedModule module_;
};

TEST_F(CrossBindingTest, IteratorSteppedFromNativeCode) {
  rt::Ref<rt::Object> routine = Call("Countdown", {ScriptValue::Int32(3)}).Ref();
  rt::IEnumerator* steps = rt::AsEnumerator(routine.get());
  ASSERT_NE(steps, nullptr);
  std::string values;
  while (steps->MoveNext()) values += rt::ToStringOrEmpty(steps->Current().get())->ToUtf8();
  EXPECT_EQ(values, "321");
  EXPECT_EQ(Log(), "step3;step2;step1;done;");
  // Disposing one left half way runs its finally block.
  rt::Ref<rt::Object> second = Call("Countdown", {ScriptValue::Int32(5)}).Ref();
  ASSERT_TRUE(rt::AsEnumerator(second.get())->MoveNext());
  EXPECT_EQ(rt::Unbox<int32_t>(rt::AsEnumerator(second.get())->Current()), 5);
  rt::IDisposable* disposable = rt::AsDisposable(second.get());
  ASSERT_NE(disposable, nullptr);
  disposable->Dispose();
  EXPECT_EQ(Log(), "step3;step2;step1;done;step5;done;");
}

TEST_F(CrossBindingTest, IteratorHandedToANativeMethod) {
  ScriptSlot sum = Call("Drive", {ScriptValue::Int32(4)});
  ASSERT_TRUE(sum.IsCell());
  EXPECT_EQ(sum.Cell().AsInt32(), 10);
  EXPECT_EQ(Log(), "step4;step3;step2;step1;done;");
}

// Resource implements Dispose implicitly (a public method), as most classes do.
TEST_F(CrossBindingTest, DisposableDisposedFromNativeCode) {
  rt::Ref<rt::Object> resource = Call("MakeResource", {}).Ref();
  ASSERT_NE(rt::AsDisposable(resource.get()), nullptr);
  rt::AsDisposable(resource.get())->Dispose();
  ScriptTypeWrapper* type = module_.runtime->GetType("Routines.Resource")->AsInterpreted();
  EXPECT_EQ(type->GetField("Disposed")->GetValue(ScriptSlot()).Cell().AsInt32(), 1);
}

// A sequence of the generic interface reaches C++ as an object of that interface, served by the
// IEnumerable adapter.
TEST_F(CrossBindingTest, GenericSequenceReachesNativeCodeAsItsInterface) {
  rt::Ref<rt::Object> sequence = Call("Upto", {ScriptValue::Int32(3)}).Ref();
  rt::Type* wanted = rt::Core().IEnumerableT->MakeGenericType({rt::Core().Int32});
  EXPECT_TRUE(wanted->IsInstanceOfType(sequence.get())) << sequence->GetType()->FullName();
  EXPECT_FALSE(rt::Core()
                   .IEnumerableT->MakeGenericType({rt::Core().String})
                   ->IsInstanceOfType(sequence.get()));
  ASSERT_NE(rt::AsEnumerable(sequence.get()), nullptr);
  rt::Ref<rt::Object> steps = rt::AsEnumerable(sequence.get())->GetEnumerator();
  int32_t sum = 0;
  while (rt::AsEnumerator(steps.get())->MoveNext()) {
    sum += rt::Unbox<int32_t>(rt::AsEnumerator(steps.get())->Current());
  }
  EXPECT_EQ(sum, 6);
}

}  // namespace
}  // namespace interp
