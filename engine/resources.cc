// The resource table's static face over the player.
#include "engine/resources.h"

#include "engine/player.h"

namespace engine {

void Resources::Add(const std::string& path, rt::Ref<Object> asset) {
  if (!asset) throw std::invalid_argument("Resources::Add: the asset is none");
  Player::Require().resources_[path] = std::move(asset);
}

rt::Ref<Object> Resources::Load(const std::string& path) {
  auto& table = Player::Require().resources_;
  auto it = table.find(path);
  if (it == table.end() || it->second->IsDestroyed()) return nullptr;
  return it->second;
}

}  // namespace engine
