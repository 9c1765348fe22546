#pragma once
// Geometry helpers shared by the motor, ropes and turns.
#include "engine/math/math.h"

class Util {
public:
    Util() = delete;
    // Projection of `point` onto the infinite line through a and b (a and b must differ).
    static engine::Vector3 FindClosestToLine(const engine::Vector3& a, const engine::Vector3& b,
                                             const engine::Vector3& point) {
        return engine::math::ClosestPointOnLine(a, b, point);
    }
};
