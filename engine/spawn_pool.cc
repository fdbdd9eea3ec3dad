// Spawning, despawning and the pool registry.
#include "engine/spawn_pool.h"

#include <algorithm>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

// Hands out prefab instances from one flat list of items and keeps a map from names to pools with
// the current player. An item's serial carries its state: 0 means that it waits in the pool, and
// another value identifies its current spawn. Spawn and Despawn write that field, and the queries
// read it through Find. Items of destroyed instances leave the list only at the next Spawn, so the
// lookups and counts test for a live instance themselves.
void SpawnPool::Prune() {
  std::erase_if(items_, [](const Item& item) { return !item.instance; });
}

// The result points into items_, so it holds only until a Spawn prunes or extends the list.
const SpawnPool::Item* SpawnPool::Find(const Transform* instance) const {
  if (!instance) return nullptr;
  for (const auto& item : items_) {
    if (item.instance.get() == instance && item.instance) return &item;
  }
  return nullptr;
}

Handle<Transform> SpawnPool::Spawn(const Handle<Transform>& prefab,
                                   const Handle<Transform>& parent) {
  if (!prefab) throw std::invalid_argument("SpawnPool: the prefab is none or destroyed");
  // Pruning before the search means that a matching item has a live instance, which the lines
  // below use without a check.
  Prune();
  Item* reused = nullptr;
  for (auto& item : items_) {
    if (item.serial == 0 && item.prefab == prefab.get()) {
      reused = &item;
      break;
    }
  }
  if (!reused) {
    auto copy = Object::Instantiate<GameObject>(Handle<Object>(prefab->GetGameObject()));
    if (!copy) throw std::invalid_argument("SpawnPool: the prefab cannot be copied");
    copy->SetName(prefab->GetGameObject()->Name());
    // The new item starts as despawned, then takes the same path as a reused one.
    items_.push_back({prefab.get(), copy->GetTransform(), 0});
    ++made_;
    // Taken after push_back, because growth can move the items.
    reused = &items_.back();
  }
  // Serials start at 1 and count up, so none is 0 and a reused instance gets a new one: spawned as
  // 1, despawned to 0, spawned again as 2. Work that remembers 1 then sees a different spawn.
  reused->serial = next_serial_++;
  Handle<Transform> instance = reused->instance;
  instance->SetParent(parent, false);
  instance->GetGameObject()->SetActive(true);
  return instance;
}

bool SpawnPool::IsDespawned(const Handle<Transform>& instance) const {
  const Item* item = Find(instance.get());
  return item && item->serial == 0;
}

bool SpawnPool::IsSpawned(const Handle<Transform>& instance) const {
  const Item* item = Find(instance.get());
  return item && item->serial != 0;
}

uint64_t SpawnPool::SpawnSerial(const Handle<Transform>& instance) const {
  const Item* item = Find(instance.get());
  return item ? item->serial : 0;
}

bool SpawnPool::Despawn(const Handle<Transform>& instance, const Handle<Transform>& parent) {
  // Find is const for the queries; the pool itself is not const here, so the item may be written.
  auto* item = const_cast<Item*>(Find(instance.get()));
  if (!item || item->serial == 0) {
    Debug::LogWarning("SpawnPool " + Name() + ": " +
                      (instance ? instance->Name() : std::string("none")) +
                      (item ? " is already despawned" : " is not an instance of this pool"));
    return false;
  }
  item->serial = 0;
  instance->GetGameObject()->SetActive(false);
  instance->SetParent(parent ? parent : GetTransform(), false);
  return true;
}

int32_t SpawnPool::SpawnedCount() const {
  return static_cast<int32_t>(std::count_if(
      items_.begin(), items_.end(), [](const Item& i) { return i.instance && i.serial != 0; }));
}

int32_t SpawnPool::DespawnedCount() const {
  return static_cast<int32_t>(std::count_if(
      items_.begin(), items_.end(), [](const Item& i) { return i.instance && i.serial == 0; }));
}

Handle<SpawnPool> PoolManager::Create(const std::string& name) {
  auto& pools = Player::Require().Service<Registry>().pools;
  // A name whose pool has been destroyed falls through, and its entry is overwritten below.
  if (auto it = pools.find(name); it != pools.end() && it->second) return it->second;
  auto object = GameObject::Create(name);
  engine::Object::DontDestroyOnLoad(Handle<engine::Object>(object));
  auto pool = object->AddComponent<SpawnPool>();
  pools[name] = pool;
  return pool;
}

void PoolManager::Add(const std::string& name, const Handle<SpawnPool>& pool) {
  Player::Require().Service<Registry>().pools[name] = pool;
}

Handle<SpawnPool> PoolManager::Get(const std::string& name) {
  auto& pools = Player::Require().Service<Registry>().pools;
  auto it = pools.find(name);
  if (it == pools.end() || !it->second) {
    throw std::out_of_range("PoolManager: no spawn pool named \"" + name + "\"");
  }
  return it->second;
}

bool PoolManager::Contains(const std::string& name) {
  auto& pools = Player::Require().Service<Registry>().pools;
  auto it = pools.find(name);
  return it != pools.end() && it->second;
}

}  // namespace engine
