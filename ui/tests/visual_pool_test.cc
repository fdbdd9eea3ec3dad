// Amount stacks: the capped breakdown (the stated examples, the cent rule's half-to-even cases,
// amounts that are no number), the show routine's items and timing on a hand-driven clock, the
// amount-shown event at 85 % of the sequence, flights to the next stack positions, and the hide
// routine handing every item back to the pool without a second owner.
#include "ui/visual_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/spawn_pool.h"
#include "engine/test_player.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace ui {
namespace {

using engine::GameObject;
using engine::Handle;
using engine::Transform;
using engine::Vector3;

// Checks how an amount is split into counts per denomination, and how a VisualPool turns those
// counts into pooled images that fly in, announce the amount and go back. The two table tests call
// static functions and need no player. The StackWorld tests share one stack, prefab and pool: they
// call SetAmount or VisualPoolMoves, then step the clock. Items are spawned within the call, so
// children can be checked at once, while final positions and the event need frames. The listener
// fills shown_, and the pool's counters tell new instances from reused ones.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AmountBreakdownTest, CappedBreakdownTable) {
  const std::vector<float> chips = {100, 25, 5, 1};
  struct Case {
    std::vector<float> denominations;
    int32_t max_items;
    double amount;
    // Pairs of denomination index and count, in list order, with zero counts left out. For 137
    // with room for five, 100 + 25 + 5 + 5 + 1 stops 1 short; with room for ten the last 1 is
    // added.
    AmountCounts expected;
  } cases[] = {
      {chips, 5, 175, {{0, 1}, {1, 3}}},
      {chips, 5, 1000, {{0, 5}}},
      {chips, 5, 137, {{0, 1}, {1, 1}, {2, 2}, {3, 1}}},  // capped at the fifth item
      {chips, 10, 137, {{0, 1}, {1, 1}, {2, 2}, {3, 2}}},
      {{1, 0.25f}, 5, 0.3, {{1, 1}}},
      // Cents: amount x 100 rounded half to even, no extra half: 31 cents stay 31, 12.5 is 12.
      {{1, 0.01f}, 100, 0.31, {{1, 31}}},
      {{1, 0.01f}, 100, 0.125, {{1, 12}}},
      {{1, 0.01f}, 100, 0.135, {{1, 14}}},
      {chips, 5, 0, {}},
      {chips, 5, -40, {}},
      {chips, 5, kNaN, {}},
      {chips, 5, kInf, {{0, 5}}},
      {chips, 5, -kInf, {}},
      {{VisualPool::kSmallestDenomination}, 5, 0.01, {{0, 5}}},
      {{0, -3}, 5, 2, {{0, 5}}},  // taken as the smallest positive value
      {{}, 5, 100, {}},
      {chips, 0, 175, {}},
  };
  for (const auto& c : cases) {
    // Infinity fills the cap with the first denomination, while NaN, zero and negative amounts
    // give nothing. A rest too small for the last denomination is dropped, like the 0.05 left of
    // 0.3 after one 0.25.
    EXPECT_EQ(VisualPool::Breakdown(c.denominations, c.max_items, c.amount), c.expected)
        << c.amount << " over " << c.denominations.size() << " denominations, max " << c.max_items;
  }
}

TEST(AmountBreakdownTest, UncappedBreakdownTable) {
  struct Case {
    std::vector<float> denominations;
    double amount;
    // One count per denomination in the same order, zeros kept. A zero denomination is skipped
    // here, not replaced: 7 over {5, 0, 1} is one 5 and two 1s. An infinite amount saturates the
    // first count at the largest int32_t and leaves nothing for the next.
    std::vector<int32_t> expected;
  } cases[] = {
      {{5, 2, 1}, 7, {1, 1, 0}},
      {{100, 25, 5, 1}, 1000, {10, 0, 0, 0}},
      {{1, 0.25f}, 0.3, {0, 1}},
      {{5, 0, 1}, 7, {1, 0, 2}},
      {{5, 2, 1}, kNaN, {0, 0, 0}},
      {{1, 1}, kInf, {2147483647, 0}},
      {{}, 3, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountBreakdown::Breakdown(c.denominations, c.amount), c.expected) << c.amount;
  }
}

class StackWorld : public ::testing::Test {
 protected:
  StackWorld() {
    texture_ = rt::MakeRef<engine::Texture2D>(2, 2);
    auto lists = GameObject::Create("Chip sprites");
    list_ = lists->AddComponent<SpriteList>();
    // One sprite per denomination, so a sprite's index can be compared with a denomination's
    // index. All four share a texture, and Looks tells them apart by handle.
    for (int i = 0; i < 4; ++i) {
      list_->sprites.push_back(
          Handle<engine::Sprite>(engine::Sprite::Create(texture_, {0, 0, 2, 2}, {0.5f, 0.5f})));
    }
    prefab_ = GameObject::Create("Chip");
    prefab_->AddComponent<engine::Image>();
    prefab_->AddComponent<SpritePicker>()->sprite_list = list_;
    prefab_->SetActive(false);
    pool_ = engine::PoolManager::Create("Chips");

    auto table = GameObject::Create("Stack");
    table->GetTransform()->SetPosition({10, 20, 0});
    stack_ = table->AddComponent<VisualPool>();
    stack_->item_prefab = prefab_->GetTransform();
    stack_->container = table->GetTransform();
    // Must match the name given to PoolManager::Create, since the stack finds its pool by name.
    stack_->pool_name = "Chips";
    stack_->step = {0, 10};
    stack_->denominations = {100, 25, 5, 1};
    stack_->amount_shown.AddListener({this, "shown"}, [this](double amount) {
      shown_.push_back({amount, engine::Time::GetTime()});
    });
  }

  // The sprite index each active child shows, bottom of the stack first.
  std::vector<int> Looks() {
    std::vector<int> looks;
    for (int c = 0; c < stack_->container->ChildCount(); ++c) {
      auto child = stack_->container->GetChild(c);
      if (!child->GetGameObject()->ActiveSelf()) continue;
      auto sprite = child->GetComponent<engine::Image>()->Sprite();
      // Stays -1 for a sprite outside the list, so it cannot pass for index 0.
      int look = -1;
      for (size_t i = 0; i < list_->sprites.size(); ++i) {
        if (sprite == Handle<engine::Object>(list_->sprites[i])) look = static_cast<int>(i);
      }
      looks.push_back(look);
    }
    return looks;
  }
  int Children() { return stack_->container->ChildCount(); }

  struct Shown {
    double amount;
    float at;
  };

  // Declared first, so the player is constructed before the other members and destroyed after
  // them.
  engine::TestPlayer world_;
  engine::MemoryLogSink log_;
  rt::Ref<engine::Texture2D> texture_;
  Handle<SpriteList> list_;
  Handle<GameObject> prefab_;
  Handle<engine::SpawnPool> pool_;
  Handle<VisualPool> stack_;
  std::vector<Shown> shown_;
};

TEST_F(StackWorld, TheStackShowsTheBreakdownAndTellsAt85PercentOfItsSequence) {
  float start = engine::Time::GetTime();
  stack_->SetAmount(false, 175);
  EXPECT_EQ(stack_->LastAmount(), 175);
  EXPECT_EQ(Looks(), (std::vector<int>{0, 1, 1, 1}));
  // Four items, no fades of earlier ones: each item's span is its stagger delay (0.1 x k x
  // 0.75) plus its move (0.25) and fade-in (0.2125): 2.3 s in all, shown at 1.955 s.
  world_.Frames(39, 0.05);
  EXPECT_TRUE(shown_.empty());
  world_.Frames(2, 0.05);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].amount, 175);
  // The clock moves in steps of 0.05 s, so the event due at 1.955 s comes on the frame at about
  // 2.0 s; the tolerance allows for one step.
  EXPECT_NEAR(shown_[0].at - start, 1.955, 0.051);
  world_.Frames(10, 0.05);
  for (int k = 0; k < 4; ++k) {
    auto item = stack_->container->GetChild(k);
    EXPECT_EQ(item->Position(), (Vector3{10, 20 + 10.0f * k, 0})) << k;
    EXPECT_FLOAT_EQ(item->GetComponent<engine::Image>()->GetColor().a, 1);
  }
  EXPECT_EQ(pool_->MadeCount(), 4);

  // 1000 would take ten 100s but is capped at five items: four are reused and one is made.
  stack_->SetAmount(false, 1000);
  EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(pool_->MadeCount(), 5) << "the four on the table are reused";
  world_.Frames(60, 0.05);
  stack_->SetAmount(false, 0);
  // No frame has run since the call, so a zero amount returns the items to the pool at once.
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(pool_->SpawnedCount(), 0);
  EXPECT_EQ(pool_->DespawnedCount(), 5);
  world_.Frames(5, 0.05);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_.back().amount, 0) << "an empty stack still tells its amount";
}

TEST_F(StackWorld, AnUnchangedAmountReplaysAndAnInactiveStackIgnoresIt) {
  stack_->SetAmount(false, 30);
  // 30 is a 25 and a 5; by the same sum as above the spans come to 1 s and the event to 0.85 s,
  // well inside these 2 s.
  world_.Frames(40, 0.05);
  ASSERT_EQ(shown_.size(), 1u);
  stack_->SetAmount(false, 30);
  world_.Frames(40, 0.05);
  EXPECT_EQ(shown_.size(), 2u) << "replayed";
  stack_->GetGameObject()->SetActive(false);
  stack_->SetAmount(false, 30);
  // On an inactive stack the same amount is ignored, but a new one throws and is not kept:
  // LastAmount remains 30.
  EXPECT_THROW(stack_->SetAmount(false, 55), std::logic_error);
  EXPECT_EQ(stack_->LastAmount(), 30);
}

TEST_F(StackWorld, MissingDenominationsBecomeTheSmallestAndAnUnknownPoolEndsTheRoutine) {
  auto other = GameObject::Create("Other")->AddComponent<VisualPool>();
  EXPECT_EQ(other->denominations, std::vector<float>{VisualPool::kSmallestDenomination});
  EXPECT_EQ(other->Breakdown(0.01), (AmountCounts{{0, 5}}));
  other->pool_name = "Nowhere";
  other->SetAmount(false, 5);
  world_.Frames(3);
  // The routine's failed lookup shows up as a log line and SetAmount does not throw, whereas
  // asking for the pool directly does.
  EXPECT_TRUE(log_.Contains("Nowhere"));
  EXPECT_THROW(other->Pool(), std::out_of_range);
}

TEST_F(StackWorld, FlightsLandOnTheNextPositionsAndMayGoBackToThePool) {
  stack_->SetAmount(false, 200);
  world_.Frames(40, 0.05);
  auto from = GameObject::Create("Seat")->GetTransform();
  from->SetPosition({-50, 0, 0});
  auto to = GameObject::Create("Pot")->GetTransform();
  to->SetPosition({0, 100, 0});
  // 200 left two items, so the flight starts at index 2: its three land at y 120, 130 and 140,
  // measured from the target and not from the container.
  VisualPoolMoves::FlyItems(stack_, from, to, 3);
  EXPECT_EQ(Children(), 5);
  world_.Frames(40, 0.05);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(stack_->container->GetChild(2 + j)->Position(),
              (Vector3{0, 100 + 10.0f * (2 + j), 0}))
        << "positions counted before the flight's own items: " << j;
  }
  VisualPoolMoves::FlyItemsAndDespawn(stack_, from, to, 2);
  EXPECT_EQ(pool_->SpawnedCount(), 7);
  world_.Frames(40, 0.05);
  EXPECT_EQ(pool_->SpawnedCount(), 5);
  EXPECT_EQ(Children(), 5);

  stack_->GetGameObject()->SetActive(false);
  VisualPoolMoves::FlyItems(stack_, from, to, 3);
  EXPECT_EQ(pool_->SpawnedCount(), 5) << "an inactive stack flies nothing";
}

TEST_F(StackWorld, HideAllHandsEveryItemBackAndOldTweensLetGoOfIt) {
  stack_->SetAmount(false, 500);  // five items start flying in
  world_.Frame(0.05);
  VisualPoolMoves::HideAll(stack_);
  world_.Frames(20, 0.05);
  EXPECT_EQ(Children(), 0);
  EXPECT_EQ(pool_->DespawnedCount(), 5);

  // Another owner takes the same instances while the first show's tweens would still run.
  auto elsewhere = GameObject::Create("Elsewhere")->GetTransform();
  std::vector<Handle<Transform>> taken;
  for (int i = 0; i < 5; ++i) {
    taken.push_back(pool_->Spawn(prefab_->GetTransform(), elsewhere));
    taken.back()->SetPosition({-7, -7, 0});
  }
  // Still five made, so the spawns above returned the instances that HideAll gave back.
  EXPECT_EQ(pool_->MadeCount(), 5);
  world_.Frames(40, 0.05);
  // A tween still holding an item would have moved it away from (-7, -7) during these frames.
  for (auto& item : taken) EXPECT_EQ(item->Position(), (Vector3{-7, -7, 0}));

  // A new show adopts none of them: they belong to the other owner now.
  stack_->SetAmount(false, 100);
  // All five instances are taken, so the single 100 needs a sixth.
  EXPECT_EQ(Children(), 1);
  EXPECT_EQ(pool_->MadeCount(), 6);
}

TEST_F(StackWorld, ThePoolRefusesStrangersAndDoubleDespawns) {
  auto chip = pool_->Spawn(prefab_->GetTransform(), nullptr);
  EXPECT_TRUE(pool_->IsSpawned(chip));
  EXPECT_TRUE(chip->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(pool_->Despawn(chip));
  EXPECT_FALSE(chip->GetGameObject()->ActiveSelf());
  EXPECT_EQ(chip->Parent(), pool_->GetTransform());
  // Returning an item twice, or one the pool did not spawn, gives false and no exception. Spawn is
  // stricter: a null prefab throws, though a null parent is accepted.
  EXPECT_FALSE(pool_->Despawn(chip)) << "already back";
  EXPECT_FALSE(pool_->Despawn(GameObject::Create("Stranger")->GetTransform()));
  EXPECT_THROW(pool_->Spawn(nullptr, nullptr), std::invalid_argument);
  EXPECT_EQ(pool_->Spawn(prefab_->GetTransform(), nullptr), chip);
  EXPECT_THROW(engine::PoolManager::Get("Nowhere"), std::out_of_range);
}

}  // namespace
}  // namespace ui
