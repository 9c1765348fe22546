/*
 * Eases Speed toward the requested value each frame, then either steps straight at the target or,
 * when the step covers what is left, lands on it. A stepping frame sets `_isMoving` and the
 * landing frame clears it, which limits the message to one per approach.
 */
#include "src/level/move_towards.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/camera.h"
#include "engine/core/time.h"

using engine::Vector3;
using engine::math::Positive;

void MoveTowards::Update() {
    engine::GameObject* target = Target.get();
    if (!target || !engine::Camera::main(scene()) || !Positive(Speed)) {
        _isMoving = false;
        return;
    }
    const float dt = engine::Time::deltaTime();
    // With dt 0.1, a Speed of 1 and a target speed of 5 give 1.4. The clamp keeps a frame longer
    // than a second from overshooting.
    Speed += (_targetSpeed - Speed) * std::clamp(dt, 0.0f, 1.0f);

    const Vector3 d = target->transform().position() - transform().position();
    const float distance = glm::length(d);
    const float step = Speed * dt;
    if (step >= distance) {
        transform().SetPosition(target->transform().position());
        if (_isMoving) {
            _isMoving = false;
            // Cleared before the message goes out, so a destination set by a handler survives.
            if (StopOnArrival) Target = {};
            SendMessage("OnFinishMove", engine::Ref<engine::GameObject>(target));
        }
        return;
    }
    const Vector3 direction = distance <= 0.00001f ? Vector3(0) : d / distance;
    transform().SetPosition(transform().position() + direction * step);
    _isMoving = true;
}

REFLECT_COMPONENT(MoveTowards) {
    t.Field("Speed", &MoveTowards::Speed);
    t.Field("Target", &MoveTowards::Target);
    t.Field("StopOnArrival", &MoveTowards::StopOnArrival);
    t.State("_targetSpeed", &MoveTowards::_targetSpeed);
    t.State("_isMoving", &MoveTowards::_isMoving);
    t.Method("SetTargetSpeed", &MoveTowards::SetTargetSpeed);
}
