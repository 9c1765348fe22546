#pragma once
// Cycle: shuttles its object between a home and an out position, steered by a wanted state
// that level scripts change. Only the wanted state exists so far; the motion is not built yet.
#include <cstdint>

#include "engine/core/component.h"

enum class CycleTarget : int32_t { Loop = 0, Home = 1, Out = 2 };

class Cycle : public engine::Component {
public:
    CycleTarget Target = CycleTarget::Loop;

private:
    REFLECTED_FRIEND;
};
