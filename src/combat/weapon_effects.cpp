/*
 * Answers the messages a Weapon sends with flashes, trail changes and hit pauses, keeping no state
 * of its own. The use messages switch the trail on and off, while OnAttack comes with each swing,
 * so the material can change between combo steps while the trail stays shown.
 */
#include "src/combat/weapon_effects.h"

#include "src/combat/effect_spawn.h"
#include "src/combat/hit_pause_manager.h"

void WeaponEffects::Start() {
    effects::Prepare(Hit);
    effects::Prepare(Attack);
}

void WeaponEffects::OnAttack(const ::Attack& attack) {
    effects::Spawn(Attack, transform().position());
    // A swing without an override passes null, which brings back the renderer's own material after
    // an earlier step's.
    if (::Trail* trail = Trail.get()) trail->SetMaterialOverride(attack.TrailMaterialOverride.get());
}

void WeaponEffects::OnInitiateAttack() {
    if (::Trail* trail = Trail.get()) trail->Show();
}

void WeaponEffects::OnFinishAttack() {
    // Only sets the fade's target, so the ribbon fades out after the attack ends.
    if (::Trail* trail = Trail.get()) trail->Hide();
}

void WeaponEffects::OnHitTarget(const ::Hit& hit) {
    effects::Spawn(Hit, hit.Position);
    if (PerformPauses) HitPauseManager::Pause(hit.HitPauseDuration, hit.HitPauseDelay);
}

REFLECT_COMPONENT(WeaponEffects) {
    t.Doc("What a weapon shows when used: a flash per swing, its trail during attacks, the hit effect and, with PerformPauses, the hit pause.");
    t.Field("Hit", &WeaponEffects::Hit, "template where this weapon strikes");
    t.Field("Attack", &WeaponEffects::Attack, "template when a swing begins");
    t.Field("Trail", &WeaponEffects::Trail, "the weapon's trail");
    t.Field("PerformPauses", &WeaponEffects::PerformPauses, "strikes start the global hit pause that freezes the game for a moment");
    // These names must match the strings Weapon sends.
    t.Message("OnAttack", &WeaponEffects::OnAttack);
    t.Message("OnInitiateAttack", &WeaponEffects::OnInitiateAttack);
    t.Message("OnFinishAttack", &WeaponEffects::OnFinishAttack);
    t.Message("OnHitTarget", &WeaponEffects::OnHitTarget);
}
