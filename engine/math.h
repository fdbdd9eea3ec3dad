// Vectors, rotations and colours: Vector2, Vector3, Vector4, the unit Quaternion and the RGBA
// Color, in 32-bit floats, with the operations transforms, tweens and widgets need (component
// arithmetic, rotating a vector, composing, inverting and interpolating rotations, Euler angles in
// degrees, interpolating colours).
#pragma once

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  // Squared distance below 1e-10, as the engine's vector equality has it.
  static bool Near(const Vector2& a, const Vector2& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-10f;
  }

  // Degrees between the two directions; 0 when either is (nearly) zero.
  static float Angle(const Vector2& from, const Vector2& to);
  // From a to b by t clamped to [0, 1].
  static Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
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
  static float Angle(const Vector3& from, const Vector3& to);
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t);

  friend Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const Vector4&, const Vector4&) = default;
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  static Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation by z, then x, then y degrees, as the engine's Euler convention has it.
  static Quaternion Euler(float x_degrees, float y_degrees, float z_degrees);
  Vector3 EulerAngles() const;
  Quaternion Inverse() const { return {-x, -y, -z, w}; }
  // Spherical interpolation the short way round; t is not clamped.
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);

  friend Quaternion operator*(const Quaternion& a, const Quaternion& b);
  friend Vector3 operator*(const Quaternion& q, const Vector3& v);
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Components on the 0-1 scale (values outside it are kept).
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // Component-wise a + (b - a) * t, t clamped to 0-1.
  static Color Lerp(const Color& a, const Color& b, float t);
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
