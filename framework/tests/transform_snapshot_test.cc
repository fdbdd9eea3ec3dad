// Transform states: a state's references copied onto the targets it covers, the rest hidden,
// UI and plain objects kept apart, and unknown states only warned about.
#include "framework/transform_snapshot.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"
#include "runtime/exception.h"

namespace fw {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Builds targets and reference transforms, applies a named state and checks what was copied and
// what was hidden. Targets and a state's values are matched by index, so the order of both lists
// matters: value 0 lays out target 0, and targets beyond the last value are deactivated. Plain()
// and Ui() make the two kinds of transform, which must not be mixed within a pair. A last test
// covers the offset arithmetic of RectTransform on its own.
class TransformSnapshotTest : public ::testing::Test {
 protected:
  Handle<Transform> Plain(const char* name, Vector3 position) {
    auto t = GameObject::Create(name)->GetTransform();
    t->SetLocalPosition(position);
    return t;
  }
  // The transform is fetched after the RectTransform has been added, so the handle is to the one
  // the object then has.
  Handle<Transform> Ui(const char* name, Vector2 anchored, Vector2 size) {
    auto go = GameObject::Create(name);
    auto rect = go->AddComponent<engine::RectTransform>();
    rect->SetAnchoredPosition(anchored);
    rect->SetSizeDelta(size);
    return go->GetTransform();
  }
  // values[i] is the reference for targets[i]; a shorter list means fewer targets covered.
  rt::Ref<TransformSnapshotState> State(const char* name, std::vector<Handle<Transform>> values) {
    auto state = rt::MakeRef<TransformSnapshotState>();
    state->name = name;
    state->values = std::move(values);
    return state;
  }

  // Declared first so that it outlives the player and can catch what is logged while that shuts
  // down.
  engine::MemoryLogSink log_;
  engine::TestPlayer world_;
};

TEST_F(TransformSnapshotTest, AStateCoversItsTargetsAndHidesTheRest) {
  auto snapshot = GameObject::Create("Layout")->AddComponent<TransformSnapshot>();
  auto a = Plain("a", {}), b = Plain("b", {}), c = Plain("c", {}), d = Plain("d", {});
  auto ref_a = Plain("ref a", {1, 2, 3});
  ref_a->SetLocalScale({2, 2, 2});
  ref_a->SetLocalEulerAngles({0, 90, 0});
  auto ref_b = Plain("ref b", {4, 5, 6});
  // Four targets meet two references: a and b are laid out and stay visible, while c and d have no
  // counterpart and are hidden.
  snapshot->targets = {a, b, c, d};
  // The null entry comes first, so the search by name has to step over it to reach "wide".
  snapshot->states = {nullptr, State("wide", {ref_a, ref_b})};
  snapshot->ApplyState("wide");
  EXPECT_EQ(snapshot->current_state, "wide");
  EXPECT_EQ(a->LocalPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(a->LocalScale(), (Vector3{2, 2, 2}));
  // The angle is compared with a tolerance, while position and scale must arrive exactly.
  EXPECT_NEAR(a->LocalEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(b->LocalPosition(), (Vector3{4, 5, 6}));
  EXPECT_TRUE(a->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(c->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(d->GetGameObject()->ActiveSelf());

  snapshot->ApplyState("tall");  // unknown: one warning, nothing changes
  EXPECT_EQ(log_.Count(engine::LogType::kWarning), 1u);
  EXPECT_TRUE(log_.Contains("'tall'"));
  EXPECT_EQ(snapshot->current_state, "wide");
  EXPECT_EQ(snapshot->FindState("wide").get(), snapshot->states[1].get());
  // State names are compared with case, so "Wide" finds nothing.
  EXPECT_FALSE(snapshot->FindState("Wide"));
}

TEST_F(TransformSnapshotTest, SwitchingStatesRestoresEachLayout) {
  auto snapshot = GameObject::Create("Layout")->AddComponent<TransformSnapshot>();
  auto seat = Plain("seat", {});
  auto chat = Plain("chat", {});
  snapshot->targets = {seat, chat};
  snapshot->states = {State("portrait", {Plain("p seat", {0, -3, 0}), Plain("p chat", {0, 4, 0})}),
                      State("landscape", {Plain("l seat", {-5, 0, 0})})};
  snapshot->ApplyState("portrait");
  snapshot->ApplyState("landscape");
  EXPECT_EQ(seat->LocalPosition(), (Vector3{-5, 0, 0}));
  EXPECT_FALSE(chat->GetGameObject()->ActiveSelf());
  // Going back has to undo the hiding as well as the move: chat becomes active again at its
  // portrait position.
  snapshot->ApplyState("portrait");
  EXPECT_EQ(snapshot->current_state, "portrait");
  EXPECT_EQ(seat->LocalPosition(), (Vector3{0, -3, 0}));
  EXPECT_EQ(chat->LocalPosition(), (Vector3{0, 4, 0}));
  EXPECT_TRUE(chat->GetGameObject()->ActiveSelf());
}

TEST_F(TransformSnapshotTest, UiTargetsTakeTheRectLayoutAndKindsStayApart) {
  auto snapshot = GameObject::Create("Layout")->AddComponent<TransformSnapshot>();
  auto panel = Ui("panel", {0, 0}, {100, 100});
  auto mismatched = Ui("mismatched", {7, 7}, {10, 10});
  // Starts hidden, so a state that wrongly showed this target would be noticed.
  mismatched->GetGameObject()->SetActive(false);
  auto reference = Ui("reference", {30, -20}, {200, 50});
  auto rect = reference->GetComponent<engine::RectTransform>();
  rect->SetPivot({0, 1});
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({1, 1});
  // Set apart from the anchored position, so that both values are seen to be copied: (5, 5, 0) and
  // (30, -20).
  reference->SetLocalPosition({5, 5, 0});
  snapshot->targets = {panel, mismatched};
  // The first pair is UI with UI and is copied; the second gives a plain reference to a UI target.
  snapshot->states = {State("docked", {reference, Plain("plain", {9, 9, 9})})};
  snapshot->ApplyState("docked");

  auto copied = panel->GetComponent<engine::RectTransform>();
  EXPECT_EQ(copied->Pivot(), (Vector2{0, 1}));
  EXPECT_EQ(copied->AnchorMin(), (Vector2{0, 0}));
  EXPECT_EQ(copied->AnchorMax(), (Vector2{1, 1}));
  EXPECT_EQ(copied->AnchoredPosition(), (Vector2{30, -20}));
  EXPECT_EQ(copied->SizeDelta(), (Vector2{200, 50}));
  EXPECT_EQ(copied->OffsetMin(), rect->OffsetMin());
  EXPECT_EQ(panel->LocalPosition(), (Vector3{5, 5, 0}));
  // A plain reference for a UI target leaves it untouched, visibility included.
  EXPECT_EQ(mismatched->GetComponent<engine::RectTransform>()->AnchoredPosition(), (Vector2{7, 7}));
  EXPECT_FALSE(mismatched->GetGameObject()->ActiveSelf());

  auto state = snapshot->states[0];
  EXPECT_EQ(state->Count(), 2);
  EXPECT_TRUE(state->GetRect(0));
  // The value exists but has no RectTransform, so the result is empty. An index past the end also
  // gives an empty result instead of a fault.
  EXPECT_FALSE(state->GetRect(1));
  EXPECT_FALSE(state->GetValue(2));
  engine::Object::DestroyImmediate(reference->GetGameObject());
  EXPECT_FALSE(state->GetValue(0));
  // A destroyed reference in a covered slot is a fault; it is not treated like a target without a
  // counterpart, which would just be hidden.
  EXPECT_THROW(snapshot->ApplyState("docked"), rt::ManagedException);
}

TEST(RectTransformTest, OffsetsMoveOneCorner) {
  engine::TestPlayer world;
  auto rect = GameObject::Create("r")->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta({100, 40});
  // A 100 by 40 rectangle centred on zero reaches half its size to each side: -50 and -20.
  EXPECT_EQ(rect->OffsetMin(), (Vector2{-50, -20}));
  // Moves the left edge from -50 to -60 and leaves the right edge at 50, so the width grows to
  // 110. The position has to shift along, or the opposite corner would move too.
  rect->SetOffsetMin({-60, -20});
  EXPECT_EQ(rect->SizeDelta(), (Vector2{110, 40}));
  EXPECT_EQ(rect->OffsetMax(), (Vector2{50, 20}));
  // Now the right edge goes from 50 to 70 with the left edge fixed at -60, giving a width of 130.
  // The height stays 40 throughout, as both y values are unchanged.
  rect->SetOffsetMax({70, 20});
  EXPECT_EQ(rect->OffsetMin(), (Vector2{-60, -20}));
  EXPECT_EQ(rect->SizeDelta(), (Vector2{130, 40}));
}

}  // namespace
}  // namespace fw
