// Amounts shown as stacks of pooled items, one item per unit of a denomination (chips on a
// table). VisualPool breaks an amount down into item counts, takes the items from its spawn pool
// (engine/spawn_pool.h), stacks them under its container and animates them with tween sequences;
// 85 % of the way through the sequence it raises its amount-shown event. VisualPoolMoves flies
// items between places and hides a stack. SpritePicker shows an item's denomination from a
// SpriteList; AmountBreakdown splits an amount without any visuals.
//
//   stack->denominations = {100, 25, 5, 1};
//   stack->SetAmount(false, 175);          // one 100 and three 25s fly in, staggered
//   stack->amount_shown.AddListener(...);  // (amount) once the stack has nearly settled
//
// Ownership of items: an item belongs to the stack while it is spawned from the pool and a child
// of the container. A despawned item is moved under the pool's own object at once, the show
// routine never adopts an item the pool holds, and every move or fade of an item stops writing
// once that item's spawn is over (a later owner's tweens are the only ones that touch it).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "engine/math.h"
#include "engine/spawn_pool.h"
#include "engine/texture.h"
#include "engine/tween.h"
#include "engine/ui_widgets.h"

namespace ui {

class SpriteList;

class SpritePicker : public engine::MonoBehaviour {
 public:
  engine::Handle<engine::Image> image;
  engine::Handle<SpriteList> sprite_list;

  // Through the sprite list; nothing without one.
  void Apply(int32_t index);
  // 0 without a sprite list.
  int32_t RandomIndex();
  // Act only on a present image; Clear sets an empty sprite.
  void SetSprite(const engine::Handle<engine::Sprite>& sprite);
  void Clear();
  void BindImage();
  void Awake() override { BindImage(); }
  rt::Ref<engine::Component> Clone() const override;
};

class SpriteList : public engine::MonoBehaviour {
 public:
  std::vector<engine::Handle<engine::Sprite>> sprites;

  const std::vector<engine::Handle<engine::Sprite>>& Sprites() const { return sprites; }
  // sprites[index] on the picker, or a cleared picker outside the list.
  virtual void Apply(SpritePicker& picker, int32_t index);
  // Uniform in [0, number of sprites); 0 for an empty list.
  virtual int32_t RandomIndex(SpritePicker& picker);
};

// Denomination index -> item count, in ascending index.
using AmountCounts = std::vector<std::pair<int32_t, int32_t>>;

class VisualPool : public engine::MonoBehaviour {
 public:
  static constexpr const char* kShowSequenceId = "VisualPool.ShowAmount";
  // The smallest positive single-precision value: the stand-in for denominations of 0 or below.
  static constexpr float kSmallestDenomination = 1.401298e-45f;

  engine::Handle<engine::Component> item_prefab;
  engine::Vector2 step;
  engine::Handle<engine::Transform> container;
  std::string pool_name;
  engine::Vector2 start_jitter;
  engine::Vector2 end_jitter;
  double last_amount = 0;
  int32_t max_items = 5;
  float duration = 0.25f;
  float stagger = 0.1f;
  std::vector<float> denominations;
  engine::BasicUnityEvent<double> amount_shown;

  // Replays the stack for amount: a new show routine replaces the running one (whose tweens run
  // on). An unchanged amount on an inactive stack is ignored; a changed one there reaches the
  // engine, which refuses a routine on an inactive object (std::logic_error).
  void SetAmount(bool force, double amount);
  AmountCounts Breakdown(double amount) const;
  // Capped: the counts never add up to more than max items. Amounts that are negative, not a
  // number or infinite are taken as 0 or clamped before any integer conversion.
  static AmountCounts Breakdown(const std::vector<float>& denominations, int32_t max_items,
                                double amount);
  std::vector<engine::Handle<engine::Transform>> SpawnItems(int32_t n);
  // Throws std::out_of_range for a pool name the registry does not know.
  engine::Handle<engine::SpawnPool> Pool() const;
  double LastAmount() const { return last_amount; }
  int32_t MaxItems() const { return max_items; }
  // A missing or empty list becomes the one smallest denomination.
  void EnsureDenominations();
  void Awake() override { EnsureDenominations(); }

  virtual rt::Ref<rt::Object> CreateShowRoutine(double amount);
  virtual void ApplyItemLook(SpritePicker& picker, int32_t index) { picker.Apply(index); }

  engine::Routine ShowAmountRoutine(double amount);
  const rt::Ref<engine::Coroutine>& CurrentRoutine() const { return current_routine_; }

 private:
  rt::Ref<engine::Coroutine> current_routine_;
};

class VisualPoolMoves {
 public:
  static constexpr float kHideFadeSeconds = 0.12f;
  static constexpr float kHideStepSeconds = 0.1f;

  // count items from the pool fly from from's position to the stack's next positions at to
  // (and stay), or are despawned on landing. Nothing on an inactive or disabled stack.
  static void FlyItems(const engine::Handle<VisualPool>& pool,
                       const engine::Handle<engine::Transform>& from,
                       const engine::Handle<engine::Transform>& to, int32_t count);
  static void FlyItemsAndDespawn(const engine::Handle<VisualPool>& pool,
                                 const engine::Handle<engine::Transform>& from,
                                 const engine::Handle<engine::Transform>& to, int32_t count);
  // Fades the visible items out one after another (about 0.1 s each) and despawns every child.
  static void HideAll(const engine::Handle<VisualPool>& pool);

  struct Flight {
    std::vector<engine::Handle<engine::Transform>> items;
    engine::Vector3 from, to;
    engine::Vector3 step, start_jitter, end_jitter;
    float duration = 0, stagger = 0;
    bool despawn = false;
    // The stack position of the first item: the active children counted before the items were
    // spawned (they are children too, and would otherwise count themselves).
    int32_t first_position = 0;
  };
  static engine::Routine FlyRoutine(engine::Handle<VisualPool> pool, Flight flight);
};

class AmountBreakdown : public engine::MonoBehaviour {
 public:
  std::vector<float> denominations;

  std::vector<int32_t> Breakdown(double amount) const;
  // One count per denomination, zero counts included; no cap. A denomination of 0 or below
  // takes nothing (its count is 0).
  static std::vector<int32_t> Breakdown(const std::vector<float>& denominations, double amount);
};

}  // namespace ui
