// The object utility: deep copies through the serialiser, component lookups below a transform
// that answer none for anything missing, and JSON text of values.
#include "framework/object_util.h"

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/bindings.h"
#include "engine/game_object.h"
#include "engine/test_player.h"
#include "framework/tests/bound_registry.h"
#include "runtime/array.h"
#include "runtime/box.h"
#include "runtime/exception.h"
#include "runtime/string.h"
#include "runtime/type_registry.h"

namespace fw {
namespace {

// Runs the static copy, lookup and JSON calls on live runtime and engine objects. The copy test
// edits a clone and then rereads its source, while the lookup test builds a three-level transform
// tree under a TestPlayer and later destroys it. The registry returned here is needed only to find
// the component type by its full name; the other tests take their types from rt::Core().
rt::TypeRegistry& Bound() { return testing::BoundRegistry(); }

TEST(ObjectUtilTest, DeepCopiesAreIndependent) {
  auto values = rt::Array::FromVector(std::vector<int32_t>{4, 5});
  auto copy = rt::DynamicRefCast<rt::Array>(
      ObjectUtil::DeepCopy(values, rt::Core().Int32->MakeArrayType()));
  ASSERT_TRUE(copy);
  // Comparing contents alone would also pass for a second reference to the same array. Writing 9
  // through the copy and still reading 4, 5 from the source shows that the elements are not
  // shared.
  copy->SetValue(0, rt::Box(9));
  EXPECT_EQ(values->ToVector<int32_t>(), (std::vector<int32_t>{4, 5}));
  EXPECT_THROW(ObjectUtil::DeepCopy(values, rt::Core().String), rt::ManagedException);
  EXPECT_THROW(
      ObjectUtil::DeepCopy(rt::NewException(rt::ExceptionKind::kFormat), rt::Core().Object),
      rt::ManagedException);
}

TEST(ObjectUtilTest, ChildLookupsAnswerNoneForWhatIsMissing) {
  engine::TestPlayer world;
  rt::Type* source_type = Bound().Find("UnityEngine.AudioSource");
  auto root = engine::GameObject::Create("Panel");
  auto music = engine::GameObject::Create("Music");
  music->GetTransform()->SetParent(root->GetTransform());
  auto slider = engine::GameObject::Create("Slider");
  slider->GetTransform()->SetParent(music->GetTransform());
  auto source = music->AddComponent<engine::AudioSource>();
  auto t = root->GetTransform();

  EXPECT_EQ(ObjectUtil::FindChildComponent(t, "Music", source_type).get(), source.get());
  // The audio source sits on Music, one level above Slider. The plain lookup looks at the object
  // the path ends on and finds none, while the parent variant reaches Music.
  EXPECT_FALSE(ObjectUtil::FindChildComponent(t, "Music/Slider", source_type));
  EXPECT_EQ(ObjectUtil::FindChildComponentInParent(t, "Music/Slider", source_type).get(),
            source.get());
  EXPECT_FALSE(ObjectUtil::FindChildComponent(t, "Nowhere", source_type));
  EXPECT_FALSE(ObjectUtil::FindChildComponentInParent(t, "Nowhere", source_type));
  EXPECT_FALSE(ObjectUtil::FindChildComponent(nullptr, "Music", source_type));
  engine::Object::DestroyImmediate(root);
  // The handle t outlives the objects it named, so the lookup has to notice a destroyed root as
  // well as a null one.
  EXPECT_FALSE(ObjectUtil::FindChildComponent(t, "Music", source_type));
}

TEST(JsonTextUtilTest, ValuesBecomeJson) {
  auto mixed = rt::Array::New(rt::Core().Object, 5);
  mixed->SetValue(0, rt::Box(1.5));
  mixed->SetValue(1, rt::String::FromUtf8("a\"b"));
  mixed->SetValue(2, rt::Box(true));
  mixed->SetValue(3, rt::Box(int64_t{-3}));
  // The fifth slot was never set and still appears, as null.
  EXPECT_EQ(JsonTextUtil::ToJson(mixed), "[1.5,\"a\\\"b\",true,-3,null]");
  EXPECT_EQ(JsonTextUtil::ToJson(nullptr), "null");
  auto loop = rt::Array::New(rt::Core().Object, 1);
  // An array that holds itself has no finite JSON text, so the conversion must throw instead of
  // recursing without end.
  loop->SetValue(0, loop);
  EXPECT_THROW(JsonTextUtil::ToJson(loop), rt::ManagedException);
  // Clearing the slot breaks the self-reference, which would otherwise keep the array alive under
  // counted references.
  loop->SetValue(0, nullptr);
}

}  // namespace
}  // namespace fw
