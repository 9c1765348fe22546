#include "src/motor/turn.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

float Turn::yaw() const { return math::YawOf(transform().forward()); }
float Turn::EnterAngle() const { return Enter + yaw(); }
float Turn::ExitAngle() const { return Exit + yaw(); }

void Turn::OnTriggerStay(engine::Collider& other) {
    CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>();
    if (!motor) return;
    const Vector3 d = motor->transform().position() - transform().position();
    const float distance = glm::length(d);
    const Vector3 u = distance < 0.00001f ? Vector3(0) : d / distance;
    const Vector3 w = math::YawDirection(motor->WalkAngle());

    // Which arm the character walks in along decides the arm it leaves by; it keeps its
    // facing, so its walk angle becomes the new arm's angle.
    float angle;
    if (-glm::dot(EnterDirection(), w) > 0.01f) angle = ExitAngle();
    else if (-glm::dot(ExitDirection(), w) > 0.01f) angle = EnterAngle();
    else return;
    if (motor->Direction == CharacterDirection::Left) angle += 180;

    if (glm::dot(u, w) > 0.01f) motor->InputTurn(this, angle);  // past the centre: take it
    else motor->_nextAngle = angle;                            // not yet: a preview
}

void Turn::OnTriggerExit(engine::Collider& other) {
    if (CharacterMotor* motor = other.gameObject().GetComponent<CharacterMotor>()) motor->CancelNextAngle();
}

REFLECT_COMPONENT(Turn) {
    t.Doc("A trigger volume at a corner of the walking path: a character walking in along one arm is switched onto the other arm once it passes the centre (the camera swings with it).");
    t.Field("Enter", &Turn::Enter, "yaw of the arm walked in along, degrees relative to the object's yaw");
    t.Field("Exit", &Turn::Exit, "yaw of the arm walked out along, degrees relative to the object's yaw");
}
