#pragma once
// CharacterPlatform: carries its character along with whatever it stands on. Each frame, after
// the frame steps have moved the platforms and before the late steps, a
// short ray down from just above the feet finds the object stood on; on the same object as in
// the previous frame, the character moves with the point of that object it stood on, so
// both the object's translation and its rotation carry it (its facing is left alone). The
// first frame on a new object only records where the character stands on it.
#include <array>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"

class CharacterPlatform : public engine::Component {
public:
    float Threshold = 0.2f;  // length of the downward probe

    // Follows the platform stood on; called once a frame between the frame and late steps.
    void Carry();

    void OnEnable() override;
    void OnDisable() override;

private:
    REFLECTED_FRIEND;
    // The object below the feet once they are moved by `carry`.
    engine::GameObject* findPlatform(const engine::Vector3& carry);
    void record(const engine::GameObject& platform);

    engine::Ref<engine::GameObject> _platform;
    engine::Ref<engine::GameObject> _previousPlatform;
    engine::Vector3 _lastLocalPointOnPlatform{0};
    engine::Vector3 _lastPlatformRelevantPosition{0};
    std::array<engine::RaycastHit, 16> _cache{};
};
