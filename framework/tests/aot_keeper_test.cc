// Every constructed generic type and engine method on the kept list resolves through the type
// registry and can be made; Keep builds its delegates once.
#include "framework/aot_keeper.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/bindings.h"
#include "engine/math.h"
#include "framework/tests/bound_registry.h"
#include "runtime/delegate.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

// Walks the kept list against a registry that holds both the engine's and the framework's types,
// then checks the vector methods' results and the delegate count. Tests reach the registry through
// this one accessor, since registration may happen only once per program.
rt::TypeRegistry& Bound() { return testing::BoundRegistry(); }

TEST(AotKeeperTest, EveryEntryResolvesThroughTheRegistry) {
  size_t delegates = 0;
  for (const AotKeeper::Entry& entry : AotKeeper::Entries()) {
    rt::Type* type = Bound().Find(entry.type);
    ASSERT_NE(type, nullptr) << entry.type;
    // An entry with a method name is checked by lookup alone; the generic and construction checks
    // below are for type-only entries.
    if (entry.method) {
      EXPECT_FALSE(type->GetMethods(entry.method).empty()) << entry.type << "." << entry.method;
      continue;
    }
    EXPECT_TRUE(type->IsConstructedGenericType()) << entry.type;
    // Delegates are counted rather than created here, and the count is compared with the keeper's
    // own constant after the loop.
    if (type->IsDelegate()) {
      ++delegates;
      continue;
    }
    rt::Ref<rt::Object> made = type->CreateInstance();
    ASSERT_TRUE(made) << entry.type;
    EXPECT_EQ(made->GetType(), type) << entry.type;
  }
  EXPECT_EQ(delegates, AotKeeper::kDelegateCount);
  EXPECT_EQ(AotKeeper::Entries().size(), 9u * 5 + 9 + AotKeeper::kDelegateCount + 4);
  // Reference-typed entries of one definition share their native form.
  rt::Ref<rt::Object> texts =
      Bound().Find("System.Collections.Generic.List`1[[System.String]]")->CreateInstance();
  rt::Ref<rt::Object> objects =
      Bound().Find("System.Collections.Generic.List`1[[System.Object]]")->CreateInstance();
  // Named references give typeid a plain polymorphic object, so it reports the run-time class and
  // not that of the Ref.
  const rt::Object& text_list = *texts;
  const rt::Object& object_list = *objects;
  EXPECT_EQ(typeid(text_list), typeid(object_list));
}

TEST(AotKeeperTest, TheVectorMethodsAnswerTheirValues) {
  EXPECT_FLOAT_EQ(engine::Vector3::Angle({1, 0, 0}, {0, 2, 0}), 90.0f);
  EXPECT_FLOAT_EQ(engine::Vector2::Angle({1, 0}, {-1, 0}), 180.0f);
  // A zero vector has no direction, and the angle is then 0 rather than NaN.
  EXPECT_EQ(engine::Vector3::Angle({}, {1, 0, 0}), 0.0f);
  EXPECT_EQ(engine::Vector2::Lerp({0, 0}, {2, 4}, 0.5f), (engine::Vector2{1, 2}));
  // A factor of 3 is clamped to 1, so the result is the end point and not {6, 12, 18}.
  EXPECT_EQ(engine::Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 3.0f), (engine::Vector3{2, 4, 6}));
}

TEST(AotKeeperTest, KeepMakesEachOnceAndReusesItsDelegates) {
  Bound();
  std::string dump = AotKeeper::Keep();
  EXPECT_NE(dump.find("seat"), std::string::npos);
  EXPECT_EQ(AotKeeper::KeptDelegates(), AotKeeper::kDelegateCount);
  AotKeeper::Keep();
  EXPECT_EQ(AotKeeper::KeptDelegates(), AotKeeper::kDelegateCount);
}

}  // namespace
}  // namespace fw
