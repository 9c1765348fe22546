/*
 * Turns the character's messages into pooled effect copies. Landings, steps and hits are spawned
 * and then left alone, whereas the slide effect is held in _slide and kept alive by a counter that
 * OnSlide refills and Update runs down. An empty template simply shows nothing.
 */
#include "src/combat/character_effects.h"

#include "engine/audio/audio_source.h"
#include "engine/core/scene.h"
#include "engine/render/particle_system.h"
#include "src/combat/effect_spawn.h"

void CharacterEffects::OnLand(float speed) {
    // A landing at exactly the threshold counts as hard.
    effects::Spawn(speed >= BigLandThreshold ? BigLand : SmallLand, transform().position());
}

void CharacterEffects::OnStep(engine::Vector3 position) { effects::Spawn(Step, position); }

// The member Hit, a template, hides the struct of the same name inside this class, hence ::Hit for
// the parameter.
void CharacterEffects::OnHit(const ::Hit& hit) { effects::Spawn(Hit, hit.Position); }

void CharacterEffects::OnSlide(engine::Vector3 position) {
    if (engine::GameObject* live = _slide.get()) {
        live->transform().SetPosition(position);
    } else if (Slide) {
        // Placed where the slide is from its first frame, so its first particles start there.
        _slide = effects::Spawn(Slide, position, -1);
    }
    // Refilled by each report. After the last one, Update takes it from 2 to 1 to 0, and the next
    // Update releases the effect.
    _slideCounter = 2;
}

void CharacterEffects::Start() {
    for (const auto* effect : {&BigLand, &SmallLand, &Step, &Slide, &Hit}) effects::Prepare(*effect);
}

void CharacterEffects::Update() {
    if (_slideCounter <= 0) releaseSlide();
    // Held just below zero once run out, so a long life never overflows it.
    if (_slideCounter > -1) --_slideCounter;
}

void CharacterEffects::OnDisable() {
    releaseSlide();
    _slideCounter = 0;
}

// Emptying _slide makes the next slide spawn its own copy while this one fades.
void CharacterEffects::releaseSlide() {
    if (engine::GameObject* live = _slide.get()) {
        if (auto* audio = live->GetComponent<engine::AudioSource>()) audio->Stop();
        // Its dust stops rising; what is already out settles during the afterlife.
        if (auto* particles = live->GetComponent<engine::ParticleSystem>()) particles->Stop();
        // The slide was spawned with a negative lifetime, which means no end; this gives it one,
        // and without it the copy would not return to the pool by itself.
        effects::Release(*live, kSlideAfterlife);
    }
    _slide.reset();
}

REFLECT_COMPONENT(CharacterEffects) {
    t.Doc("The dust, steps and sparks of one character; each effect is an inactive template child (prefabs/effects/) copied where it plays.");
    t.Field("BigLand", &CharacterEffects::BigLand, "template for a hard landing");
    t.Field("SmallLand", &CharacterEffects::SmallLand, "template for a soft landing");
    t.Field("Step", &CharacterEffects::Step, "template for a footstep");
    t.Field("Slide", &CharacterEffects::Slide, "looping template while sliding");
    t.Field("Hit", &CharacterEffects::Hit, "template where a hit lands on this character");
    t.Field("BigLandThreshold", &CharacterEffects::BigLandThreshold, "landing speed, units per second, from which a landing is hard");
    t.State("_slide", &CharacterEffects::_slide);
    t.State("_slideCounter", &CharacterEffects::_slideCounter);
    t.Message("OnLand", &CharacterEffects::OnLand);
    t.Message("OnStep", &CharacterEffects::OnStep);
    t.Message("OnSlide", &CharacterEffects::OnSlide);
    t.Message("OnHit", &CharacterEffects::OnHit);
}
