// Level scripts that set themselves off are cut after a fixed number of rounds with one error,
// and copies made at run time keep to the scene's object limit.
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "src/companions/character_inventory.h"
#include "src/scripting/executable.h"
#include "src/scripting/script_guard.h"
#include "tests/support/test_support.h"

namespace {

class RunawayScripts : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
    }
    void TearDown() override {
        scene.reset();
        engine::Scene::SetObjectLimit(limit);
        engine::Time::Reset();
    }
    void Load(const char* path) {
        engine::LoadResult r = engine::SceneLoader::AddScene(*scene, path);
        ASSERT_TRUE(r.ok) << r.error;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Step(1.0 / 60.0);
    }

    std::unique_ptr<engine::Scene> scene;
    size_t limit = engine::Scene::objectLimit();
};

TEST_F(RunawayScripts, ADeathScriptThatKillsItsObjectStopsAfterTheLastRound) {
    Load("scenes/test_death_loop.json");
    engine::test::ExpectLogError cut("OnDeath on 'Doomed'");
    scene->FindById("doomed")->SendMessage("Die");
    EXPECT_EQ(cut.count(), 1);
    // Round 0 is the death itself; every further round was set off by the one before.
    EXPECT_EQ(scene->FindById("tally")->GetComponent<CharacterInventory>()->Count("round"),
              ScriptGuard::kMaxGeneration + 1);
    // A later death is a new chain, cut again without another report.
    Frames(1);
    scene->FindById("doomed")->SendMessage("Die");
    EXPECT_EQ(scene->FindById("tally")->GetComponent<CharacterInventory>()->Count("round"),
              2 * (ScriptGuard::kMaxGeneration + 1));
    EXPECT_EQ(cut.count(), 1);
}

TEST_F(RunawayScripts, AnEnterScriptThatClonesItsVolumeStopsGrowing) {
    Load("scenes/test_clone_loop.json");
    engine::test::ExpectLogError cut("'Spawner'");
    Frames(20);
    const size_t afterCut = scene->objectCount();
    Frames(20);
    EXPECT_EQ(scene->objectCount(), afterCut);
    EXPECT_LT(afterCut, 200u) << afterCut;
    EXPECT_GE(cut.count(), 1);
    EXPECT_LE(cut.count(), 3);  // each limit once at most
}

TEST_F(RunawayScripts, CopiesMadeAtRunTimeKeepToTheObjectLimit) {
    Load("scenes/test_clone_loop.json");
    engine::GameObject& spawner = *scene->FindById("spawner");
    // The spawner is two objects (its core below it): one copy fits, a second does not.
    const size_t cap = scene->objectCount() + 3;
    engine::Scene::SetObjectLimit(cap);
    EXPECT_NE(scene->Instantiate(spawner), nullptr);
    engine::test::ExpectLogError refused("past " + std::to_string(cap) + " objects");
    EXPECT_NE(scene->Instantiate(*scene->FindById("core")), nullptr);
    EXPECT_EQ(scene->Instantiate(spawner), nullptr);
}

}  // namespace
