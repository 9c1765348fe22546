/*
 * Steps an object along the straight line to its target on each update, easing the speed first and
 * testing for arrival before moving. The _isMoving flag carries over between frames: a step that
 * falls short sets it, and arrival spends it on a single message. Movement as a whole depends on
 * the scene having a main camera.
 */
#include "src/level/move_towards.h"

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using engine::Vector3;
using engine::math::Positive;

void ReportNoMainCamera(const engine::Component& mover, bool& reported) {
    if (reported) return;
    reported = true;
    engine::Log::Error(mover.type() ? mover.type()->name : std::string("mover"), " on '", mover.gameObject().path(),
                       "': the scene has no active camera tagged \"MainCamera\", so it does not move; tag the "
                       "scene's camera \"MainCamera\"");
}

void MoveTowards::Update() {
    engine::GameObject* target = Target.get();
    const bool camera = engine::Camera::main(scene()) != nullptr;
    if (target && !camera) ReportNoMainCamera(*this, _reportedNoCamera);
    // Speed is tested before it is eased, so a mover whose Speed is not positive stays put
    // whatever target speed it was given.
    if (!target || !camera || !Positive(Speed)) {
        _isMoving = false;
        return;
    }
    const float dt = engine::Time::deltaTime();
    // Capping the factor at 1 keeps a long frame from overshooting the target speed. With Speed 1,
    // _targetSpeed 3 and dt 0.1, Speed becomes 1.2 and the step 0.12 units.
    Speed += (_targetSpeed - Speed) * std::clamp(dt, 0.0f, 1.0f);

    const Vector3 d = target->transform().position() - transform().position();
    const float distance = glm::length(d);
    const float step = Speed * dt;
    if (step >= distance) {
        transform().SetPosition(target->transform().position());
        if (_isMoving) {
            _isMoving = false;
            // Cleared before the message goes out, so a handler that sets a new destination keeps
            // it.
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
    t.Doc("Moves its object straight toward Target and sends \"OnFinishMove\" on arrival; the MoveTo command adds it. Needs a camera tagged \"MainCamera\" in the scene (without one it logs an error once and stays).");
    t.Field("Speed", &MoveTowards::Speed, "units per second now; eases toward the speed MoveTo gives");
    t.Field("Target", &MoveTowards::Target, "the destination object");
    t.Field("StopOnArrival", &MoveTowards::StopOnArrival, "forget the destination on arrival; false: keep following it");
    t.State("_targetSpeed", &MoveTowards::_targetSpeed);
    t.State("_isMoving", &MoveTowards::_isMoving);
    t.State("_reportedNoCamera", &MoveTowards::_reportedNoCamera);
    t.Method("SetTargetSpeed", &MoveTowards::SetTargetSpeed);
}
