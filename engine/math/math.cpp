/*
 * Implements the angle, rotation, vector and smoothing helpers on top of GLM, plus the point tests
 * of Bounds. Angles enter and leave in degrees and are converted to radians around the
 * trigonometric calls. Nothing is kept between calls; SmoothDamp's velocity lives with the caller,
 * who passes it back each step.
 */
#include "engine/math/math.h"

#include <algorithm>

namespace engine::math {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * Deg2Rad, glm::normalize(axis));
}

Quaternion Euler(const Vector3& d) {
    Quaternion qx = glm::angleAxis(d.x * Deg2Rad, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(d.y * Deg2Rad, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(d.z * Deg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
}

float Repeat360(float a) {
    if (!std::isfinite(a)) return a;
    float r = std::fmod(a, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder such as -1e-9 rounds to exactly 360 in the addition above; this
    // folds it to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vector3 ToEuler(const Quaternion& qIn) {
    // R = Ry * Rx * Rz. With m = rotation matrix (column-major in glm, m[col][row]):
    //   m[2][1] (row 1, col 2) = -sin(x)
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    float sx = -m[2][1];
    // Rounding can carry the sine just past 1 or -1, where asin returns NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x, y, z;
    if (std::abs(sx) < 0.9999995f) {
        x = std::asin(sx);
        // Column 2 is (sin y cos x, -sin x, cos y cos x), so atan2 cancels the positive cos x.
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all of the remaining turn into y.
        x = sx > 0 ? kPi / 2 : -kPi / 2;
        z = 0;
        // With z at 0, column 0 is (cos y, 0, -sin y).
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Repeat360(x * Rad2Deg), Repeat360(y * Rad2Deg), Repeat360(z * Rad2Deg)};
}

Vector3 YawDirection(float yaw) {
    float r = yaw * Deg2Rad;
    return {std::sin(r), 0.0f, std::cos(r)};
}

float YawOf(const Vector3& d) { return std::atan2(d.x, d.z) * Rad2Deg; }

Quaternion YawRotation(float yaw) { return glm::angleAxis(yaw * Deg2Rad, Vector3(0, 1, 0)); }

float DeltaAngle(float a, float b) {
    float d = b - a;
    // Floor also wraps negatives: from 350 to 10, -340 becomes 20; from 10 to 350, 340 later
    // becomes -20.
    d = d - 360.0f * std::floor(d / 360.0f);
    d = std::clamp(d, 0.0f, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float Angle(const Vector3& a, const Vector3& b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0.0f;
    float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * Rad2Deg;
}

Vector3 ClosestPointOnLine(const Vector3& a, const Vector3& b, const Vector3& p) {
    Vector3 ab = b - a;
    // The factor is not clamped, so the result may lie beyond a or b.
    return a + ab * (glm::dot(ab, p - a) / glm::dot(ab, ab));
}

Vector3 SafeNormalize(const Vector3& v) {
    float l = glm::length(v);
    return l > 1e-12f ? v / l : Vector3(0);
}

Quaternion LookRotation(const Vector3& direction, const Vector3& up) {
    Vector3 f = SafeNormalize(direction);
    if (glm::length(f) == 0) return Identity();
    Vector3 r = glm::cross(up, f);
    // Near-parallel vectors give a cross product too short to normalise reliably.
    if (glm::length(r) < 1e-6f) {
        // Looking straight along up: pick any right perpendicular to f.
        r = glm::cross(std::abs(f.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 0, 1), f);
    }
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, t); }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x), the decay over this step.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float result = target + (change + temp) * e;
    // True when the step passed the target, or started on it without rising above; snapping there
    // stops overshoot and zeroes the velocity.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        velocity = dt > 0 ? (result - target) / dt : 0.0f;
    }
    return result;
}

}  // namespace engine::math

namespace engine {
bool Bounds::Contains(const Vector3& p) const {
    Vector3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}
void Bounds::Encapsulate(const Vector3& p) {
    // Both corners are taken before the box is overwritten. A default box already holds the
    // origin, which stays included.
    Vector3 mn = glm::min(min(), p), mx = glm::max(max(), p);
    *this = FromMinMax(mn, mx);
}
}  // namespace engine
