/*
 * Finds a scene's main camera and converts between world, viewport and screen space. The matrices
 * and the point conversions share the same inputs (position, rotation, the widened vertical angle
 * and the aspect), so a change to one side must be matched in the other or picked points drift
 * from the picture. Screen conversions only rescale viewport ones, and rays are built on those.
 */
#include "engine/core/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/running_list.h"
#include "engine/core/scene.h"

namespace engine {

Camera* Camera::main() {
    Scene* s = Scene::active();
    return s ? main(*s) : nullptr;
}

Camera* Camera::main(const Scene& scene) {
    // With several tagged cameras, the first in the running list wins.
    for (Camera* c : RunningList<Camera>::Of(scene))
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

void Camera::OnEnable() { RunningList<Camera>::Join(*this); }
void Camera::OnDisable() { RunningList<Camera>::Leave(*this); }

// The view frame: camera space has +x right, +y up and +z forward (the object's own axes);
// the GL view matrix flips z so that the camera looks down -z.
Matrix4 Camera::viewMatrix() const {
    // Only position and rotation enter, so the object's scale does not stretch the view.
    Matrix4 worldToCam = glm::inverse(glm::translate(Matrix4(1), transform().position()) *
                                      glm::mat4_cast(transform().rotation()));
    Matrix4 flip(1);
    flip[2][2] = -1;
    return flip * worldToCam;
}

float Camera::verticalFieldOfView() const {
    constexpr float kWidest = 170;
    float v = fieldOfView;
    if (minHorizontalFieldOfView > 0) {
        const float h = std::min(minHorizontalFieldOfView, kWidest) * 0.5f * math::Deg2Rad;
        // tan(v/2) = tan(h/2) / aspect. With a minimum of 60, a 720x1280 screen needs about 91.5
        // degrees, which replaces a fieldOfView of 60; 1280x720 needs about 36, so 60 stays.
        v = std::max(v, 2 * std::atan(std::tan(h) / aspect()) * math::Rad2Deg);
    }
    return std::min(v, kWidest);
}

Matrix4 Camera::projectionMatrix() const {
    return glm::perspective(verticalFieldOfView() * math::Deg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    float t = std::tan(verticalFieldOfView() * 0.5f * math::Deg2Rad);
    float z = local.z;
    // Keeps the divisions below finite for a point level with the camera. The returned z is the
    // unclamped depth; when it is negative the point lies behind and its x and y come out
    // mirrored.
    if (std::abs(z) < 1e-12f) z = z < 0 ? -1e-12f : 1e-12f;
    float nx = local.x / (z * t * aspect());
    float ny = local.y / (z * t);
    return {0.5f + 0.5f * nx, 0.5f + 0.5f * ny, local.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    float t = std::tan(verticalFieldOfView() * 0.5f * math::Deg2Rad);
    float z = v.z;
    Vector3 local((v.x - 0.5f) * 2.0f * z * t * aspect(), (v.y - 0.5f) * 2.0f * z * t, z);
    return transform().position() + transform().rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    return ViewportToWorldPoint({s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z});
}

Ray Camera::ViewportPointToRay(const Vector3& v) const {
    // The input z is ignored: depth 0 would give the camera's own position and leave the ray no
    // direction.
    Vector3 p = ViewportToWorldPoint({v.x, v.y, 1.0f});
    Vector3 o = transform().position();
    return {o, math::SafeNormalize(p - o)};
}

Ray Camera::ScreenPointToRay(const Vector3& s) const {
    return ViewportPointToRay({s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), 0});
}

}  // namespace engine
