/*
 * Registers the fields of the three plain records under their member names, so that a swing's
 * settings, its optional trail material and the resulting hit can be reached by name; there is no
 * behaviour here.
 */
#include "src/combat/attack.h"

REFLECT_RECORD(Attack) {
    t.Field("AnimationState", &Attack::AnimationState);
    t.Field("AlternateAnimationState", &Attack::AlternateAnimationState);
    t.Field("Start", &Attack::Start);
    t.Field("HitDelay", &Attack::HitDelay);
    t.Field("Duration", &Attack::Duration);
    t.Field("Damage", &Attack::Damage);
    t.Field("IgnoreBehind", &Attack::IgnoreBehind);
    t.Field("Dash", &Attack::Dash);
    t.Field("IsStrongDash", &Attack::IsStrongDash);
    t.Field("HitPause", &Attack::HitPause);
    t.Field("HitPauseDelay", &Attack::HitPauseDelay);
    t.Field("TrailMaterialOverride", &Attack::TrailMaterialOverride);
}

REFLECT_RECORD(MaterialOverride) {
    // Both fields count: get() returns null while Use is false, whatever Material holds.
    t.Field("Use", &MaterialOverride::Use);
    t.Field("Material", &MaterialOverride::Material);
}

REFLECT_RECORD(Hit) {
    t.Field("Position", &Hit::Position);
    t.Field("Normal", &Hit::Normal);
    t.Field("Damage", &Hit::Damage);
    t.Field("Attacker", &Hit::Attacker);
    t.Field("HitPauseDuration", &Hit::HitPauseDuration);
    t.Field("HitPauseDelay", &Hit::HitPauseDelay);
}
