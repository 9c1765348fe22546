// CharacterMotor: ledges. The hanging test and the start of a climb are here; catching,
// following, holding, pulling and the climbing motion are not built yet, so nothing puts a
// ledge in reach.
#include <cmath>

#include "src/motor/motor.h"

bool CharacterMotor::IsHangingOnEdge() const {
    const Edge* edge = _edge.get();
    if (!edge) return false;
    const float top = edge->Top();
    if (top < transform().position().y + 0.5f && !_isEdgeClimbing) return false;
    if (!_wasHangingOnEdge && _body->velocity.y > 0) return false;  // a rising character does not catch
    _wasHangingOnEdge = glm::dot(transform().forward(), edge->transform().right()) > 0;
    return _wasHangingOnEdge;
}

void CharacterMotor::Grab(Edge* /*edge*/) {}
void CharacterMotor::Release(Edge* /*edge*/) {}

// Following a moving ledge.
void CharacterMotor::updateEdge() {}

// Hanging on a ledge the velocity is left alone; pushing toward the ledge after half a second
// of hanging starts the climb over it.
void CharacterMotor::applyEdgeClimbStart() {
    const Edge* edge = _edge.get();
    if (!edge || !(_hangTimer > 0.5f) || _isEdgeJumping || !(std::fabs(_movement) > 0.5f)) return;
    const engine::Vector3 towardLedge = engine::math::YawDirection(Angle - 90);
    if (_movement * glm::dot(edge->transform().forward(), towardLedge) > 0.5f) _isEdgeClimbing = true;
}

// Holding the hang height in place of gravity.
void CharacterMotor::applyEdgeHold(float /*dt*/) {}

// Pulling to the hang point and the climbing motion.
void CharacterMotor::applyEdge(float /*dt*/) {}
