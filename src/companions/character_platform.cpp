#include "src/companions/character_platform.h"

#include <vector>

#include "engine/core/scene.h"
#include "engine/physics/collider.h"

using engine::Vector3;

engine::GameObject* CharacterPlatform::findPlatform(const Vector3& carry) {
    const Vector3 origin = transform().position() + carry + Vector3(0, 0.1f, 0);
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

namespace {
// Carries every rider once all frame steps have moved the platforms (Cycle moves in its frame
// step) and before any late step: the motor's ground probe in its late step then finds the
// deck where the rider stands, even on a lift moving several tenths of a unit a frame.
class PlatformRiders : public engine::SceneModule {
public:
    explicit PlatformRiders(engine::Scene& scene) : SceneModule(scene) {}
    void Add(CharacterPlatform* rider) { _riders.push_back(rider); }
    void Remove(CharacterPlatform* rider) { std::erase(_riders, rider); }
    void OnPostUpdate() override {
        for (size_t i = 0; i < _riders.size(); ++i) _riders[i]->Carry();
    }

private:
    std::vector<CharacterPlatform*> _riders;
};
}  // namespace

void CharacterPlatform::OnEnable() { scene().GetModule<PlatformRiders>().Add(this); }

void CharacterPlatform::OnDisable() {
    if (PlatformRiders* riders = scene().FindModule<PlatformRiders>()) riders->Remove(this);
}

void CharacterPlatform::Carry() {
    // The probe looks from where the platform stood on last frame has taken the character: a
    // lift moving several tenths of a unit a frame leaves the feet above its deck on the way
    // down, or inside it on the way up, where a probe from the feet would miss it.
    Vector3 carry(0);
    if (engine::GameObject* previous = _previousPlatform.get())
        carry = previous->transform().TransformPoint(_lastLocalPointOnPlatform) - _lastPlatformRelevantPosition;
    engine::GameObject* found = findPlatform(carry);
    if (found && found != _platform.get()) record(*found);
    _platform = found;

    engine::GameObject* platform = _platform.get();
    if (platform && platform == _previousPlatform.get()) {
        const Vector3 carried = platform->transform().TransformPoint(_lastLocalPointOnPlatform);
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
