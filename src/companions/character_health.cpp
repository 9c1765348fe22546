#include "src/companions/character_health.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/math/math.h"
#include "src/ai/ai_controller.h"
#include "src/combat/attack.h"

namespace {
// Not std::clamp: a designer's negative MaxHealth must not make the bounds cross.
float ClampHealth(float v, float maxHealth) { return std::min(std::max(v, 0.0f), maxHealth); }
}  // namespace

void CharacterHealth::LateUpdate() {
    // Runs for the dead too: regeneration may lift a dead character above 0 again.
    Health = ClampHealth(Health + Regeneration * engine::Time::deltaTime(), MaxHealth);
}

void CharacterHealth::Deal(float amount) {
    if (!engine::math::Positive(Health)) return;
    Health = ClampHealth(Health - amount, MaxHealth);
    if (engine::math::Positive(Health)) return;

    gameObject().SendMessage("Die");
    // A dead enemy lies where it fell and blocks nobody; the player's body is left alone.
    if (gameObject().GetComponent<AIController>()) {
        if (auto* body = GetComponent<engine::Rigidbody>()) body->isKinematic = true;
        if (auto* capsule = GetComponent<engine::CapsuleCollider>()) capsule->SetEnabled(false);
    }
}

void CharacterHealth::OnHit(const Hit& hit) { Deal(hit.Damage); }

REFLECT_COMPONENT(CharacterHealth) {
    t.Doc("A character's hit points: hits and the Health command change them; at 0 \"Die\" goes to the object's components.");
    t.Field("Health", &CharacterHealth::Health, "hit points now, 0 to MaxHealth");
    t.Field("MaxHealth", &CharacterHealth::MaxHealth, "the most hit points");
    t.Field("Regeneration", &CharacterHealth::Regeneration, "hit points regained per second of game time");
    t.Method("Deal", &CharacterHealth::Deal);
    t.Message("OnHit", &CharacterHealth::OnHit);
}
