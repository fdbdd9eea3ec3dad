// The amount stack's breakdown, show routine and flights, and the sprite picker.
#include "ui/visual_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "engine/game_object.h"
#include "engine/transform.h"

namespace ui {

using engine::Graphic;
using engine::Handle;
using engine::SpawnPool;
using engine::Transform;
using engine::Tweens;
using engine::Vector2;
using engine::Vector3;

namespace {

// Shows an amount as a stack of pooled items and flies items to or from such stacks. SetAmount
// starts ShowAmountRoutine, which splits the amount over the denominations, reuses the container's
// children, spawns what is lacking and despawns the surplus. The VisualPoolMoves functions spawn
// or hide items of the same pool. An item can return to the pool while a tween still runs on it,
// so tween writes go through a Lease. Random choices share this one generator, which has no lock.
std::minstd_rand& Random() {
  static std::minstd_rand random(std::random_device{}());
  return random;
}

// An empty or reversed range returns low, since the distribution requires low not to exceed high.
// A jitter of zero on one axis thus leaves that coordinate unchanged.
float Uniform(float low, float high) {
  if (!(low < high)) return low;
  return std::uniform_real_distribution<float>(low, high)(Random());
}

// The result has z 0, so callers skip this when the jitter is zero and the point then keeps its
// own z. Jitter {5, 0} on (100, 40, 7) gives x from 95 to 105, y 40 and z 0.
Vector3 Spread(Vector3 point, Vector2 jitter) {
  return {Uniform(point.x - jitter.x, point.x + jitter.x),
          Uniform(point.y - jitter.y, point.y + jitter.y), 0};
}

bool IsZero(Vector2 v) { return v.x == 0 && v.y == 0; }

// The stack position `index` steps from base along the container's up and right axes (its
// rotation and scale apply).
Vector3 StackPoint(const Handle<Transform>& container, Vector3 base, Vector2 step, int32_t index) {
  // Subtracting the transformed origin removes the container's position, which would otherwise be
  // added on top of base. For an unrotated container at (100, 0) with scale 2, step {0, 10} and
  // index 3, the difference is (100, 60) - (100, 0) = (0, 60).
  Vector3 origin = container->TransformPoint({0, 0, 0});
  Vector3 offset = container->TransformPoint({step.x * static_cast<float>(index),
                                              step.y * static_cast<float>(index), 0}) -
                   origin;
  return base + offset;
}

// An item as one spawn of it: writes stop once the pool has taken it back (and maybe given it to
// another owner). Items the pool does not know are not shared, so they stay writable while alive.
struct Lease {
  Handle<SpawnPool> pool;
  Handle<Transform> item;
  uint64_t serial = 0;
  bool pooled = false;

  // Take the lease after the item has been spawned, because it remembers the serial of the spawn
  // that is current now.
  Lease(Handle<SpawnPool> p, Handle<Transform> i) : pool(std::move(p)), item(std::move(i)) {
    if (pool && item) {
      serial = pool->SpawnSerial(item);
      // A despawned item is still the pool's, so either sign marks it as pooled.
      pooled = serial != 0 || pool->IsDespawned(item);
    }
  }
  bool Valid() const {
    if (!item) return false;
    if (!pooled) return true;
    // Comparing serials tells this spawn from a later one of the same item, which a check that the
    // item is alive could not.
    return pool && pool->SpawnSerial(item) == serial;
  }
};

rt::Ref<engine::Tween> MoveItem(const Lease& lease, Vector3 end, float seconds) {
  Handle<Transform> item = lease.item;
  auto tween = Tweens::To<Vector3>([item] { return item ? item->Position() : Vector3{}; },
                                   [lease](Vector3 v) {
                                     // Once the lease has run out the tween goes on without
                                     // effect, so a sequence that contains it keeps its length.
                                     if (lease.Valid()) lease.item->SetPosition(v);
                                   },
                                   end, seconds);
  tween->SetTarget(item.Ref());
  return tween;
}

rt::Ref<engine::Tween> FadeItem(const Lease& lease, const Handle<Graphic>& graphic, float alpha,
                                float seconds) {
  auto tween = Tweens::To<float>([graphic] { return graphic ? graphic->GetColor().a : 0.0f; },
                                 [lease, graphic](float a) {
                                   if (!lease.Valid() || !graphic) return;
                                   // The colour is read again at each write and only its alpha
                                   // replaced, so a tint changed during the fade is kept.
                                   auto color = graphic->GetColor();
                                   color.a = a;
                                   graphic->SetColor(color);
                                 },
                                 alpha, seconds);
  tween->SetTarget(graphic.Ref());
  return tween;
}

// Several paths can return the same item, so one already despawned is left alone. Despawning hands
// it to the pool's own transform, which takes it out of the stack's container.
void DespawnUnlessDespawned(const Handle<SpawnPool>& pool, const Handle<Transform>& item) {
  if (!pool || !item || pool->IsDespawned(item)) return;
  pool->Despawn(item, pool->GetTransform());
}

// The range is checked before the cast, which is undefined for values that do not fit: 0.99 gives
// 0, 7.8 gives 7 and 3e9 gives the largest int32_t.
int32_t ToCount(float n) {
  if (!(n >= 1.0f)) return 0;  // also not a number
  if (n >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(n);
}

double Sanitize(double amount) {
  // Needs its own test because clamp lets not-a-number through. Negative amounts become 0 and
  // infinity the largest finite double.
  if (std::isnan(amount)) return 0;
  return std::clamp(amount, 0.0, std::numeric_limits<double>::max());
}

// The count of the last denomination for an amount below 1: whole cents (amount x 100 rounded
// half to even) over the denomination, in single precision.
float CentCount(double amount, float denomination) {
  // Rounding to cents avoids losing an item to float error. For 0.15 over 0.05, the float 0.05 is
  // slightly too large, so a plain floor of the quotient gives 2; here 15 / 0.05 / 100 gives 3.
  double cents = std::nearbyint(amount * 100.0);
  return static_cast<float>(std::trunc(cents)) / denomination / 100.0f;
}

}  // namespace

void SpritePicker::Apply(int32_t index) {
  if (sprite_list) sprite_list->Apply(*this, index);
}

int32_t SpritePicker::RandomIndex() { return sprite_list ? sprite_list->RandomIndex(*this) : 0; }

void SpritePicker::SetSprite(const Handle<engine::Sprite>& sprite) {
  if (image) image->SetSprite(Handle<engine::Object>(sprite));
}

void SpritePicker::Clear() {
  if (image) image->SetSprite(nullptr);
}

void SpritePicker::BindImage() {
  if (!image) image = GetComponent<engine::Image>();
}

rt::Ref<engine::Component> SpritePicker::Clone() const {
  // The copy binds its own object's image when it wakes; the list is shared.
  auto copy = rt::MakeRef<SpritePicker>();
  copy->sprite_list = sprite_list;
  return copy;
}

void SpriteList::Apply(SpritePicker& picker, int32_t index) {
  // An index outside the list clears the image, so a reused item does not keep its earlier sprite.
  // Without a list, SpritePicker::Apply leaves the image as it is.
  if (index >= 0 && index < static_cast<int64_t>(sprites.size())) {
    picker.SetSprite(sprites[static_cast<size_t>(index)]);
  } else {
    picker.Clear();
  }
}

int32_t SpriteList::RandomIndex(SpritePicker&) {
  // The distribution would be invalid for an empty list; Apply then clears the image for index 0.
  if (sprites.empty()) return 0;
  return std::uniform_int_distribution<int32_t>(0,
                                                static_cast<int32_t>(sprites.size()) - 1)(Random());
}

AmountCounts VisualPool::Breakdown(double amount) const {
  return Breakdown(denominations, max_items, amount);
}

// Works greedily in list order, so the denominations should run from large to small. The result
// pairs a denomination's index with its count and leaves out zero counts: {100, 25, 5} and 130
// give (0, 1), (1, 1), (2, 1) if max_items allows three.
AmountCounts VisualPool::Breakdown(const std::vector<float>& denominations, int32_t max_items,
                                   double amount) {
  AmountCounts counts;
  int64_t total = 0;
  for (size_t i = 0; i < denominations.size(); ++i) {
    amount = Sanitize(amount);
    float d = std::max(denominations[i], kSmallestDenomination);
    auto n = static_cast<float>(std::floor(amount / d));
    if (amount > 0 && amount < 1 && i + 1 == denominations.size()) n = CentCount(amount, d);
    int32_t count = ToCount(n);
    if (count >= 1) counts.emplace_back(static_cast<int32_t>(i), count);
    amount -= static_cast<double>(d * n);
    total += count;
    if (total >= max_items) {
      // The excess comes off the current denomination, because the earlier ones together stayed
      // below the limit. With max_items 5 and counts 3 then 4, total is 7 and the second count
      // becomes 4 - 2 = 2. A count capped to 0 is removed, and whatever remains of the amount is
      // not shown.
      if (total > max_items && !counts.empty() && counts.back().first == static_cast<int32_t>(i)) {
        auto capped = static_cast<int32_t>(count - (total - max_items));
        if (capped >= 1) {
          counts.back().second = capped;
        } else {
          counts.pop_back();
        }
      }
      break;
    }
  }
  return counts;
}

void VisualPool::EnsureDenominations() {
  if (denominations.empty()) denominations = {kSmallestDenomination};
}

Handle<SpawnPool> VisualPool::Pool() const { return engine::PoolManager::Get(pool_name); }

std::vector<Handle<Transform>> VisualPool::SpawnItems(int32_t n) {
  std::vector<Handle<Transform>> items;
  // Returns before the prefab is checked, so a request for no items does not throw when none is
  // set.
  if (n <= 0) return items;
  Handle<SpawnPool> pool = Pool();
  if (!item_prefab) throw std::invalid_argument("VisualPool: no item prefab");
  for (int32_t i = 0; i < n; ++i) {
    items.push_back(pool->Spawn(item_prefab->GetTransform(), container));
  }
  return items;
}

void VisualPool::SetAmount(bool force, double amount) {
  // A repeated amount is skipped just on an inactive or disabled stack; on an active one it plays
  // again.
  if (!force && amount == last_amount && !IsActiveAndEnabled()) return;
  // A routine stopped during its wait does not reach amount_shown, so listeners are not told of an
  // amount that was replaced early.
  if (current_routine_) StopCoroutine(current_routine_);
  current_routine_ = nullptr;
  current_routine_ = StartCoroutine(CreateShowRoutine(amount));
}

rt::Ref<rt::Object> VisualPool::CreateShowRoutine(double amount) {
  return ShowAmountRoutine(amount).ToEnumerator();
}

engine::Routine VisualPool::ShowAmountRoutine(double amount) {
  last_amount = amount;
  AmountCounts breakdown = Breakdown(amount);
  int64_t sum = 0;
  for (const auto& [index, count] : breakdown) sum += count;
  const auto target = static_cast<int32_t>(std::min<int64_t>(max_items, sum));
  Handle<SpawnPool> pool = Pool();
  Handle<Transform> stack = container ? container : GetTransform();

  std::vector<Handle<Transform>> items;
  int32_t active = 0;
  auto main = Tweens::NewSequence();
  for (int c = 0; c < stack->ChildCount(); ++c) {
    Handle<Transform> child = stack->GetChild(c);
    // An item the pool holds is the pool's, whatever its parent.
    if (pool->IsDespawned(child)) continue;
    if (child->GetGameObject()->ActiveSelf()) ++active;
    if (auto graphic = child->GetComponent<Graphic>()) {
      // Appended fades run one after another, so ten children with a graphic put 0.5 s before the
      // first move.
      main->Append(FadeItem(Lease(pool, child), graphic, 0, 0.05f));
    }
    items.push_back(child);
  }
  // Inactive children are reused but not counted as active. With a target of 5, three active
  // children and one inactive, 2 are spawned; of the 6 items the last is despawned below.
  for (auto& spawned : SpawnItems(std::max(0, std::min(target - active, max_items)))) {
    items.push_back(spawned);
  }

  size_t k = 0;
  for (; k < items.size() && k < static_cast<size_t>(target); ++k) {
    const Handle<Transform>& item = items[k];
    Lease lease(pool, item);
    item->SetLocalScale({1, 1, 1});
    Handle<Graphic> graphic = item->GetComponent<Graphic>();
    if (graphic) {
      auto color = graphic->GetColor();
      color.a = 0;
      graphic->SetColor(color);
    }
    Vector3 base = stack->Position();
    item->SetPosition(base);
    Vector3 landing = StackPoint(stack, base, step, static_cast<int32_t>(k));
    if (!IsZero(end_jitter)) landing = Spread(landing, end_jitter);
    // Uses up the breakdown as items are placed: (0, 1), (1, 2) gives the first item look 0 and
    // the next two look 1. An item without a picker still uses up one count.
    for (auto& [index, count] : breakdown) {
      if (count <= 0) continue;
      if (auto picker = item->GetComponent<SpritePicker>()) ApplyItemLook(*picker, index);
      --count;
      break;
    }
    item->GetGameObject()->SetActive(true);
    auto sub = Tweens::NewSequence();
    sub->Append(MoveItem(lease, landing, duration));
    // Appended after the move, so an item with a graphic travels at alpha 0 and fades in at its
    // landing point.
    if (graphic) sub->Append(FadeItem(lease, graphic, 1, duration * 0.85f));
    sub->SetDelay(stagger * static_cast<float>(k) * 0.75f);
    main->Append(sub);
  }
  for (; k < items.size(); ++k) DespawnUnlessDespawned(pool, items[k]);

  main->SetTarget(GetTransform().Ref());
  main->SetId(kShowSequenceId);
  main->Play();
  // A nested sequence's delay is part of its span in the main sequence: main's duration is the
  // fades plus, for every item k, its stagger delay (stagger x k x 0.75) and its move and fade-in
  // (duration x 1.85). The stack counts as shown 85 % of the way through that.
  co_yield rt::MakeRef<engine::WaitForSeconds>(main->Duration(true) * 0.85f);
  amount_shown.Invoke(amount);
}

namespace {

// The flight of count new items of the stack, or none when the stack is inactive or disabled.
std::optional<VisualPoolMoves::Flight> PrepareFlight(const Handle<VisualPool>& pool,
                                                     const Handle<Transform>& from,
                                                     const Handle<Transform>& to, int32_t count,
                                                     bool despawn) {
  if (!pool || !pool->IsActiveAndEnabled() || !from || !to) return std::nullopt;
  Handle<Transform> stack = pool->container ? pool->container : pool->GetTransform();
  VisualPoolMoves::Flight flight;
  flight.from = from->Position();
  flight.to = to->Position();
  // Counted before SpawnItems, as new items under this container could otherwise count themselves.
  // With 4 active children the first new item lands at position 4, one step after the last of
  // them.
  for (int c = 0; c < stack->ChildCount(); ++c) {
    if (stack->GetChild(c)->GetGameObject()->ActiveSelf()) ++flight.first_position;
  }
  flight.items = pool->SpawnItems(count);
  // The settings are copied, so changing the stack's fields later does not alter a flight already
  // prepared.
  flight.step = {pool->step.x, pool->step.y, 0};
  flight.start_jitter = {pool->start_jitter.x, pool->start_jitter.y, 0};
  flight.end_jitter = {pool->end_jitter.x, pool->end_jitter.y, 0};
  flight.duration = pool->duration;
  flight.stagger = pool->stagger;
  flight.despawn = despawn;
  return flight;
}

}  // namespace

void VisualPoolMoves::FlyItems(const Handle<VisualPool>& pool, const Handle<Transform>& from,
                               const Handle<Transform>& to, int32_t count) {
  auto flight = PrepareFlight(pool, from, to, count, false);
  if (flight) pool->StartCoroutine(FlyRoutine(pool, std::move(*flight)));
}

void VisualPoolMoves::FlyItemsAndDespawn(const Handle<VisualPool>& pool,
                                         const Handle<Transform>& from, const Handle<Transform>& to,
                                         int32_t count) {
  auto flight = PrepareFlight(pool, from, to, count, true);
  if (!flight) return;
  // Captures nothing and takes its data by value: a coroutine keeps its parameters in its frame,
  // while captures would go with the lambda object when this function returns.
  auto wrapper = [](Handle<VisualPool> p, Flight f) -> engine::Routine {
    co_yield FlyRoutine(std::move(p), std::move(f));
  };
  pool->StartCoroutine(wrapper(pool, std::move(*flight)));
}

engine::Routine VisualPoolMoves::FlyRoutine(Handle<VisualPool> pool, Flight flight) {
  if (flight.items.empty() || !pool) co_return;
  Handle<SpawnPool> spawn_pool = pool->Pool();
  Handle<Transform> stack = pool->container ? pool->container : pool->GetTransform();
  int32_t position = flight.first_position;
  Vector2 start_jitter{flight.start_jitter.x, flight.start_jitter.y};
  Vector2 end_jitter{flight.end_jitter.x, flight.end_jitter.y};
  auto main = Tweens::NewSequence();
  for (size_t j = 0; j < flight.items.size(); ++j) {
    const Handle<Transform>& item = flight.items[j];
    // A missing item takes no position, so the landing row has no gap, but the stagger below still
    // counts it through j.
    if (!item) continue;
    Lease lease(spawn_pool, item);
    item->SetLocalScale({1, 1, 1});
    Handle<Graphic> graphic = item->GetComponent<Graphic>();
    if (graphic) {
      auto color = graphic->GetColor();
      // An alpha of 0 or more becomes 1, so the item is visible in flight, unlike in
      // ShowAmountRoutine. The fade after the move then changes nothing visible but holds the item
      // for 0.85 x duration before its sequence completes.
      color.a = std::min(1.0f, color.a + 1.0f);
      graphic->SetColor(color);
    }
    Vector3 start = flight.from;
    if (!IsZero(start_jitter)) start = Spread(start, start_jitter);
    item->SetPosition(start);
    // Positions are counted from the target point, but along the stack's own axes and scale.
    Vector3 landing = StackPoint(stack, flight.to, {flight.step.x, flight.step.y}, position);
    if (!IsZero(end_jitter)) landing = Spread(landing, end_jitter);
    item->GetGameObject()->SetActive(true);
    auto sub = Tweens::NewSequence();
    sub->Append(MoveItem(lease, landing, flight.duration));
    if (graphic) sub->Append(FadeItem(lease, graphic, 1, flight.duration * 0.85f));
    sub->SetDelay(flight.stagger * static_cast<float>(j) * 0.75f);
    if (flight.despawn) {
      sub->OnComplete([spawn_pool, lease] {
        // By now the pool may have given the item to another owner. It would then not be
        // despawned, so without the lease this would take it away from that owner.
        if (lease.Valid()) DespawnUnlessDespawned(spawn_pool, lease.item);
      });
    }
    main->Append(sub);
    ++position;
  }
  co_yield rt::MakeRef<engine::WaitForSeconds>(main->Duration(false));
}

void VisualPoolMoves::HideAll(const Handle<VisualPool>& pool) {
  if (!pool || !pool->IsActiveAndEnabled()) return;
  auto routine = [](Handle<VisualPool> p) -> engine::Routine {
    Handle<SpawnPool> spawn_pool = p->Pool();
    Handle<Transform> stack = p->container ? p->container : p->GetTransform();
    // The children as they are now: each despawn moves one out of the container.
    std::vector<Handle<Transform>> children;
    for (int c = 0; c < stack->ChildCount(); ++c) children.push_back(stack->GetChild(c));
    for (const auto& child : children) {
      // The routine pauses between children, so a child may have been destroyed or moved elsewhere
      // since the list was made.
      if (!child || !child->IsChildOf(*stack)) continue;
      Handle<Graphic> graphic = child->GetComponent<Graphic>();
      if (child->GetGameObject()->ActiveSelf() && graphic) {
        // The despawn follows after kHideStepSeconds whether or not the fade has ended; the lease
        // then drops any writes left. Children that are inactive or have no graphic are despawned
        // without a wait.
        FadeItem(Lease(spawn_pool, child), graphic, 0, kHideFadeSeconds)->Play();
        co_yield rt::MakeRef<engine::WaitForSeconds>(kHideStepSeconds);
      }
      if (child && child->IsChildOf(*stack)) DespawnUnlessDespawned(spawn_pool, child);
    }
  };
  pool->StartCoroutine(routine(pool));
}

std::vector<int32_t> AmountBreakdown::Breakdown(double amount) const {
  return Breakdown(denominations, amount);
}

// Gives one count per denomination, zeros included, so the result lines up with the list by index,
// unlike VisualPool::Breakdown. {100, 25, 5} and 60 give {0, 2, 2}: two of 25 leave 10, which is
// two of 5.
std::vector<int32_t> AmountBreakdown::Breakdown(const std::vector<float>& denominations,
                                                double amount) {
  std::vector<int32_t> counts;
  for (size_t i = 0; i < denominations.size(); ++i) {
    amount = Sanitize(amount);
    float d = denominations[i];
    // The negated test also catches not-a-number. The 0 keeps later counts at their index, and the
    // amount passes on unchanged.
    if (!(d > 0)) {
      counts.push_back(0);
      continue;
    }
    auto n = static_cast<float>(std::floor(amount / d));
    if (amount > 0 && amount < 1 && i + 1 == denominations.size()) n = CentCount(amount, d);
    int32_t count = ToCount(n);
    counts.push_back(count);
    if (count == std::numeric_limits<int32_t>::max()) {
      amount = 0;  // an amount beyond counting leaves nothing for the smaller ones
    } else {
      amount -= static_cast<double>(d * n);
    }
  }
  return counts;
}

}  // namespace ui
