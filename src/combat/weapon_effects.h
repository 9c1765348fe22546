#pragma once
// WeaponEffects: what a weapon shows when it is used. A swing spawns its flash at the weapon
// and gives the weapon's trail the swing's material; the trail is shown for the whole attack or
// combo; a strike spawns the hit effect where it landed and, with PerformPauses, starts the
// global hit pause that freezes the game for a moment.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "src/combat/attack.h"
#include "src/combat/trail.h"

class WeaponEffects : public engine::Component {
public:
    engine::Ref<engine::GameObject> Hit;     // where this weapon strikes
    engine::Ref<engine::GameObject> Attack;  // when a swing begins
    engine::Ref<::Trail> Trail;              // the weapon's trail
    bool PerformPauses = false;              // strikes start the global hit pause

    void OnAttack(const ::Attack& attack);
    void OnInitiateAttack();
    void OnFinishAttack();
    void OnHitTarget(const ::Hit& hit);
    // The templates' copies are made before the first frame, so no effect allocates in play.
    void Start() override;

private:
    REFLECTED_FRIEND;
};
