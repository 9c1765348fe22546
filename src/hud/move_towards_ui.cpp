/*
 * The flight is computed on the screen: each Update finds the destination's screen point, moves a
 * remembered screen position toward it and converts the result back to a world position. _isMoving
 * marks a flight in progress; it decides when the starting point is read and whether an arrival is
 * announced.
 */
#include "src/hud/move_towards_ui.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/camera.h"
#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"
#include "src/level/move_towards.h"

using engine::Vector3;

void MoveTowardsUI::Update() {
    engine::GameObject* target = Target.get();
    const engine::Camera* camera = engine::Camera::main(scene());
    if (target && !camera) ReportNoMainCamera(*this, _reportedNoCamera);
    if (!target || !camera || !engine::math::Positive(Speed)) {
        // Ending the flight here makes the next one start from wherever the object then is.
        _isMoving = false;
        return;
    }
    const float dt = engine::Time::deltaTime();
    // The clamp keeps a frame longer than one second from overshooting _targetSpeed. From Speed 1
    // toward 0, a frame of 0.1 s gives 0.9.
    Speed += (_targetSpeed - Speed) * std::clamp(dt, 0.0f, 1.0f);

    if (!_isMoving) _previousScreenPosition = camera->WorldToScreenPoint(transform().position());
    Vector3 to;
    if (const auto* rect = target->GetComponent<engine::RectTransform>())
        to = Vector3(rect->position(), 0);
    else
        to = camera->WorldToScreenPoint(target->transform().position());

    // The flight heads for depth Z, but on arrival the depth comes from `to`, which is 0 for an
    // interface element.
    const Vector3 offset(to.x - _previousScreenPosition.x, to.y - _previousScreenPosition.y,
                         MoveInZ ? Z - _previousScreenPosition.z : 0.0f);
    const float length = glm::length(offset);
    // Speed 1 on a screen 1920 pixels wide covers 38.4 pixels in a frame of 0.02 s.
    const float step = Speed * static_cast<float>(engine::Screen::width()) * dt;
    if (step >= length) {
        transform().SetPosition(camera->ScreenToWorldPoint(to));
        // A pinned object comes through here every frame; the cleared flag keeps the message from
        // repeating until a new flight has begun.
        if (_isMoving) {
            _isMoving = false;
            // Cleared before the message goes out, so a receiver can set a new Target without
            // losing it.
            if (StopOnArrival) Target = {};
            SendMessage("OnFinishMove", engine::Ref<engine::GameObject>(target));
        }
        return;
    }
    const Vector3 direction = length <= 0.00001f ? Vector3(0) : offset / length;
    _isMoving = true;
    _previousScreenPosition += direction * step;
    transform().SetPosition(camera->ScreenToWorldPoint(_previousScreenPosition));
}

REFLECT_COMPONENT(MoveTowardsUI) {
    t.Doc("Flies a scene object across the screen to an interface element (a picked-up item to its counter) and sends \"OnFinishMove\" on arrival; needs a camera tagged \"MainCamera\".");
    t.Field("Speed", &MoveTowardsUI::Speed, "screen widths per second now");
    t.Field("Target", &MoveTowardsUI::Target, "the interface element (or object) flown to");
    t.Field("StopOnArrival", &MoveTowardsUI::StopOnArrival, "forget the destination on arrival; false: stay pinned to it");
    t.Field("MoveInZ", &MoveTowardsUI::MoveInZ, "also go in depth toward Z");
    t.Field("Z", &MoveTowardsUI::Z, "distance from the camera approached while flying, units");
    t.State("_targetSpeed", &MoveTowardsUI::_targetSpeed);
    t.State("_isMoving", &MoveTowardsUI::_isMoving);
    t.State("_previousScreenPosition", &MoveTowardsUI::_previousScreenPosition);
    t.State("_reportedNoCamera", &MoveTowardsUI::_reportedNoCamera);
    t.Method("SetTargetSpeed", &MoveTowardsUI::SetTargetSpeed);
}
