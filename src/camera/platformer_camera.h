#pragma once
// PlatformerCamera: the side-view follow camera. It looks across the walking path of its
// target (normally the player's character) so that the path's positive direction runs to the
// screen's right, lets the character move freely inside a window of the screen, holds it on
// the window's top or bottom edge, drifts sideways to show the space ahead once the character
// reaches a side edge, and swings round with the path, previewing turns through the motor's
// next angle.
#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

// The free window of the screen: each value is a fraction of the screen measured inward from
// that edge (viewport units).
struct CameraBorders {
    float Left = 0;
    float Right = 0;
    float Top = 0;
    float Bottom = 0;
    CameraBorders() = default;
    CameraBorders(float left, float right, float top, float bottom)
        : Left(left), Right(right), Top(top), Bottom(bottom) {}
};

class PlatformerCamera : public engine::Component {
public:
    engine::Ref<engine::GameObject> Target;
    engine::Vector3 TargetOffset{1, 0, 0};
    float ShiftSpeed = 0.5f;
    float Distance = 10;
    float Zoom = 1;
    float TurnSpeed = 2;
    CameraBorders Borders{0.3f, 0.3f, 0.4f, 0.4f};

    // Eases Zoom toward `target` at `speed` per second (level scripts' zoom command).
    void ZoomTo(float target, float speed);

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

private:
    REFLECTED_FRIEND;
    void snapDrift(const engine::Vector3& position);
    void holdVertical(engine::Camera& camera, const engine::Vector3& position, const engine::Vector3& vp);
    void updateDrift(float t, const engine::Vector3& position);
    void shiftDrift(engine::Camera& camera, const engine::Vector3& position, const engine::Vector3& vp);
    void recomputeOffset();
    void place(float yaw, const engine::Vector3& position);
    void applyPose();

    engine::Ref<engine::Camera> _camera;
    float _zoomTarget = 1;
    float _zoomSpeed = 1;
    engine::Quaternion _orientation{1, 0, 0, 0};
    engine::Vector2 _offset{0};
    engine::Vector3 _pivot{0};
    engine::Vector3 _snappedTargetPosition{0};
    float _targetSide = 0;
    float _side = 0;
    bool _isUsingSide = false;
    float _sideTimeout = 0;
    // The framing the scene placed the camera with (its offset from the target when enabled),
    // and whether the camera has framed its target since the target came into play. A target
    // that appears, or is put somewhere else (a start at a checkpoint), is framed at once
    // rather than flown to across the level.
    engine::Vector2 _restOffset{0};
    bool _placed = false;
};
