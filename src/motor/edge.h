#pragma once
// Edge: a box-shaped trigger volume on the lip of a platform that characters catch, hang
// from and climb over. So far it only answers where its top is; catching and hanging are not
// built yet.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"

class Edge : public engine::Component {
public:
    // Highest world y of the box collider's world bounds (the object's y without one).
    float Top() const;
    // (object's world x, Top, object's world z).
    engine::Vector3 TopPoint() const;

    void Awake() override;

private:
    REFLECTED_FRIEND;
    engine::Ref<engine::BoxCollider> _box;
    engine::Vector3 _leftPoint{0};
    engine::Vector3 _rightPoint{0};
    bool _hasPoints = false;
};
