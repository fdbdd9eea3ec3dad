// Registration of the spawn-pool kit under its managed names: SpawnPool with its counts and
// PoolManager's registry (an unknown name reaches the module as KeyNotFoundException).
#include <stdexcept>
#include <string>

#include "engine/bindings.h"
#include "engine/game_object.h"
#include "engine/spawn_pool.h"
#include "runtime/exception.h"

namespace engine {

// Publishes the pool classes to the type registry, so that managed code reaches them by name. Each
// binder chain pairs a managed member name with a lambda or a member pointer, and the lambdas turn
// the results of Spawn, Create and Get into plain references. Where a pool call can throw a C++
// exception, its lambda catches the expected type and raises the managed one with the same text.
void RegisterPoolBindings(rt::TypeRegistry& r) {
  using rt::ClassBinder;
  using rt::Ref;
  // Both classes share one assembly name. With no base passed, the declaration gets an empty type
  // reference, as for PoolManager.
  auto decl = [](const char* name, rt::TypeRef base = {}) {
    return rt::Type::Decl{.full_name = name, .assembly = "PoolKit", .base = std::move(base)};
  };
  ClassBinder<SpawnPool>(r, decl("SpawnPool", "UnityEngine.MonoBehaviour"))
      .Constructor<>()
      .Method("Spawn",
              [](SpawnPool& p, Ref<Transform> prefab, Ref<Transform> parent) {
                // Only std::invalid_argument is translated here; an exception of another type
                // leaves the lambda unchanged.
                try {
                  return p.Spawn(prefab, parent).Ref();
                } catch (const std::invalid_argument& fault) {
                  rt::Throw(rt::ExceptionKind::kArgument, fault.what());
                }
              })
      .Method("IsDespawned", [](SpawnPool& p, Ref<Transform> t) { return p.IsDespawned(t); })
      .Method("IsSpawned", [](SpawnPool& p, Ref<Transform> t) { return p.IsSpawned(t); })
      .Method("Despawn", [](SpawnPool& p, Ref<Transform> t) { return p.Despawn(t); })
      .Method("Despawn", [](SpawnPool& p, Ref<Transform> t,
                            Ref<Transform> parent) { return p.Despawn(t, parent); })
      .Property("SpawnedCount", &SpawnPool::SpawnedCount)
      .Property("DespawnedCount", &SpawnPool::DespawnedCount)
      .Property("MadeCount", &SpawnPool::MadeCount);
  // No constructor is bound: managed code gets its pools through the static Create and Get.
  ClassBinder<PoolManager>(r, decl("PoolManager"))
      .StaticMethod("Create", [](std::string name) { return PoolManager::Create(name).Ref(); })
      .StaticMethod("Get",
                    [](std::string name) {
                      try {
                        return PoolManager::Get(name).Ref();
                      } catch (const std::out_of_range& fault) {
                        rt::Throw(rt::ExceptionKind::kKeyNotFound, fault.what());
                      }
                    })
      .StaticMethod("Contains", &PoolManager::Contains);
}

}  // namespace engine
