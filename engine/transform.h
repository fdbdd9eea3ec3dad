// The transform tree: every game object has one Transform that places it relative to its
// parent's and holds its children in order.
//
//   SetParent(parent, world_position_stays)   none makes the object a root of its scene
//   Find("a/b")      a descendant by path of child names, or none
//   Local/world position, rotation and scale; world values compose the parents' (the world
//   scale ignores the skew a rotated, non-uniformly scaled parent would give).
#pragma once

#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Transform : public Component {
 public:
  Transform() = default;
  ~Transform() override;

  Handle<Transform> Parent() const { return Handle<Transform>(parent_); }
  // Throws std::invalid_argument when the parent is this transform or one of its descendants.
  void SetParent(const Handle<Transform>& parent, bool world_position_stays = true);
  Handle<Transform> Root() const;
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // Throws std::out_of_range for an index outside the children.
  Handle<Transform> GetChild(int index) const;
  Handle<Transform> Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;
  int GetSiblingIndex() const;
  // Moves this transform among its siblings (or its scene's roots); an index past either end
  // goes to that end.
  void SetSiblingIndex(int index);

  Vector3 LocalPosition() const { return local_position_; }
  void SetLocalPosition(const Vector3& p) { local_position_ = p; }
  Quaternion LocalRotation() const { return local_rotation_; }
  void SetLocalRotation(const Quaternion& q) { local_rotation_ = q; }
  Vector3 LocalScale() const { return local_scale_; }
  void SetLocalScale(const Vector3& s) { local_scale_ = s; }
  Vector3 LocalEulerAngles() const { return local_rotation_.EulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { local_rotation_ = Quaternion::Euler(e.x, e.y, e.z); }

  Vector3 Position() const;
  void SetPosition(const Vector3& p);
  Quaternion Rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 LossyScale() const;

  // Maps a point from this transform's local space to world space.
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;

 private:
  friend class GameObject;
  friend class Player;

  Transform* parent_ = nullptr;
  std::vector<rt::Ref<Transform>> children_;
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::One();
};

}  // namespace engine
