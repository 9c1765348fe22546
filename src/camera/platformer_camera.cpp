/*
 * Each late update frames the target afresh: _orientation swings toward its path, the viewport
 * tests correct _offset when the target leaves the free window, and applyPose builds the camera's
 * pose from _orientation, _offset and _pivot. Those tests measure with the pose the camera already
 * has, so applyPose has to come after them. Only then does the pivot move to the target and the
 * offset get recomputed, which is what lets the target move on the screen while the camera stands
 * still.
 */
#include "src/camera/platformer_camera.h"

#include "engine/core/time.h"
#include "engine/physics/physics_world.h"
#include "src/combat/hit_pause_manager.h"
#include "src/motor/motor.h"

using namespace engine;

// Right and Top count back from 1: values of 0.3 and 0.4 put those edges at viewport 0.7 and 0.6.
// Left plus Right must stay below 1, or no free band remains.
REFLECT_RECORD(CameraBorders) {
    t.Field("Left", &CameraBorders::Left, "fraction of the screen inward from the left edge");
    t.Field("Right", &CameraBorders::Right, "fraction inward from the right edge");
    t.Field("Top", &CameraBorders::Top, "fraction inward from the top edge");
    t.Field("Bottom", &CameraBorders::Bottom, "fraction inward from the bottom edge");
}

REFLECT_COMPONENT(PlatformerCamera) {
    t.Doc("The side-view follow camera: looks across its target's walking path, lets the target move inside a free window, drifts ahead and swings round at turns. Put it on the camera tagged \"MainCamera\" (the Zoom command needs it there).");
    t.Field("Target", &PlatformerCamera::Target, "the object followed, normally the player's character");
    t.Field("TargetOffset", &PlatformerCamera::TargetOffset, "world offset from the target's position to the point looked at, units");
    t.Field("ShiftSpeed", &PlatformerCamera::ShiftSpeed, "how fast the view drifts sideways to show the space ahead, per second");
    t.Field("Distance", &PlatformerCamera::Distance, "units from the target across the path");
    t.Field("Zoom", &PlatformerCamera::Zoom, "multiplies Distance (the Zoom command eases it)");
    t.Field("TurnSpeed", &PlatformerCamera::TurnSpeed, "how fast the view swings round with the path, per second");
    t.Field("Borders", &PlatformerCamera::Borders, "the free window: the target moves freely inside it; each value a fraction of the screen inward from that edge");
    t.State("_camera", &PlatformerCamera::_camera);
    t.State("_zoomTarget", &PlatformerCamera::_zoomTarget);
    t.State("_zoomSpeed", &PlatformerCamera::_zoomSpeed);
    t.State("_orientation", &PlatformerCamera::_orientation);
    t.State("_offset", &PlatformerCamera::_offset);
    t.State("_pivot", &PlatformerCamera::_pivot);
    t.State("_snappedTargetPosition", &PlatformerCamera::_snappedTargetPosition);
    t.State("_targetSide", &PlatformerCamera::_targetSide);
    t.State("_side", &PlatformerCamera::_side);
    t.State("_isUsingSide", &PlatformerCamera::_isUsingSide);
    t.State("_sideTimeout", &PlatformerCamera::_sideTimeout);
    t.State("_restOffset", &PlatformerCamera::_restOffset);
    t.State("_placed", &PlatformerCamera::_placed);
    t.Method("ZoomTo", &PlatformerCamera::ZoomTo);
}

namespace {
// Caps a frame's step at 1, so a long frame lands on the goal instead of passing it: 0.6 s at
// TurnSpeed 2 would otherwise give a blend factor of 1.2.
float Clamp01(float v) { return math::Clamp01(v); }
}  // namespace

// Only stores the goal; LateUpdate takes the steps, and only while a target is in play. A Zoom
// written directly is drawn back to _zoomTarget.
void PlatformerCamera::ZoomTo(float target, float speed) {
    _zoomTarget = target;
    _zoomSpeed = speed;
}

void PlatformerCamera::Awake() { _camera = GetComponent<Camera>(); }

// The camera's present position, seen from the target in the path's orientation, becomes the rest
// framing that place() returns to. A path angle of 90 gives yaw 0.
void PlatformerCamera::OnEnable() {
    float yaw = 0;
    if (GameObject* target = Target.get()) {
        if (auto* motor = target->GetComponent<CharacterMotor>()) yaw = motor->Angle - 90;
        _pivot = target->transform().position();
    }
    _orientation = math::YawRotation(yaw);
    recomputeOffset();
    _restOffset = _offset;
    _placed = false;
}

namespace {
// Farther than a character moves in one frame: the target was put there.
constexpr float kPlacedDistance = 3;
}  // namespace

// Clears the drift along with the pose; otherwise a side reached at the old spot would keep
// pulling the view at the new one.
void PlatformerCamera::place(float yaw, const Vector3& position) {
    _orientation = math::YawRotation(yaw);
    _pivot = position;
    _offset = _restOffset;
    _side = 0;
    _targetSide = 0;
    _isUsingSide = false;
    _sideTimeout = 0;
    snapDrift(position);
    _placed = true;
    // The frame's viewport tests measure the target from the new place.
    applyPose();
}

// Depth is left out because applyPose sets it again from Zoom * Distance.
void PlatformerCamera::recomputeOffset() {
    Vector3 local = glm::inverse(_orientation) * (transform().position() - _pivot);
    _offset = Vector2(local.x, local.y);
}

void PlatformerCamera::snapDrift(const Vector3& position) {
    _snappedTargetPosition = position;
    _sideTimeout = 0;
}

void PlatformerCamera::LateUpdate() {
    // Runs before the early return below, so hit pauses are still served when no target is in
    // play.
    HitPauseManager::Update();
    GameObject* target = Target.get();
    // A target not yet in play (the game's player behind its menu) has no path yet: its motor
    // has not woken, so its angles are unset. The camera keeps its place until it is.
    if (!target || !target->activeInHierarchy()) {
        _placed = false;
        return;
    }
    float t = Time::deltaTime();
    // Where the target is drawn this frame: a body between its last two physics steps. Framing
    // the simulated pose instead would make the drawn character judder on the screen.
    Vector3 position = PhysicsWorld::DrawnPosition(target->scene(), target->transform());

    // Swing toward the path's direction, previewing a turn through the motor's next angle.
    auto* motor = target->GetComponent<CharacterMotor>();
    float goalYaw = (motor ? motor->_nextAngle : 90.0f) - 90.0f;
    // _pivot still holds the target's position from the previous frame, so the length is one
    // frame's motion: 0.2 units is followed, 5 units is framed anew.
    bool placing = !_placed || glm::length(position - _pivot) > kPlacedDistance;
    if (placing) place(goalYaw, position);
    _orientation = math::Nlerp(_orientation, math::YawRotation(goalYaw), Clamp01(t * TurnSpeed));

    Zoom = math::MoveToward(Zoom, _zoomTarget, Clamp01(t * _zoomSpeed));

    Camera* camera = _camera.get();
    if (camera) {
        Vector3 vp = camera->WorldToViewportPoint(position);
        // A target at the left edge is taken to be heading left, so side 1 will hold it near the
        // right edge and open the view ahead. The clamp drops drift left from the other side: a
        // _side of -0.4 restarts at 0.
        if (vp.x <= Borders.Left) {
            snapDrift(position);
            _targetSide = 1;
            _isUsingSide = true;
            _side = math::Clamp(_side, 0, 1);
        } else if (vp.x > 1 - Borders.Right) {
            snapDrift(position);
            _targetSide = -1;
            _isUsingSide = true;
            _side = math::Clamp(_side, -1, 0);
        }
        // A placed camera starts from the drift's settled framing instead of drifting to it.
        if (placing && _isUsingSide) _side = _targetSide;
        holdVertical(*camera, position, vp);
        updateDrift(t, position);
        shiftDrift(*camera, position, vp);
    }

    applyPose();

    // Follow: the character's motion since the last frame is absorbed into the offset.
    _pivot = position;
    // With yaw 0, a target that moved 0.2 to the right turns an _offset.x of 1 into 0.8, and the
    // camera has not moved.
    recomputeOffset();
}

void PlatformerCamera::applyPose() {
    Vector3 cameraPosition = _orientation * Vector3(_offset.x, _offset.y, -Zoom * Distance) + _pivot;
    transform().SetPosition(cameraPosition);
    // TargetOffset is added after the rotation, so it keeps to the world axes when the path turns.
    transform().LookAt(_orientation * Vector3(_offset.x, _offset.y, 0) + TargetOffset + _pivot, Vector3(0, 1, 0));
}

// With Bottom at 0.4 and the target seen at 0.3, the edge point lies above the target, the dot
// product is positive and _offset.y falls: the camera sinks until the target sits on the edge.
// Inside the band nothing changes.
void PlatformerCamera::holdVertical(Camera& camera, const Vector3& position, const Vector3& vp) {
    float edge;
    if (vp.y < Borders.Bottom) edge = Borders.Bottom;
    else if (vp.y > 1 - Borders.Top) edge = 1 - Borders.Top;
    else return;
    Vector3 e = camera.ViewportToWorldPoint(Vector3(vp.x, edge, vp.z));
    _offset.y -= glm::dot(e - position, camera.transform().up());
}

// Eases _side toward its goal and decides when the drift flips or ends. At ShiftSpeed 0.5 a full
// drift from 0 to 1 takes 2 s; once released it fades within 0.25 s.
void PlatformerCamera::updateDrift(float t, const Vector3& position) {
    if (_isUsingSide) _side = math::MoveToward(_side, _targetSide, Clamp01(t * ShiftSpeed));
    else _side = math::MoveToward(_side, 0.0f, Clamp01(t * 4));

    if (!_isUsingSide) {
        _sideTimeout = 0;
        return;
    }
    Vector3 right = _camera ? _camera->transform().right() : transform().right();
    float d = glm::dot(position - _snappedTargetPosition, right);
    // Time adds up only while the target stays within 0.1 units of the snapped position; each snap
    // resets it, so just over half a second of near standstill ends the drift.
    auto wait = [&] {
        _sideTimeout += t;
        if (_sideTimeout > 0.5f) _isUsingSide = false;
    };
    // Side -1 belongs to motion toward the screen's right: more than 0.1 units further that way
    // renews the drift, as much back flips it. The other branch mirrors this.
    if (_targetSide < 0) {
        if (d > 0.1f) snapDrift(position);
        else if (d < -0.1f) {
            snapDrift(position);
            _targetSide = 1;
        } else wait();
    } else {
        if (d < -0.1f) snapDrift(position);
        else if (d > 0.1f) {
            snapDrift(position);
            _targetSide = -1;
        } else wait();
    }
}

// The weight is 0 while _side still has the sign opposite to _targetSide. After a flip at _side
// -0.6 the view therefore waits until _side has passed 0 before it shifts the other way.
void PlatformerCamera::shiftDrift(Camera& camera, const Vector3& position, const Vector3& vp) {
    float guide, weight;
    if (_targetSide < 0) {
        guide = Borders.Left + 0.05f;
        weight = Clamp01(-_side);
    } else {
        guide = 1 - Borders.Right - 0.05f;
        weight = Clamp01(_side);
    }
    Vector3 g = camera.ViewportToWorldPoint(Vector3(guide, vp.y, vp.z));
    // Closes only the weighted share of the gap in one frame: a gap of 4 units at weight 0.25
    // moves the camera by 1.
    _offset.x -= weight * glm::dot(g - position, camera.transform().right());
}
