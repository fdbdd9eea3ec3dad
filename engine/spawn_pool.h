// The spawn-pool kit: named pools of reusable instances. A pool hands out an inactive instance
// of the prefab when it has one and a new copy otherwise, and takes instances back deactivated,
// kept under its own object until the next spawn. Every instance is counted where a test reads
// it (spawned, despawned, made).
//
//   auto pool = PoolManager::Create("Chips");            // a pool on an object of that name
//   Handle<Transform> chip = pool->Spawn(prefab, stack);  // active, a child of stack
//   pool->Despawn(chip);                                  // back to the pool, inactive
//   PoolManager::Get("Chips");                            // std::out_of_range for unknown names
//
// Each spawn of an instance gets a serial of its own (SpawnSerial), so that work started for one
// spawn (a tween moving it) can tell when the instance has gone back to the pool and perhaps out
// again to another owner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/player.h"
#include "engine/transform.h"

namespace engine {

class SpawnPool : public MonoBehaviour {
 public:
  // Throws std::invalid_argument for a none or destroyed prefab.
  Handle<Transform> Spawn(const Handle<Transform>& prefab, const Handle<Transform>& parent);
  // True for an instance of this pool that is back in it; false for spawned ones and strangers.
  bool IsDespawned(const Handle<Transform>& instance) const;
  bool IsSpawned(const Handle<Transform>& instance) const;
  // The serial of the instance's current spawn; 0 when it is not spawned from this pool.
  uint64_t SpawnSerial(const Handle<Transform>& instance) const;
  // Deactivates the instance and moves it under parent (under the pool's own object when none
  // is given). An instance already despawned or not of this pool is left alone, with a warning;
  // false then.
  bool Despawn(const Handle<Transform>& instance, const Handle<Transform>& parent = nullptr);

  int32_t SpawnedCount() const;
  int32_t DespawnedCount() const;
  // Instances made over the pool's life (reuse makes none).
  int32_t MadeCount() const { return made_; }

 private:
  struct Item {
    Transform* prefab;
    Handle<Transform> instance;
    uint64_t serial;  // 0 while despawned
  };
  const Item* Find(const Transform* instance) const;
  void Prune();

  std::vector<Item> items_;
  uint64_t next_serial_ = 1;
  int32_t made_ = 0;
};

// The pools of the running player, by name.
class PoolManager {
 public:
  // A new pool on a new object of that name, kept across scene loads; an existing name gives
  // the pool already there.
  static Handle<SpawnPool> Create(const std::string& name);
  // Registers a pool made elsewhere under a name (a later registration replaces it).
  static void Add(const std::string& name, const Handle<SpawnPool>& pool);
  // Throws std::out_of_range for a name without a live pool.
  static Handle<SpawnPool> Get(const std::string& name);
  static bool Contains(const std::string& name);

  // The registry's state in the player (dropped at shutdown).
  class Registry final : public FrameService {
   public:
    void FrameUpdate() override {}
    void Clear() override { pools.clear(); }
    std::map<std::string, Handle<SpawnPool>> pools;
  };
};

}  // namespace engine
