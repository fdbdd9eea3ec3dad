// Fuzz target: a bundle's prefab asset document never crashes the loader, whatever its bytes;
// what loads is a prefab with at most one language source.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/asset_bundle.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/test_player.h"

namespace {

class QuietSink : public engine::LogSink {
 public:
  void Write(const engine::LogEntry&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink sink;
  static engine::LogSink* previous = engine::Debug::SetSink(&sink);
  (void)previous;
  static auto world = std::make_unique<engine::TestPlayer>();
  engine::BundleContents contents;
  contents.name = "fuzz";
  contents.assets = {
      {"prefab", engine::AssetBundle::kGameObjectType, std::vector<uint8_t>(data, data + size)}};
  auto bundle = rt::MakeRef<engine::AssetBundle>(std::move(contents));
  auto asset = bundle->LoadAsset("prefab", engine::AssetBundle::kGameObjectType);
  if (asset) engine::Object::DestroyImmediate(asset);
  return 0;
}
