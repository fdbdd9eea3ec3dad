// Game objects: creation into the current scene, activation and component attachment.
#include "engine/game_object.h"

#include <stdexcept>

#include "engine/player.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Builds game objects with their transform, finds active ones by name or path, and attaches
// components. Find splits its argument here, then searches the roots of the player's scenes.
// Activation, behaviour messages and destruction are passed on to the player, after this code has
// updated the object's own fields.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    // The last part runs to the end of the path. "A/" gives "A" and then an empty part, and an
    // empty path gives one empty part.
    if (slash == std::string_view::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

GameObject* FindActiveByName(GameObject* go, std::string_view name) {
  // An inactive object ends the search of its whole branch, so its descendants are not visited.
  if (!go->ActiveInHierarchy()) return nullptr;
  if (go->Name() == name) return go;
  Transform* t = go->TransformPtr();
  for (int i = 0; i < t->ChildCount(); ++i) {
    if (auto* found = FindActiveByName(t->GetChild(i).get()->Owner(), name)) return found;
  }
  return nullptr;
}

}  // namespace

GameObject::GameObject(std::string name) : Object(std::move(name)) {
  Player& player = Player::Require();  // before any reference to this object is taken
  auto transform = rt::MakeRef<Transform>();
  transform->game_object_ = rt::Ref<GameObject>(this);
  // The raw pointer is taken before the move; components_ owns the transform from then on and
  // keeps it first.
  transform_ = transform.get();
  components_.push_back(std::move(transform));
  player.AddRoot(this, player.CreationScene());
}

GameObject::~GameObject() = default;

Handle<GameObject> GameObject::Create(std::string name) {
  return Handle<GameObject>(rt::MakeRef<GameObject>(std::move(name)));
}

Handle<GameObject> GameObject::Find(std::string_view name_or_path) {
  Player& player = Player::Require();
  auto parts = SplitPath(name_or_path);
  // Drops the empty part made by a leading slash, so "/Root" searches like "Root". An empty
  // argument is left with no parts and finds nothing.
  if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  if (parts.empty()) return nullptr;
  auto scenes = player.scenes_;
  // The list is a copy, so the kept scene can be appended, and searched last, without changing the
  // player's own.
  if (player.kept_scene_) scenes.push_back(player.kept_scene_);
  for (auto& scene : scenes) {
    for (auto& root : scene->roots_) {
      if (parts.size() == 1) {
        if (auto* found = FindActiveByName(root.get(), parts[0])) return Handle<GameObject>(found);
        continue;
      }
      if (root->Name() != parts[0] || !root->ActiveInHierarchy()) continue;
      // Parts are views into the argument, so the pointer difference is where the second part
      // starts. For "/Root/Child" it is 6, and the transform is asked for "Child"; deeper paths
      // are passed on with their slashes.
      auto offset = static_cast<size_t>(parts[1].data() - name_or_path.data());
      auto child = root->transform_->Find(name_or_path.substr(offset));
      if (child && child->Owner()->ActiveInHierarchy()) return Handle<GameObject>(child->Owner());
    }
  }
  return nullptr;
}

rt::Ref<Scene> GameObject::GetScene() const { return rt::Ref<Scene>(scene_); }

void GameObject::SetActive(bool active) {
  if (active_self_ == active || IsDestroyed()) return;
  active_self_ = active;
  Player::Require().UpdateActiveInHierarchy(this);
}

void GameObject::AddComponent(const rt::Ref<Component>& component) {
  if (!component) throw std::invalid_argument("AddComponent: the component is none");
  if (component->game_object_) throw std::invalid_argument("AddComponent: already attached");
  if (IsDestroyed() || destroying_) throw std::logic_error("AddComponent: object destroyed");
  // The checks come before any change, so a refused component stays unattached. The constructor
  // adds its transform to components_ directly and does not meet this one.
  if (dynamic_cast<Transform*>(component.get())) {
    throw std::invalid_argument("AddComponent: a game object has exactly one Transform");
  }
  component->game_object_ = rt::Ref<GameObject>(this);
  components_.push_back(component);
  // The owner and the list entry must be in place first, since Awake and OnEnable can run inside
  // this call and may look up the object or its components.
  if (auto* b = dynamic_cast<Behaviour*>(component.get())) Player::Require().RefreshBehaviour(b);
}

void GameObject::DestroyNow() { Player::Require().DestroyGameObjectNow(this); }

}  // namespace engine
