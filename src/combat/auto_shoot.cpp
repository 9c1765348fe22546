/*
 * Casts a ray forward each frame, picks the closest hit and presses the motor's attack input if
 * that hit is tagged "Flesh". The input is repeated every frame for as long as this holds.
 */
#include "src/combat/auto_shoot.h"

#include "engine/core/game_object.h"
#include "src/motor/motor.h"

void AutoShoot::Update() {
    CharacterMotor* motor = Motor.get();
    // A negative reach counts as 0 too.
    if (!motor || PointValue <= 0) return;
    const engine::Transform& t = transform();
    const int n = engine::Physics::Raycast(scene(), t.position(), t.forward(), static_cast<float>(PointValue), _hits);
    // The ray stops at the first thing it meets; only that one counts.
    const engine::RaycastHit* nearest = nullptr;
    for (int i = 0; i < n; ++i) {
        const engine::RaycastHit& h = _hits[static_cast<size_t>(i)];
        // Compares distances itself, so the order of the hits does not matter. A wall at 1.5 units
        // thus shields a "Flesh" object at 3.
        if (h.collider && (!nearest || h.distance < nearest->distance)) nearest = &h;
    }
    if (nearest && nearest->collider->gameObject().CompareTag("Flesh")) motor->InputAttack();
}

REFLECT_COMPONENT(AutoShoot) {
    t.Doc("Makes a character attack whenever the nearest thing straight ahead within reach is tagged \"Flesh\". The ray is cast from this object along its forward axis, so put it on a raised child (at chest height) of the character, not at its feet.");
    t.Field("PointValue", &AutoShoot::PointValue, "reach of the ray in units; 0 never attacks");
    t.Field("Motor", &AutoShoot::Motor, "the character made to attack");
}
