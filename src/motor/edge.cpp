#include "src/motor/edge.h"

#include "engine/core/game_object.h"

void Edge::Awake() { _box = GetComponent<engine::BoxCollider>(); }

float Edge::Top() const {
    if (engine::BoxCollider* box = _box.get()) return box->bounds().max().y;
    return transform().position().y;
}

engine::Vector3 Edge::TopPoint() const {
    engine::Vector3 p = transform().position();
    return {p.x, Top(), p.z};
}

REFLECT_COMPONENT(Edge) {
    t.State("_box", &Edge::_box);
    t.State("_leftPoint", &Edge::_leftPoint);
    t.State("_rightPoint", &Edge::_rightPoint);
    t.State("_hasPoints", &Edge::_hasPoints);
}
