// CharacterMotor: ledges. Catching and letting go (called by Edge volumes), the hanging test,
// following a moving ledge, holding the hang height, the pull to the hang point, the start of
// a climb and the climbing motion.
#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

bool CharacterMotor::IsHangingOnEdge() const {
    const Edge* edge = _edge.get();
    if (!edge) return false;
    const float top = edge->Top();
    // The top must be at least half a unit above the feet, except while climbing over it.
    if (top < transform().position().y + 0.5f && !_isEdgeClimbing) return false;
    if (!_wasHangingOnEdge && _body->velocity.y > 0) return false;  // a rising character does not catch
    // Only facing over the ledge hangs; this is the one place the result is recorded.
    _wasHangingOnEdge = glm::dot(transform().forward(), edge->transform().right()) > 0;
    return _wasHangingOnEdge;
}

void CharacterMotor::Grab(Edge* edge) {
    if (!edge || IsHangingOnRope() || IsHangingOnEdge() || _isEdgeClimbing) return;
    if (!(_jumpTimer < 0.1f)) return;  // not within the first 0.15 s of a jump
    if (edge != _edge.get()) updateEdgePoints(*edge);
    _edge = edge;
}

void CharacterMotor::Release(Edge* edge) {
    if (!edge || edge != _edge.get()) return;  // another ledge's volume (overlapping ones)
    letGoOfEdge();
}

void CharacterMotor::letGoOfEdge() {
    _isEdgeJumping = false;
    _isEdgeClimbing = false;
    _edge.reset();
    _wasHangingOnEdge = false;
}

void CharacterMotor::releaseLostHolds() {
    // A ledge destroyed or switched off (or a climb whose ledge is gone) lets go: nothing else
    // would, since a switched-off volume reports no exit.
    const Edge* edge = _edge.get();
    if ((edge && !edge->isActiveAndEnabled()) || (!edge && _isEdgeClimbing)) letGoOfEdge();
    // The same for rope segments: a switched-off segment is no longer touched or held.
    std::erase_if(_collidedRopeBits, [](const RopeBit& bit) {
        const Rope* r = bit.Object.get();
        return !r || !r->isActiveAndEnabled();
    });
    Rope* held = _handGrabbedRope.Object.get();
    if (held && !held->isActiveAndEnabled()) {
        _freeTimedRope = held->Root();
        _handGrabbedRope = RopeBit{};
    }
    if (const Rope* r = _legGrabbedRope.get(); r && !r->isActiveAndEnabled()) _legGrabbedRope.reset();
    if (const Rope* r = _nearestHipRope.get(); r && !r->isActiveAndEnabled()) _nearestHipRope.reset();
}

void CharacterMotor::updateEdgePoints(const Edge& edge) {
    _lastEdgeRelevantPosition = transform().position();
    _lastLocalPointOnEdge = edge.transform().InverseTransformPoint(_lastEdgeRelevantPosition);
}

// Following a moving ledge: whatever the ledge did since the anchor was recorded (moved,
// turned), the character does too.
void CharacterMotor::updateEdge() {
    if (!IsHangingOnEdge()) return;
    const Edge& edge = *_edge;
    const Vector3 moved = edge.transform().TransformPoint(_lastLocalPointOnEdge) - _lastEdgeRelevantPosition;
    transform().SetPosition(transform().position() + moved);
    updateEdgePoints(edge);
}

// Hanging on a ledge the velocity is left alone; pushing toward the ledge after half a second
// of hanging starts the climb over it.
void CharacterMotor::applyEdgeClimbStart() {
    const Edge* edge = _edge.get();
    if (!edge || !(_hangTimer > 0.5f) || _isEdgeJumping || !(std::fabs(_movement) > 0.5f)) return;
    const Vector3 towardLedge = math::YawDirection(Angle - 90);
    if (_movement * glm::dot(edge->transform().forward(), towardLedge) > 0.5f && !_isEdgeClimbing) {
        _isEdgeClimbing = true;
        _edgeClimbProgress = 0;
    }
}

// Holding the hang height in place of gravity: the fall is damped near the hang height and
// never goes below it.
void CharacterMotor::applyEdgeHold(float dt) {
    engine::Rigidbody& body = *_body;
    if (_isEdgeClimbing) {
        body.velocity = Vector3(0);
        return;
    }
    _isEdgeJumping = false;
    Vector3 v = body.velocity;
    v.y -= Air.Gravity * dt;
    const float h = _edge->Top() + Climbing.EdgeHeight - height();
    Vector3 p = transform().position();
    // The step of the callback in progress: the fixed step, or the frame of a slowed character.
    if (p.y < h + 0.1f) v = math::MoveToward(v, Vector3(0), math::Clamp01(30 * engine::Time::deltaTime()));
    if (p.y < h) {
        p.y = h;
        transform().SetPosition(p);
    }
    body.velocity = v;
}

// The pull to the hang point while hanging, and the climbing motion while climbing.
void CharacterMotor::applyEdge(float dt) {
    if (_isEdgeClimbing) {
        // The climb moves the character only while the climbing animation plays: over one play
        // it rises 1.6 heights and moves one unit over the ledge.
        const engine::AnimatorStateInfo state = _animator->GetCurrentAnimatorStateInfo(0);
        if (!state.IsName("Climb")) return;
        if (const Edge* edge = _edge.get()) _lastEdgeRight = edge->transform().right();
        if (!(state.length > 0)) return;
        // One play of the state moves the whole way; a ledge volume deep enough to hold the
        // character after that must not carry it on upward.
        const float share = std::min(dt / state.length, 1 - _edgeClimbProgress);
        _edgeClimbProgress += share;
        const Vector3 step = (Vector3(0, 1, 0) * (height() * 1.6f) + _lastEdgeRight) * share;
        transform().SetPosition(transform().position() + step);
        if (_edgeClimbProgress >= 1) letGoOfEdge();
        return;
    }
    if (!IsHangingOnEdge()) return;
    _isEdgeJumping = false;
    const Vector3 target = _edge->TopPoint() + Vector3(0, 1, 0) * (Climbing.EdgeHeight - height());
    const Vector3 position = transform().position();
    Vector3 p = math::MoveToward(position, target, math::Clamp01(10 * dt));
    if (p.y < position.y) p.y = position.y;  // the pull never lowers the character
    transform().SetPosition(p);
}
