/*
 * Registers the fields of a swing, its trail material and the resulting hit under their names,
 * with the units a designer needs. An Attack describes the swing beforehand, while a Hit carries
 * the outcome to whoever receives the message.
 */
#include "src/combat/attack.h"

REFLECT_RECORD(Attack) {
    t.Field("AnimationState", &Attack::AnimationState, "the animation state that plays the swing");
    t.Field("AlternateAnimationState", &Attack::AlternateAnimationState, "a second accepted state (combo steps); empty: none");
    t.Field("Start", &Attack::Start, "normalised animation time (0 to 1) after which the swing begins");
    // Counted from the swing's beginning, not the animation's: a swing begun at 0.35 with a delay
    // of 0.1 can hit from 0.45. With a Duration of 0.6 it ends at 0.95, so a delay of 0.6 or more
    // leaves no time to hit.
    t.Field("HitDelay", &Attack::HitDelay, "animation lengths after the swing began before it can hit");
    t.Field("Duration", &Attack::Duration, "animation lengths after the swing began that it lasts");
    t.Field("Damage", &Attack::Damage, "hit points taken per hit");
    t.Field("IgnoreBehind", &Attack::IgnoreBehind, "characters behind the attacker are not hit");
    t.Field("Dash", &Attack::Dash, "forward dash distance at the swing, units; 0: none");
    t.Field("IsStrongDash", &Attack::IsStrongDash, "the dash knocks down the characters it meets");
    t.Field("HitPause", &Attack::HitPause, "seconds of real time the game freezes on a hit (with PerformPauses)");
    t.Field("HitPauseDelay", &Attack::HitPauseDelay, "seconds of real time from the hit to the pause");
    t.Field("TrailMaterialOverride", &Attack::TrailMaterialOverride, "the weapon trail's material during this swing");
}

REFLECT_RECORD(MaterialOverride) {
    t.Field("Use", &MaterialOverride::Use, "use Material instead of the trail's own");
    t.Field("Material", &MaterialOverride::Material, "the material shown");
}

REFLECT_RECORD(Hit) {
    t.Field("Position", &Hit::Position, "the weapon's position at the hit");
    // Hit::NormalBetween gives unit length except when both positions coincide, so a reader must
    // allow for a near-zero vector.
    t.Field("Normal", &Hit::Normal, "from the struck character toward the weapon");
    t.Field("Damage", &Hit::Damage, "hit points taken");
    t.Field("Attacker", &Hit::Attacker, "the striking character");
    t.Field("HitPauseDuration", &Hit::HitPauseDuration, "seconds of real time");
    t.Field("HitPauseDelay", &Hit::HitPauseDelay, "seconds of real time");
}
