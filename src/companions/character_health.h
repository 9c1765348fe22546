#pragma once
// CharacterHealth: a character's hit points. Hits and the level scripts' Health command take
// them away (or give them back) through Deal; they regenerate in game time every late step.
// When they run out, "Die" goes to the object's components, and a dead enemy (an object with
// an AIController) stops colliding with anything. The dead take no damage and cannot be
// healed through Deal.
#include "engine/core/component.h"

struct Hit;

class CharacterHealth : public engine::Component {
public:
    float Health = 100;
    float MaxHealth = 100;
    float Regeneration = 0;  // hit points per second of game time

    // Subtracts `amount` (a negative amount heals), keeping Health in [0, MaxHealth].
    void Deal(float amount);
    void OnHit(const Hit& hit);

    void LateUpdate() override;

private:
    REFLECTED_FRIEND;
};
