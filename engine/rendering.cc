// Material properties, renderer material instances and the camera's screen mapping.
#include "engine/rendering.h"

#include "engine/game_object.h"
#include "engine/texture.h"
#include "engine/transform.h"

namespace engine {

// Holds the material, renderer and camera code that needs more than an accessor. A renderer keeps
// a shared material and copies it on the first GetMaterial, so edits to that instance leave the
// shared one alone.
rt::Ref<Material> Material::Copy() const {
  auto copy = rt::MakeRef<Material>(Name());
  copy->floats_ = floats_;
  return copy;
}

float Material::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void MeshRenderer::SetSharedMaterial(rt::Ref<Material> material) {
  shared_ = std::move(material);
  // Dropping the instance makes the next GetMaterial copy the new shared material; values set on
  // the old instance are not carried over.
  instance_ = nullptr;
}

rt::Ref<Material> MeshRenderer::GetMaterial() {
  if (!instance_) instance_ = shared_ ? shared_->Copy() : rt::MakeRef<Material>();
  return instance_;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& point) const {
  Vector3 eye = GetTransform()->Position();
  // With the eye at the origin and 100 pixels per unit, (1, 1, 0) lands 100 pixels right of and
  // above the centre.
  return {(point.x - eye.x) * pixels_per_unit_ + Screen::Width() / 2.0f,
          (point.y - eye.y) * pixels_per_unit_ + Screen::Height() / 2.0f, point.z - eye.z};
}

Handle<Camera> Camera::Main() {
  for (auto& camera : Object::FindObjectsOfType<Camera>()) {
    if (camera->IsActiveAndEnabled()) return camera;
  }
  return nullptr;
}

}  // namespace engine
