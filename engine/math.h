// Vectors and rotations for transforms: Vector2, Vector3 and the unit Quaternion, in 32-bit
// floats, with the operations transforms need (component arithmetic, rotating a vector,
// composing and inverting rotations, Euler angles in degrees).
#pragma once

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;

  static Vector3 Zero() { return {0, 0, 0}; }
  static Vector3 One() { return {1, 1, 1}; }
  // Component-wise product.
  static Vector3 Scale(const Vector3& a, const Vector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
  }
  float Magnitude() const;

  friend Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  static Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation by z, then x, then y degrees, as the engine's Euler convention has it.
  static Quaternion Euler(float x_degrees, float y_degrees, float z_degrees);
  Vector3 EulerAngles() const;
  Quaternion Inverse() const { return {-x, -y, -z, w}; }

  friend Quaternion operator*(const Quaternion& a, const Quaternion& b);
  friend Vector3 operator*(const Quaternion& q, const Vector3& v);
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

}  // namespace engine
