// What drawing would need, kept as state: materials with named float properties, mesh renderers
// with world bounds and their own material instance, and cameras that map world points to
// screen pixels. Nothing is drawn.
//
//   renderer->SetBounds({{-1, -1, 0}, {1, 1, 0}});
//   renderer->GetMaterial()->SetFloat("_MarginX", 0.25f);   // the renderer's own instance
//   camera->WorldToScreenPoint({1, 1, 0});
#pragma once

#include <map>
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Material : public Object {
 public:
  explicit Material(std::string name = "Material") { SetName(std::move(name)); }
  // A copy with its own properties.
  rt::Ref<Material> Copy() const;

  bool HasProperty(const std::string& name) const { return floats_.count(name) > 0; }
  // 0 for a property that was never set.
  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float value) { floats_[name] = value; }

 private:
  std::map<std::string, float> floats_;
};

struct Bounds {
  Vector3 min, max;
};

class MeshRenderer : public MonoBehaviour {
 public:
  // World-space bounds, as placed (set by whoever builds the mesh).
  const Bounds& GetBounds() const { return bounds_; }
  void SetBounds(const Bounds& bounds) { bounds_ = bounds; }
  const rt::Ref<Material>& SharedMaterial() const { return shared_; }
  void SetSharedMaterial(rt::Ref<Material> material);
  // The renderer's own instance: a copy of the shared material made on first use.
  rt::Ref<Material> GetMaterial();

 private:
  Bounds bounds_;
  rt::Ref<Material> shared_;
  rt::Ref<Material> instance_;
};

// An orthographic camera looking down the z axis from its object's position: a world point maps
// to the screen centre plus its offset from the camera times the pixels per world unit.
class Camera : public MonoBehaviour {
 public:
  float PixelsPerUnit() const { return pixels_per_unit_; }
  void SetPixelsPerUnit(float pixels) { pixels_per_unit_ = pixels; }
  // x and y in screen pixels from the lower-left corner; z the distance in front of the camera.
  Vector3 WorldToScreenPoint(const Vector3& point) const;
  // The first enabled camera on an active object, or none.
  static Handle<Camera> Main();

 private:
  float pixels_per_unit_ = 100;
};

}  // namespace engine
