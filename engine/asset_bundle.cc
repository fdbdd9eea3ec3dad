// Loaded asset bundles, the manifest asset and the bundle cache.
#include "engine/asset_bundle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/player.h"
#include "engine/scene.h"

namespace engine {

namespace fs = std::filesystem;

// Serves assets and scenes from a bundle parsed once into BundleContents. LoadAsset decodes an
// asset on first use and keeps the object in loaded_ until Unload; a BundleFormatError is logged
// and becomes a null result. The manifest answers its queries by searching its entries in order,
// and the dependency walk is built on that search. Caching derives its paths from a URL and a hash
// under the persistent data path.
const ManifestEntry* AssetBundleManifest::Find(const std::string& bundle) const {
  for (const auto& e : entries_) {
    if (e.name == bundle) return &e;
  }
  return nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) names.push_back(e.name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) {
    // A dot anywhere in the name counts as a variant: "ui.hd" is listed, "ui" is not.
    if (e.name.find('.') != std::string::npos) names.push_back(e.name);
  }
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(
    const std::string& bundle) const {
  const ManifestEntry* e = Find(bundle);
  // An unknown bundle gives the same empty list as one without dependencies.
  return e ? e->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  std::vector<std::string> all;
  // Starting with the bundle itself keeps a cycle from listing it as its own dependency. If a
  // needs b and c, and b needs c and a, the result for a is b, c.
  std::set<std::string> seen{bundle};
  // Breadth first over a work list, so a cycle in a hostile manifest ends instead of recursing.
  for (const auto& name : GetDirectDependencies(bundle)) {
    if (seen.insert(name).second) all.push_back(name);
  }
  // The list grows while it is walked, so this uses an index and reads the size anew each time;
  // push_back could invalidate iterators.
  for (size_t k = 0; k < all.size(); ++k) {
    for (const auto& name : GetDirectDependencies(all[k])) {
      if (seen.insert(name).second) all.push_back(name);
    }
  }
  return all;
}

std::string AssetBundleManifest::GetAssetBundleHash(const std::string& bundle) const {
  const ManifestEntry* e = Find(bundle);
  return e ? e->hash : std::string();
}

AssetBundle::AssetBundle(BundleContents contents)
    : Object(contents.name), contents_(std::move(contents)) {
  // Without a player no scene builders are registered, but the assets can still be loaded.
  if (!Player::Current()) return;
  for (const auto& scene : contents_.scenes) {
    // The lambda holds its own copy of the root objects, so it does not depend on this bundle
    // staying alive.
    SceneManager::RegisterBuilder(scene.name, [roots = scene.root_objects](Scene&) {
      for (const auto& root : roots) GameObject::Create(root);
    });
  }
}

rt::Ref<AssetBundle> AssetBundle::LoadFromMemory(std::span<const uint8_t> bytes) {
  try {
    return rt::MakeRef<AssetBundle>(ReadBundle(bytes));
  } catch (const BundleFormatError& e) {
    Debug::LogError(std::string("Cannot load the asset bundle: ") + e.what());
    return nullptr;
  }
}

rt::Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogError("Cannot open the asset bundle " + path);
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  return LoadFromMemory(bytes);
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> names;
  for (const auto& s : contents_.scenes) names.push_back(s.name);
  return names;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const auto& a : contents_.assets) names.push_back(a.name);
  return names;
}

bool AssetBundle::Contains(const std::string& asset) const {
  for (const auto& a : contents_.assets) {
    if (a.name == asset) return true;
  }
  return false;
}

namespace {

// Prefab documents nest three levels; deeper ones are refused before they are parsed.
constexpr int kMaxPrefabNesting = 8;

// Scans the bytes once without recursion, skipping brackets inside strings and quotes after a
// backslash. Only depth is judged: with limit 2, [[1]] passes and [[[ fails at the third bracket,
// while unbalanced text is left to the parser.
bool NestingWithin(const std::vector<uint8_t>& data, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (uint8_t c : data) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// A prefab asset: an inactive game object kept across scene loads (never in a scene's tree),
// holding the components its document names. Only language sources are known:
// {"LanguageSource": {"<term>": {"<language>": "<text>", ...}, ...}}.
rt::Ref<Object> ReadPrefab(const std::string& name, const std::vector<uint8_t>& data) {
  auto fail = [&](const std::string& why) {
    Debug::LogError("Cannot read the prefab " + name + ": " + why);
    return rt::Ref<Object>();
  };
  if (!NestingWithin(data, kMaxPrefabNesting)) return fail("nested too deeply");
  // With exceptions off, malformed text gives a discarded value, which the object test below
  // refuses too.
  nlohmann::json document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  if (!document.is_object()) return fail("not a JSON object");
  // The whole document is checked before the game object is created, so a refusal leaves no
  // half-filled prefab behind.
  for (auto& [component, value] : document.items()) {
    if (component != "LanguageSource") return fail("unknown component " + component);
    if (!value.is_object()) return fail("the language source is not an object");
    for (auto& [term, texts] : value.items()) {
      if (!texts.is_object()) return fail("the term " + term + " is not an object");
      for (auto& [language, text] : texts.items()) {
        if (!text.is_string()) return fail("a text of " + term + " is not a string");
      }
    }
  }
  auto go = GameObject::Create(name);
  // Deactivated before any component is added, so the source joins an object that is already
  // inactive.
  go->SetActive(false);
  Object::DontDestroyOnLoad(go);
  for (auto& [component, value] : document.items()) {
    auto source = go->AddComponent<LanguageSource>();
    for (auto& [term, texts] : value.items()) {
      for (auto& [language, text] : texts.items()) {
        source->SetTerm(term, language, text.get<std::string>());
      }
    }
  }
  return go.Ref();
}

}  // namespace

rt::Ref<Object> AssetBundle::LoadAsset(const std::string& asset, const std::string& type) {
  if (unloaded_) return nullptr;
  for (const auto& a : contents_.assets) {
    // An empty type matches any asset of that name; otherwise the search goes on past a namesake
    // of another type.
    if (a.name != asset || (!type.empty() && a.type != type)) continue;
    // This creates an empty slot if there is none, so the failing branches below erase it again.
    auto& object = loaded_[a.name];
    // An object destroyed since the last load is not handed out again but rebuilt from the
    // bundle's data.
    if (object && IsAlive(object.get())) return object;
    if (a.type == AssetBundleManifest::kTypeName) {
      try {
        object = rt::MakeRef<AssetBundleManifest>(a.name, ReadManifest(a.data));
      } catch (const BundleFormatError& e) {
        Debug::LogError("Cannot read the manifest " + a.name + ": " + e.what());
        // object refers into loaded_ and dangles after the erase, hence the immediate return.
        loaded_.erase(a.name);
        return nullptr;
      }
    } else if (a.type == AudioClip::kTypeName) {
      object = AudioClip::Decode(a.name, a.data);
      if (!object) {
        loaded_.erase(a.name);
        return nullptr;
      }
    } else if (a.type == kGameObjectType) {
      object = ReadPrefab(a.name, a.data);
      if (!object) {
        loaded_.erase(a.name);
        return nullptr;
      }
    } else {
      // Any other type is handed over as its raw bytes in a TextAsset.
      object = rt::MakeRef<TextAsset>(a.name, a.data);
    }
    return object;
  }
  return nullptr;
}

rt::Ref<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& asset,
                                                        const std::string& type) {
  // The load finishes before the request exists, so its whole cost falls on this call, and a
  // failed load gives a request holding null.
  return rt::MakeRef<AssetBundleRequest>(LoadAsset(asset, type));
}

void AssetBundle::Unload(bool unload_all_loaded_objects) {
  if (unload_all_loaded_objects) {
    for (auto& [name, object] : loaded_) {
      if (IsAlive(object.get())) Object::DestroyImmediate(object);
    }
  }
  // Without the flag, objects held elsewhere live on and the bundle only drops its own references.
  loaded_.clear();
  // From here LoadAsset returns null, while the name lists and Contains still answer from
  // contents_.
  unloaded_ = true;
}

namespace {

fs::path CacheRoot() { return fs::path(Application::PersistentDataPath()) / "BundleCache"; }

std::string Fnv1a64Hex(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  // The unsigned type keeps bytes above 127 from being sign-extended before the XOR. A different
  // result would move the folder of every cached URL.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  // Padding to 16 digits gives names of equal length; with the terminator that fills out exactly.
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));  // NOLINT
  return out;
}

bool IsHexDigest(const std::string& hash) {
  if (hash.size() != 32) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string Caching::PathFor(const std::string& url, const std::string& hash) {
  // The hash becomes a path component, so anything but 32 lowercase hex digits, such as "../x",
  // yields an empty path.
  if (!IsHexDigest(hash)) return {};
  return (CacheRoot() / Fnv1a64Hex(url) / hash).string();
}

bool Caching::CleanCache() {
  std::error_code error;
  // With the error code, a failure is reported instead of thrown; a cache folder that does not
  // exist counts as success.
  fs::remove_all(CacheRoot(), error);
  return !error;
}

}  // namespace engine
