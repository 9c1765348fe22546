#pragma once
// Turn: a trigger volume at a corner of the walking path. A character walking in along one
// arm previews the other arm's path angle (the camera follows it) and is switched onto that
// arm once it passes the turn's centre; walking back through restores the earlier path.
#include "engine/core/component.h"
#include "engine/math/math.h"

class Turn : public engine::Component {
public:
    float Enter = -90;  // yaw of the enter arm, relative to the object's yaw
    float Exit = 180;   // yaw of the exit arm, relative to the object's yaw

    float EnterAngle() const;
    float ExitAngle() const;
    // Horizontal unit directions from the centre out along each arm.
    engine::Vector3 EnterDirection() const { return engine::math::YawDirection(EnterAngle()); }
    engine::Vector3 ExitDirection() const { return engine::math::YawDirection(ExitAngle()); }

    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
    float yaw() const;
};
