// The transform tree: reparenting across scenes, path lookup and world-space composition.
#include "engine/transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Keeps a tree in which a parent holds counted references to its children and a child points back
// with a plain pointer. World values are not stored: each read composes them up the chain of
// parents, so moving a parent moves everything below it. SetParent keeps the child lists, the
// scene roots and the scene of each moved object in step. Sibling order is simply the order of the
// list that holds the transform.
Vector3 SafeDivide(const Vector3& v, const Vector3& s) {
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

}  // namespace

Transform::~Transform() = default;

void Transform::SetParent(const Handle<Transform>& parent_handle, bool world_position_stays) {
  GameObject* go = Owner();
  if (!IsAlive(this) || !go) throw MissingReferenceError("SetParent on a destroyed transform");
  Transform* parent = parent_handle ? parent_handle.get() : nullptr;
  if (parent == parent_) return;
  // A cycle would make the walks up the parents endless.
  if (parent && (parent == this || parent->IsChildOf(*this))) {
    throw std::invalid_argument("SetParent: the parent is this transform or below it");
  }
  Player& player = Player::Require();
  // Read before unlinking, because these values depend on the old parent.
  Vector3 position = Position();
  Quaternion rotation = Rotation();
  Vector3 scale = LossyScale();

  // The old parent's list may hold the last reference, and erasing it would delete this transform.
  rt::Ref<Transform> keep(this);
  if (parent_) {
    std::erase_if(parent_->children_, [&](auto& c) { return c.get() == this; });
  } else {
    player.RemoveRoot(go);
  }
  Scene* scene = parent ? parent->Owner()->scene_ : go->scene_;
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(keep);
  } else {
    player.AddRoot(go, scene);
  }
  // The whole subtree must change scene with its top.
  std::vector<Transform*> stack{this};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->Owner()->scene_ = scene;
    for (auto& c : t->children_) stack.push_back(c.get());
  }
  if (world_position_stays) {
    SetPosition(position);
    SetRotation(rotation);
    // A world scale of 3 under a parent scale of 2 gives 1.5. Where the parent's scale is 0 the
    // result is 0, and the world scale on that axis is lost.
    local_scale_ = parent ? SafeDivide(scale, parent->LossyScale()) : scale;
  }
  player.UpdateActiveInHierarchy(go);
}

Handle<Transform> Transform::Root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return Handle<Transform>(const_cast<Transform*>(t));
}

Handle<Transform> Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) throw std::out_of_range("Transform::GetChild");
  return Handle<Transform>(children_[static_cast<size_t>(index)]);
}

Handle<Transform> Transform::Find(std::string_view path) const {
  const Transform* t = this;
  size_t start = 0;
  while (t) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const Transform* next = nullptr;
    // The first child with the name wins and there is no backtracking: if two children are called
    // "a" and just the second holds "b", "a/b" finds none.
    for (auto& c : t->children_) {
      if (c->Owner()->Name() == part) {
        next = c.get();
        break;
      }
    }
    t = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return Handle<Transform>(const_cast<Transform*>(t));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  // Starts at this transform, so it counts as its own child; SetParent handles that case
  // separately.
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    GameObject* go = Owner();
    if (!go || !go->scene_) return 0;
    auto& roots = go->scene_->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [&](auto& r) { return r.get() == go; });
    return static_cast<int>(it - roots.begin());
  }
  auto& siblings = parent_->children_;
  auto it =
      std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  // If the search fails this is the list's size, an index that MoveWithin ignores.
  return static_cast<int>(it - siblings.begin());
}

namespace {

// Moves the element at `from` to `index`, clamped into the sequence, keeping the others' order.
template <typename V>
void MoveWithin(V& items, size_t from, int index) {
  if (from >= items.size()) return;
  // The target index applies to the list after removal: moving A in [A, B, C] to 2 leaves [B, C],
  // then inserts at 2 for [B, C, A].
  size_t to = index < 0 ? 0 : std::min(static_cast<size_t>(index), items.size() - 1);
  auto moved = std::move(items[from]);
  items.erase(items.begin() + static_cast<ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<ptrdiff_t>(to), std::move(moved));
}

}  // namespace

void Transform::SetSiblingIndex(int index) {
  size_t from = static_cast<size_t>(GetSiblingIndex());
  if (parent_) {
    MoveWithin(parent_->children_, from, index);
  } else if (GameObject* go = Owner(); go && go->scene_) {
    MoveWithin(go->scene_->roots_, from, index);
  }
}

Vector3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::SetPosition(const Vector3& p) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::Rotation() const {
  return parent_ ? parent_->Rotation() * local_rotation_ : local_rotation_;
}

void Transform::SetRotation(const Quaternion& q) {
  // World rotation is parent * local, so the parent's inverse goes on the left.
  local_rotation_ = parent_ ? parent_->Rotation().Inverse() * q : q;
}

Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->LossyScale(), local_scale_) : local_scale_;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  // Scale, rotate, then move: with scale 2, no rotation and x position 5, a local x of 1 becomes
  // 7.
  return Position() + Rotation() * Vector3::Scale(LossyScale(), p);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // Undoes TransformPoint's steps in reverse order. An axis with zero scale yields 0 instead of
  // infinity.
  return SafeDivide(Rotation().Inverse() * (p - Position()), LossyScale());
}

}  // namespace engine
