#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "src/companions/character_health.h"
#include "src/companions/character_inventory.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using namespace game_test;

namespace {
using LevelLookTest = GameWorld;
}  // namespace

TEST_F(LevelLookTest, NoScenerySlabHidesACharacterLyingOnAnyFloor) {
    // A body lies on whatever floor it died on (a pit's floor included); the far ground and
    // hills behind the path must not reach over any floor of the level, or they hide it.
    Load("scenes/game.json");
    std::vector<const MeshRenderer*> backdrop;
    scene.ForEachObject([&](GameObject& g) {
        if (g.transform().IsChildOf(Obj("backdrop").transform()))
            if (auto* m = g.GetComponent<MeshRenderer>()) backdrop.push_back(m);
    });
    ASSERT_GT(backdrop.size(), 10u);
    int floors = 0;
    for (Transform* child : Obj("level").transform().children()) {
        GameObject& g = child->gameObject();
        auto* mesh = g.GetComponent<MeshRenderer>();
        auto* box = g.GetComponent<BoxCollider>();
        if (!mesh || !box || box->isTrigger) continue;
        ++floors;
        Bounds top = mesh->bounds();
        for (float fx : {0.1f, 0.5f, 0.9f})
            for (float fz : {0.25f, 0.5f, 0.75f}) {
                // Anything of it over the floor, up to a standing character's height, hides
                // the body from the camera above.
                for (float up : {0.1f, 0.3f, 0.6f, 1.0f, 1.8f}) {
                    Vector3 p(top.min().x + top.size().x * fx, top.max().y + up, top.min().z + top.size().z * fz);
                    for (const MeshRenderer* m : backdrop)
                        EXPECT_FALSE(m->bounds().Contains(p)) << m->gameObject().name() << " covers " << g.name()
                                                              << " at " << p.x << ", " << p.y << ", " << p.z;
                }
            }
    }
    EXPECT_GT(floors, 20);
}

TEST_F(LevelLookTest, ADeathIsSeenThenTheScreenDimsBeforeTheReload) {
    Load("scenes/game.json");
    Frames(160);
    ui().Play(false);
    CloseFullScreenAd();
    Seconds(3);
    ASSERT_TRUE(Obj("player").activeInHierarchy());
    CanvasGroup& cover = Comp<CanvasGroup>("deathDim");
    EXPECT_EQ(cover.alpha, 0.0f);
    Obj("player").SendMessage("Die");
    Seconds(0.5);
    EXPECT_EQ(cover.alpha, 0.0f);  // the fall first, in full light
    Seconds(0.7);
    EXPECT_GT(cover.alpha, 0.2f);
    EXPECT_LT(cover.alpha, 0.6f);
    Obj("player").SendMessage("Die");  // a second "Die" neither restarts nor speeds it
    Seconds(1.0);
    EXPECT_NEAR(cover.alpha, 0.6f, 1e-5f);
    EXPECT_FALSE(cover.blocksRaycasts);
    // The reload three seconds after the death brings a clear screen.
    Seconds(1.5);
    EXPECT_EQ(Comp<CanvasGroup>("deathDim").alpha, 0.0f);
}

TEST_F(LevelLookTest, TheHudFollowsThePlayersHealthKeysAndCoins) {
    Load("scenes/game.json");
    Frames(160);
    ui().Play(false);
    Seconds(3);
    auto fill = [&] { return Comp<RectTransform>("playerHealthFill").anchorMax.x; };
    EXPECT_NEAR(fill(), 1, 1e-5f);
    EXPECT_EQ(Comp<Text>("keyCount").text, "Keys: 0");
    EXPECT_EQ(Comp<Text>("coinCount").text, "Coins: 0");
    Comp<CharacterHealth>("player").Deal(Comp<CharacterHealth>("player").MaxHealth / 4);
    Comp<CharacterInventory>("player").Add({"key", 1});
    ui().RewardedVideoMethod();  // a rewarded ad watched from the menu pays coins
    Frame();
    EXPECT_NEAR(fill(), 0.75f, 1e-3f);
    EXPECT_EQ(Comp<Text>("keyCount").text, "Keys: 1");
    EXPECT_EQ(Comp<Text>("coinCount").text, "Coins: 100");
}
