#pragma once
// Math conventions over GLM.
//  - y is up; an object's forward is local +z, right +x, up +y.
//  - Yaw θ (degrees) turns +z toward +x: the horizontal direction at yaw θ is (sin θ, 0, cos θ).
//  - Euler angles are degrees, applied about z first, then x, then y: q = qy * qx * qz.
//  - Quaternion product a * b applies b first.
//  - GLM_FORCE_XYZW_ONLY is a compile definition of the math library for every user, so that
//    every translation unit sees the same vector types whatever it includes first.
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

// An RGBA colour with components in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    friend bool operator==(const Color&, const Color&) = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = kPi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / kPi;
// The smallest positive single-precision value; "greater than 0" tests compare against it.
inline constexpr float Epsilon = 1.401298464e-45f;
// "Greater than 0" in that sense.
inline constexpr bool Positive(float v) { return v > Epsilon; }

inline Quaternion Identity() { return Quaternion(1, 0, 0, 0); }  // (w, x, y, z)

// Rotation of `degrees` about a unit axis.
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Euler degrees (applied z, then x, then y) to a rotation and back; ToEuler gives [0, 360).
Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }
Vector3 ToEuler(const Quaternion& q);
// Wraps an angle in degrees into [0, 360).
float Repeat360(float degrees);

// Horizontal unit direction at a yaw: (sin θ, 0, cos θ).
Vector3 YawDirection(float yawDegrees);
// Yaw of a horizontal direction (atan2(x, z)), in degrees (-180, 180].
float YawOf(const Vector3& direction);
// Rotation about world up by a yaw.
Quaternion YawRotation(float yawDegrees);

// Signed angle difference from a to b, in (-180, 180].
float DeltaAngle(float a, float b);
// Angle in degrees between two vectors (0 when either is zero).
float Angle(const Vector3& a, const Vector3& b);
// Moves x toward t by the fraction f (not clamped).
template <class T> inline T MoveToward(const T& x, const T& t, float f) { return x + (t - x) * f; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Smooth Hermite step of t in [0, 1].
inline float SmoothStep01(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}
// Projection of `point` onto the infinite line through a and b (a != b).
Vector3 ClosestPointOnLine(const Vector3& a, const Vector3& b, const Vector3& point);
// Rotation that turns `forward` (+z) to look along `direction` with `up` as near as possible.
Quaternion LookRotation(const Vector3& direction, const Vector3& up = Vector3(0, 1, 0));
// Rotates v by q.
inline Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q * v; }
// Normalises or returns zero for a (near) zero vector.
Vector3 SafeNormalize(const Vector3& v);
// Spherical interpolation of rotations.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
// Normalised linear blend of two rotations along the shorter way (cheaper than Slerp; the
// speed along the arc is not constant, which blending and smoothing do not mind). Inline: the
// animator blends every bone of every layer with it.
inline Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion to = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(a * (1 - t) + to * t);
}
// Critically damped smoothing toward a target (the usual game "smooth damp").
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

}  // namespace math

// An axis-aligned box by centre and half extents.
struct Bounds {
    Vector3 center{0};
    Vector3 extents{0};
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Contains(const Vector3& p) const;
    void Encapsulate(const Vector3& p);
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return {(mn + mx) * 0.5f, (mx - mn) * 0.5f}; }
};

struct Ray {
    Vector3 origin{0};
    Vector3 direction{0, 0, 1};
    Vector3 GetPoint(float d) const { return origin + direction * d; }
};

}  // namespace engine
