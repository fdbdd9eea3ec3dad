// The resource table's static face over the player.
#include "engine/resources.h"

#include "engine/player.h"
#include "engine/time.h"

namespace engine {

// Stores and finds assets in a table owned by the current player, so calls on the table need a
// player. An asynchronous load looks the asset up at once and only delays its delivery by a frame.
void Resources::Add(const std::string& path, rt::Ref<Object> asset) {
  if (!asset) throw std::invalid_argument("Resources::Add: the asset is none");
  Player::Require().resources_[path] = std::move(asset);
}

rt::Ref<Object> Resources::Load(const std::string& path) {
  auto& table = Player::Require().resources_;
  auto it = table.find(path);
  // A destroyed asset reads as absent, though its entry stays.
  if (it == table.end() || it->second->IsDestroyed()) return nullptr;
  return it->second;
}

rt::Ref<ResourceRequest> Resources::LoadAsync(const std::string& path) {
  return rt::MakeRef<ResourceRequest>(Load(path));
}

ResourceRequest::ResourceRequest(rt::Ref<Object> asset)
    : asset_(std::move(asset)), frame_(Time::FrameCount()) {}

// Without a player the request counts as done.
bool ResourceRequest::IsDone() const { return !Player::Current() || Time::FrameCount() > frame_; }

}  // namespace engine
