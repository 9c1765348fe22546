// WeaponEffects: the swing's flash and trail material, the trail over a whole attack, the
// strike's sparks and the hit pause; and a real strike with the sword prefab.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/render/mesh_renderer.h"
#include "src/combat/hit_pause_manager.h"
#include "src/combat/weapon_effects.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace effects_test;

// A blade object with WeaponEffects over the real templates and a trail child.
class WeaponFx : public EffectsWorld {
protected:
    void Build(bool pauses) {
        objects.push_back(
            {{"id", "blade"},
             {"name", "blade"},
             {"position", {1, 1.2, 0}},
             {"components", json::array({{{"type", "WeaponEffects"},
                                          {"Hit", {{"ref", "sparks"}}},
                                          {"Attack", {{"ref", "flash"}}},
                                          {"Trail", {{"ref", "trail"}, {"component", "Trail"}}},
                                          {"PerformPauses", pauses}}})},
             {"children", {Template("sparks", "hit_sparks"), Template("flash", "swing_flash"),
                           {{"id", "trail"},
                            {"name", "trail"},
                            {"components", json::array({{{"type", "MeshRenderer"}, {"material", {{"color", {0, 0, 1, 1}}}}},
                                                        {{"type", "Trail"}}})}}}}});
        Load();
        blade = &Object("blade");
        trail = Object("trail").GetComponent<Trail>();
        renderer = Object("trail").GetComponent<engine::MeshRenderer>();
    }
    static Attack WithOverride(const engine::Color& c) {
        Attack a;
        a.TrailMaterialOverride.Use = true;
        a.TrailMaterialOverride.Material.color = c;
        return a;
    }
    GameObject* blade = nullptr;
    Trail* trail = nullptr;
    engine::MeshRenderer* renderer = nullptr;
};

TEST_F(WeaponFx, TheTrailIsShownForTheWholeAttackAndTakesEachSwingsMaterial) {
    Build(false);
    const engine::Material own = renderer->material;
    blade->SendMessage("OnInitiateAttack");
    EXPECT_TRUE(trail->IsShown());
    const engine::Color gold(1, 0.7f, 0.2f, 1), red(1, 0, 0, 1);
    blade->SendMessage("OnAttack", WithOverride(gold));
    EXPECT_EQ(renderer->material.color, gold);
    ASSERT_EQ(Count("Swing Flash"), 1);
    EXPECT_EQ(Roots("Swing Flash")[0]->transform().position(), Vector3(1, 1.2f, 0));
    blade->SendMessage("OnAttack", WithOverride(red));
    EXPECT_EQ(renderer->material.color, red);
    // A swing without an override shows the trail's own material again.
    blade->SendMessage("OnAttack", Attack{});
    EXPECT_EQ(renderer->material, own);
    EXPECT_EQ(Count("Swing Flash"), 3);
    blade->SendMessage("OnFinishAttack");
    EXPECT_FALSE(trail->IsShown());
}

TEST_F(WeaponFx, AStrikeSparksWhereItLandsAndPausesOnlyWhenAsked) {
    for (bool pauses : {false, true}) {
        SCOPED_TRACE(pauses ? "PerformPauses" : "no pauses");
        HitPauseManager::Reset();
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        Build(pauses);
        Frames(3);
        blade->SendMessage("OnHitTarget", Hit(Vector3(2, 1, 0.5f), Vector3(1, 0, 0), 10, nullptr, 0.25f, 0.04f));
        ASSERT_EQ(Count("Hit Sparks"), 1);
        EXPECT_EQ(Roots("Hit Sparks")[0]->transform().position(), Vector3(2, 1, 0.5f));
        EXPECT_FLOAT_EQ(HitPauseManager::_duration, pauses ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(HitPauseManager::_start, pauses ? engine::Time::realtimeSinceStartup() + 0.04f : 0.0f);
    }
}

// A real strike: the attacker carries the sword prefab (its effects pause the game) and, on its
// own object, a second WeaponEffects that pauses too; the struck character has its own effects.
class Strike : public EffectsWorld {
protected:
    void SetUp() override {
        EffectsWorld::SetUp();
        Floor();
        json& a = Fighter("attacker", Vector3(0, 0, 0), {{"Angle", 90}});
        a["components"].push_back({{"type", "WeaponEffects"}, {"PerformPauses", true}});
        json& t = Hero("target", Vector3(1.1f, 0, 0), {{"Angle", 90}, {"Direction", "Left"}});
        t["components"].push_back({{"type", "CharacterEffects"}, {"Hit", {{"ref", "targetHit"}}}});
        t["children"] = json::array({Template("targetHit", "hit_body")});
        Load();
        Settle();
        log = &Count(Object("target"));
    }
    Tally* log = nullptr;
};

TEST_F(Strike, OneStrikeSparksFreezesTheGameOnceAndTheBladeLeavesARibbon) {
    Trail& ribbon = *Object("attackerSword/trail").GetComponent<Trail>();
    const engine::Mesh& mesh = Object("attackerSword/trail").GetComponent<engine::MeshRenderer>()->GetMesh();
    bool ribbonDrawn = false;
    int n0 = 0;
    const int n = FramesUntil([&] { ribbonDrawn |= !mesh.triangles().empty(); return log->hits > 0; }, 120,
                              [&] { if (n0++ == 0) Motor("attacker").InputAttack(); });
    ASSERT_GT(n, 0) << "the swing never struck";
    EXPECT_EQ(log->hits, 1);
    EXPECT_TRUE(ribbon.IsShown());
    EXPECT_TRUE(ribbonDrawn || !mesh.triangles().empty());
    EXPECT_EQ(Count("Hit Sparks"), 1);
    EXPECT_EQ(Count("Body Hit"), 1);
    // Both effects asked for the pause of this one strike: the second call restarted the same
    // pause, it did not add to it.
    const float struckAt = engine::Time::realtimeSinceStartup();
    const Attack& swing = Field<Attack>(WeaponOf("attacker"), "_attack");
    EXPECT_FLOAT_EQ(HitPauseManager::_start, struckAt + swing.HitPauseDelay);
    EXPECT_FLOAT_EQ(HitPauseManager::_duration, swing.HitPause);
    // The game freezes after the delay for the pause's length of real time, then runs again.
    int frozen = 0;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        frozen += engine::Time::timeScale() == 0;
    }
    EXPECT_NEAR(frozen, swing.HitPause * 60, 1.5);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    // Once the attack is over the ribbon fades and empties.
    Frames(120);
    EXPECT_FALSE(ribbon.IsShown());
    EXPECT_TRUE(mesh.triangles().empty());
}

}  // namespace
