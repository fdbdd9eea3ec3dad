// Quaternion algebra and Euler-angle conversion for transforms.
#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

// Implements rotation, angle and interpolation maths for vectors, quaternions and colours.
// Quaternion::Euler composes three AxisAngle rotations, and EulerAngles undoes that, bringing each
// angle into the range from 0 up to 360 degrees. Both Angle methods share AngleOf, which works in
// doubles. Rotations are expected to have unit length; SlerpUnclamped normalises its result, while
// the product does not.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

float NormalizeDegrees(float d) {
  d = std::fmod(d, 360.0f);
  // fmod keeps the sign: -90 becomes 270 here, while -0.00001 rounds to 360 and is turned into 0
  // below.
  if (d < 0) d += 360.0f;
  // Values a rounding step below 360 read as 0.
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}

// The axis must have unit length. 90 degrees about y gives (0, 0.7071, 0, 0.7071), since a
// quaternion holds the half angle.
Quaternion AxisAngle(float ax, float ay, float az, float degrees) {
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

}  // namespace

float Vector3::Magnitude() const { return std::sqrt(x * x + y * y + z * z); }

namespace {

float AngleOf(double dot, double squared_lengths) {
  double denominator = std::sqrt(squared_lengths);
  if (denominator < 1e-15) return 0;
  // Rounding can push the ratio just past 1, where acos gives NaN.
  double cosine = std::clamp(dot / denominator, -1.0, 1.0);
  return static_cast<float>(std::acos(cosine) * 180.0 / std::numbers::pi);
}

}  // namespace

float Vector2::Angle(const Vector2& a, const Vector2& b) {
  return AngleOf(double{a.x} * b.x + double{a.y} * b.y,
                 (double{a.x} * a.x + double{a.y} * a.y) * (double{b.x} * b.x + double{b.y} * b.y));
}

Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float Vector3::Angle(const Vector3& a, const Vector3& b) {
  double dot = double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
  double la = double{a.x} * a.x + double{a.y} * a.y + double{a.z} * a.z;
  double lb = double{b.x} * b.x + double{b.y} * b.y + double{b.z} * b.z;
  return AngleOf(dot, la * lb);
}

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The product applies b first, then a.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
      a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 operator*(const Quaternion& q, const Vector3& v) {
  // v' = v + 2w(u x v) + 2u x (u x v), with u the vector part.
  float cx = q.y * v.z - q.z * v.y;
  float cy = q.z * v.x - q.x * v.z;
  float cz = q.x * v.y - q.y * v.x;
  float ccx = q.y * cz - q.z * cy;
  float ccy = q.z * cx - q.x * cz;
  float ccz = q.x * cy - q.y * cx;
  return {v.x + 2 * (q.w * cx + ccx), v.y + 2 * (q.w * cy + ccy), v.z + 2 * (q.w * cz + ccz)};
}

Quaternion Quaternion::Euler(float x_degrees, float y_degrees, float z_degrees) {
  return AxisAngle(0, 1, 0, y_degrees) * AxisAngle(1, 0, 0, x_degrees) *
         AxisAngle(0, 0, 1, z_degrees);
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler(): R = Ry * Rx * Rz.
  float sx = 2 * (w * x - y * z);
  sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
  float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.9999f) {
    ay = std::atan2(2 * (x * z + w * y), 1 - 2 * (x * x + y * y));
    az = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z));
  } else {
    // With x near 90 or -90 degrees, y and z turn about the same axis and cannot be told apart, so
    // y takes the whole turn: Euler(90, 30, 10) reads back as about (90, 20, 0).
    ay = std::atan2(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
    az = 0;
  }
  return {NormalizeDegrees(ax * kRadToDeg), NormalizeDegrees(ay * kRadToDeg),
          NormalizeDegrees(az * kRadToDeg)};
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  Quaternion to = b;
  if (dot < 0) {  // q and -q are the same rotation: take the nearer one
    dot = -dot;
    to = {-b.x, -b.y, -b.z, -b.w};
  }
  float wa, wb;
  // For nearly equal rotations sin(angle) nears 0 and the division breaks down, so the weights are
  // linear; the normalisation below restores unit length.
  if (dot > 0.9995f) {
    wa = 1 - t;
    wb = t;
  } else {
    float angle = std::acos(dot);
    float s = std::sin(angle);
    // Rotations 90 degrees apart have an angle of 45 degrees here, so t = 0.5 gives both weights
    // 0.5412.
    wa = std::sin((1 - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  Quaternion q{wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z,
               wa * a.w + wb * to.w};
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero length cannot be normalised, so a is returned then.
  return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : a;
}

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace engine
