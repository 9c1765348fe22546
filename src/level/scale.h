#pragma once
// Scale: eases its object's local scale toward Target, a fraction Speed × dt of the remaining
// difference each frame; it never finishes while enabled. The Scale script command drives it.
#include "engine/core/component.h"
#include "engine/math/math.h"

class Scale : public engine::Component {
public:
    engine::Vector3 Target{1, 1, 1};  // local scale eased toward
    float Speed = 1;                  // fraction of the distance per second

    void Update() override;

private:
    REFLECTED_FRIEND;
};
