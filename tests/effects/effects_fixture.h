#pragma once
// Effects on the motor's scenario fixture: the real effect prefabs as inactive templates under
// the objects that use them, silent audio, and counts of the spawned copies by name.
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "src/combat/effect_spawn.h"
#include "tests/combat/combat_fixture.h"

namespace effects_test {

using motor_test::GameObject;
using motor_test::json;
using motor_test::Vector3;
using engine::test::Field;

// Counts the landings and hits its object is told of.
class Tally : public engine::Component {
public:
    int lands = 0, hits = 0;
    void OnLand(float) { ++lands; }
    void OnHit(const Hit&) { ++hits; }
};

class EffectsWorld : public combat_test::CombatWorld {
protected:
    void SetUp() override {
        CombatWorld::SetUp();
        engine::Audio::Init(engine::AudioBackendKind::Null);
        effects::ResetRandom();
    }
    void TearDown() override {
        CombatWorld::TearDown();
        engine::Audio::Reset();
    }
    // An inactive child instancing the effect prefab `file` (under prefabs/effects/).
    static json Template(const std::string& id, const std::string& file) {
        return {{"prefab", "prefabs/effects/" + file + ".json"}, {"id", id}, {"active", false}};
    }
    // The playing root objects named `name` (spawned effects are roots; copies whose time is up
    // are switched off and kept for reuse).
    std::vector<GameObject*> Roots(std::string_view name) const {
        std::vector<GameObject*> out;
        for (engine::Transform* t : scene->roots())
            if (t->gameObject().name() == name && !t->gameObject().destroyed() && t->gameObject().activeSelf())
                out.push_back(&t->gameObject());
        return out;
    }
    int Count(std::string_view name) const { return static_cast<int>(Roots(name).size()); }
    Tally& Count(GameObject& g) { return g.AddComponent<Tally>(); }
    // Frames for `seconds` of game time at the fixture's frame length.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / frame + 0.5)); }
};

}  // namespace effects_test
