#pragma once
// Edge: a box-shaped trigger volume on the lip of a platform. A character whose collider is
// inside it may catch the ledge, hang from it with its head near the top, follow it when it
// moves, climb over it or jump off. The box's local +x axis points over the ledge and the
// grip line runs along its local z axis, at the +x, +y edge of a box of the collider's size
// centred on the object's origin.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"

class Edge : public engine::Component {
public:
    // Highest world y of the box collider's world bounds (the object's y without one).
    float Top() const;
    // (object's world x, Top, object's world z).
    engine::Vector3 TopPoint() const;
    // Grip points of the left and right hand, in world space.
    engine::Vector3 LeftPoint();
    engine::Vector3 RightPoint();

    void Awake() override;
    // Entering and staying put the ledge in the reach of a character; leaving takes it away.
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
    void setupPoints();

    engine::Ref<engine::BoxCollider> _box;
    engine::Vector3 _leftPoint{0};
    engine::Vector3 _rightPoint{0};
    bool _hasPoints = false;
};
