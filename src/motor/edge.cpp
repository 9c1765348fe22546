/*
 * Offers the ledge to characters and tells them where to hold it. While a collider overlaps the
 * trigger, each enter and stay event hands the ledge to its motor through Grab, and the exit event
 * hands it to Release; colliders without a motor are ignored. The grip points are worked out once
 * in local space, then go through the transform on every call, so they follow a platform that
 * moves or turns.
 */
#include "src/motor/edge.h"

#include "engine/core/game_object.h"
#include "src/motor/motor.h"

void Edge::Awake() { _box = GetComponent<engine::BoxCollider>(); }

float Edge::Top() const {
    if (engine::BoxCollider* box = _box.get()) return box->bounds().max().y;
    return transform().position().y;
}

engine::Vector3 Edge::TopPoint() const {
    engine::Vector3 p = transform().position();
    return {p.x, Top(), p.z};
}

void Edge::setupPoints() {
    // The corners of a box of the collider's size around the origin (its centre offset is not
    // used), on the side over the ledge.
    const engine::Vector3 s = _box.get() ? _box->size : engine::Vector3(0);
    // A size of (1, 2, 4) gives (0.5, 1, 2) and (0.5, 1, -2). Once _hasPoints is set these are
    // kept, so a later change of the collider's size does not move them.
    _leftPoint = engine::Vector3(s.x / 2, s.y / 2, s.z / 2);
    _rightPoint = engine::Vector3(s.x / 2, s.y / 2, -s.z / 2);
    _hasPoints = true;
}

engine::Vector3 Edge::LeftPoint() {
    if (!_hasPoints) setupPoints();
    return transform().TransformPoint(_leftPoint);
}

engine::Vector3 Edge::RightPoint() {
    if (!_hasPoints) setupPoints();
    return transform().TransformPoint(_rightPoint);
}

void Edge::OnTriggerEnter(engine::Collider& other) {
    if (CharacterMotor* motor = other.GetComponent<CharacterMotor>()) motor->Grab(this);
}

void Edge::OnTriggerStay(engine::Collider& other) {
    if (CharacterMotor* motor = other.GetComponent<CharacterMotor>()) motor->Grab(this);
}

void Edge::OnTriggerExit(engine::Collider& other) {
    if (CharacterMotor* motor = other.GetComponent<CharacterMotor>()) motor->Release(this);
}

REFLECT_COMPONENT(Edge) {
    t.Doc("A ledge: a trigger box on a platform's lip, its local +x pointing over the ledge. The climb lifts the character 1.6 heights and one unit over the lip while it stays in the box: make the box reach over the block (`--check` tells).");
    t.State("_box", &Edge::_box);
    t.State("_leftPoint", &Edge::_leftPoint);
    t.State("_rightPoint", &Edge::_rightPoint);
    t.State("_hasPoints", &Edge::_hasPoints);
}
