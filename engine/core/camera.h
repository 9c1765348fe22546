#pragma once
// Camera: a perspective view along its object's forward (+z), right to the screen's right.
// Viewport coordinates run from (0, 0) at the bottom left to (1, 1) at the top right, with z
// the distance along the view direction; screen coordinates are pixels from the bottom left.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Scene;

// Screen size in pixels (the window, or the headless run's --width/--height).
class Screen {
public:
    static int width() { return s_width; }
    static int height() { return s_height; }
    static void SetSize(int w, int h) {
        s_width = w > 0 ? w : 1;
        s_height = h > 0 ? h : 1;
    }
    static float aspect() { return static_cast<float>(s_width) / static_cast<float>(s_height); }

private:
    static inline int s_width = 1280;
    static inline int s_height = 720;
};

class Camera : public Component {
public:
    float fieldOfView = 60;   // vertical, degrees
    // The narrowest horizontal view, degrees (0: no minimum). On a tall screen the view
    // widens vertically until it is this wide, so portrait shows as much of the side view's
    // play plane across as this angle takes in.
    float minHorizontalFieldOfView = 0;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.45f, 0.62f, 0.80f, 1};
    int depth = 0;            // cameras draw in increasing depth; the main one is drawn last

    // The enabled camera tagged "MainCamera" of an active object, or null. Looks through the
    // scene's running cameras only, never the object tree.
    static Camera* main();
    static Camera* main(const Scene& scene);

    void OnEnable() override;
    void OnDisable() override;

    float aspect() const { return Screen::aspect(); }
    // The vertical angle the view is drawn with: `fieldOfView`, widened where the screen's
    // aspect would make the view narrower than `minHorizontalFieldOfView` (at most 170).
    float verticalFieldOfView() const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector3& screen) const;
    // World-to-camera (right-handed GL view: camera looks down -z) and GL projection.
    Matrix4 viewMatrix() const;
    Matrix4 projectionMatrix() const;
};

}  // namespace engine
