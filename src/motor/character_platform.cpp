/*
 * Finds the object under the character late in each frame and adds that object's movement since
 * the last frame to the character's own. The link between frames is one point, stored both in
 * world space and in the platform's local space. Transforming the local copy again shows where the
 * platform has taken it.
 */
#include "src/motor/character_platform.h"

#include "engine/physics/collider.h"

using engine::Vector3;

engine::GameObject* CharacterPlatform::findPlatform() {
    // The probe starts 0.1 above the feet, so it reaches Threshold minus 0.1 below them.
    const Vector3 origin = transform().position() + Vector3(0, 0.1f, 0);
    const int n = engine::Physics::Raycast(scene(), origin, Vector3(0, -1, 0), Threshold, std::span(_cache),
                                           engine::Physics::DefaultRaycastLayers,
                                           engine::QueryTriggerInteraction::Ignore);
    engine::GameObject* found = nullptr;
    for (int i = 0; i < n; ++i) {
        const engine::Collider* c = _cache[static_cast<size_t>(i)].collider;
        if (!c || c->isTrigger || &c->gameObject() == &gameObject()) continue;
        found = &c->gameObject();
    }
    return found;
}

void CharacterPlatform::record(const engine::GameObject& platform) {
    _lastPlatformRelevantPosition = transform().position();
    _lastLocalPointOnPlatform = platform.transform().InverseTransformPoint(_lastPlatformRelevantPosition);
}

void CharacterPlatform::LateUpdate() {
    engine::GameObject* found = findPlatform();
    // A new platform gets a fresh point first, so nothing measured on the old one is carried over.
    if (found && found != _platform.get()) record(*found);
    _platform = found;

    engine::GameObject* platform = _platform.get();
    if (platform && platform == _previousPlatform.get()) {
        const Vector3 carried = platform->transform().TransformPoint(_lastLocalPointOnPlatform);
        // Adding only the difference keeps the character's own walking: if the platform moved 0.2
        // along x, the character shifts by 0.2 from wherever it now stands.
        transform().SetPosition(transform().position() + (carried - _lastPlatformRelevantPosition));
        record(*platform);
    }
    _previousPlatform = _platform;
}

REFLECT_COMPONENT(CharacterPlatform) {
    t.Doc("Carries its character along with whatever it stands on (moving and turning platforms).");
    t.Field("Threshold", &CharacterPlatform::Threshold, "length of the downward probe from just above the feet, units");
    t.State("_platform", &CharacterPlatform::_platform);
    t.State("_previousPlatform", &CharacterPlatform::_previousPlatform);
    t.State("_lastLocalPointOnPlatform", &CharacterPlatform::_lastLocalPointOnPlatform);
    t.State("_lastPlatformRelevantPosition", &CharacterPlatform::_lastPlatformRelevantPosition);
}
