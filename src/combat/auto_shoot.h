#pragma once
// AutoShoot: makes a character attack whenever the nearest thing straight ahead of this object,
// within reach, is tagged "Flesh" (a turret-like enemy that strikes whoever walks into it).
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/physics/physics.h"

class CharacterMotor;

class AutoShoot : public engine::Component {
public:
    int32_t PointValue = 0;                 // reach in world units; 0 never attacks
    engine::Ref<CharacterMotor> Motor;      // the character made to attack

    void Update() override;

private:
    REFLECTED_FRIEND;
    std::array<engine::RaycastHit, 16> _hits{};
};
