// The registry of live characters and its sight tests.
#include "engine/core/camera.h"
#include "src/ai/ai_controller.h"
#include "src/input/player_controller.h"
#include "src/companions/character_side.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

// Checks the static registry in Characters and the queries of a Character record: sides, heights
// and sight. A test first queues object descriptions, then calls Load, and only after that looks
// up objects and motors by id. The assertions read the shared list, dictionary and MainPlayer
// directly, next to the results of All and Get, so that stored state and filtered state can be
// told apart. Sight builds on the same fixture with a camera, and the parameterised classes run
// one test body over a table of cases.
class Registry : public MotorWorld {
protected:
    // The order of the Hero calls matters: the tests expect the list as a, b, c and use index 1
    // for b.
    void Three() {
        Floor();
        Hero("a", Vector3(-2, 0, 0));
        Hero("b", Vector3(0, 0, 0));
        Hero("c", Vector3(2, 0, 0));
        Load();
    }
    // Reads the stored list as it is, so a character that has died still shows here until it is
    // unregistered.
    std::vector<std::string> Listed() {
        std::vector<std::string> ids;
        for (const Character& c : Characters::list) ids.push_back(c.Object->sceneId());
        return ids;
    }
    // Goes through All, which filters at the time of the call; comparing with Listed shows whether
    // an entry was skipped or really removed.
    std::vector<std::string> Alive() {
        std::vector<std::string> ids;
        for (const Character& c : Characters::All()) ids.push_back(c.Object->sceneId());
        return ids;
    }
};

TEST_F(Registry, ReRegisteringRefreshesTheEntryInPlace) {
    Three();
    ASSERT_EQ(Listed(), (std::vector<std::string>{"a", "b", "c"}));
    // Held by value and taken before the side is added, so the later checks can tell a copy from a
    // live view.
    const Character before = Characters::Get(&Object("b"));
    Object("b").AddComponent<CharacterSide>().Side = 3;
    // The first call has a new side to pick up, the second has nothing new; neither may append a
    // duplicate or move b from the middle.
    Characters::Register(&Motor("b"));
    Characters::Register(&Motor("b"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(Characters::list[1].HasSide);
    EXPECT_EQ(Characters::list[1].Side, 3);
    EXPECT_EQ(Characters::Get(&Object("b")).Side, 3);
    // A record is a snapshot.
    EXPECT_FALSE(before.HasSide);
    EXPECT_EQ(before.Side, 0);

    Characters::Unregister(&Motor("b"));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "c"}));
    // Looks in the dictionary directly, because Get would cache a fresh record and hide a stale or
    // missing one.
    EXPECT_EQ(Characters::dictionary.count(Object("b").id()), 0u);
    Characters::Unregister(nullptr);
    Characters::Register(nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(Registry, AllSkipsTheDeadAtOnceAndTheLateStepUnregistersThem) {
    Three();
    // No frame runs between this and the next check, so the filtering cannot depend on the late
    // step.
    Motor("b").IsAlive = false;
    EXPECT_EQ(Alive(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Listed().size(), 3u);
    Frames(1);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(Registry, GetCachesARecordOfACharacterThatNeverRegistered) {
    Floor();
    Hero("ghost", Vector3(0, 0, 0), {{"IsAlive", false}});
    objects.push_back({{"id", "rock"}});
    Load();
    Frames(1);
    EXPECT_TRUE(Characters::list.empty());
    const Character c = Characters::Get(&Object("ghost"));
    EXPECT_EQ(c.Object.get(), &Object("ghost"));
    EXPECT_EQ(c.Motor.get(), &Motor("ghost"));
    // The dictionary may hold a record that the list lacks: Get fills the lookup cache without
    // making the character a registered one.
    EXPECT_EQ(Characters::dictionary.size(), 1u);
    EXPECT_TRUE(Characters::list.empty());
    EXPECT_TRUE(Alive().empty());
    // An object without a motor gives an empty record and caches nothing.
    EXPECT_EQ(Characters::Get(&Object("rock")).Object.get(), nullptr);
    EXPECT_EQ(Characters::dictionary.size(), 1u);
}

TEST_F(Registry, MainPlayerIsTakenFromThePlayersRegistrationOnlyWhileEmpty) {
    Floor();
    Hero("enemy", Vector3(-2, 0, 0));
    Hero("player", Vector3(0, 0, 0));
    Hero("second", Vector3(2, 0, 0));
    // Index 0 is the floor, so the heroes start at 1: here 2 is "player" and 3 is "second". The
    // controllers must be in the descriptions before Load.
    objects[2]["components"].push_back({{"type", "PlayerController"}});
    objects[3]["components"].push_back({{"type", "PlayerController"}});
    Load();
    EXPECT_EQ(Characters::MainPlayer.Object.get(), &Object("player"));
    // "second" also has a PlayerController, but the slot is taken, so registering it again must
    // not replace the first player.
    Characters::Register(&Motor("second"));
    EXPECT_EQ(Characters::MainPlayer.Object.get(), &Object("player"));
    // Destroying the object empties the reference in MainPlayer at once, which opens the slot for
    // the next player that registers.
    scene->DestroyImmediate(&Object("player"));
    EXPECT_EQ(Characters::MainPlayer.Object.get(), nullptr);
    Characters::Register(&Motor("second"));
    EXPECT_EQ(Characters::MainPlayer.Object.get(), &Object("second"));
}

struct SideCase {
    const char* name;
    int sideA, sideB;  // -1: no CharacterSide
    bool aiA, aiB;
    bool same;
};
class RegistrySides : public Registry, public ::testing::WithParamInterface<SideCase> {};

TEST_P(RegistrySides, SidesDecideAndTheAIFallsBack) {
    const SideCase& c = GetParam();
    Floor();
    Hero("a", Vector3(-1, 0, 0));
    Hero("b", Vector3(1, 0, 0));
    // Zero counts as a real side; a negative number leaves the component out altogether.
    if (c.sideA >= 0) objects[1]["components"].push_back({{"type", "CharacterSide"}, {"Side", c.sideA}});
    if (c.sideB >= 0) objects[2]["components"].push_back({{"type", "CharacterSide"}, {"Side", c.sideB}});
    if (c.aiA) objects[1]["components"].push_back({{"type", "AIController"}});
    if (c.aiB) objects[2]["components"].push_back({{"type", "AIController"}});
    Load();
    const Character a = Characters::Get(&Object("a")), b = Characters::Get(&Object("b"));
    // Asked both ways round, since the answer must not depend on which record makes the call.
    EXPECT_EQ(a.IsSameSide(b), c.same);
    EXPECT_EQ(b.IsSameSide(a), c.same);
}

// With two sides the numbers alone decide: 2 and 2 match though just one has an AI, 1 and 2 differ
// though both have one. If either side is missing, a lone side number is ignored and two AI
// characters count as allies, while an AI and a character without one do not.
INSTANTIATE_TEST_SUITE_P(Cases, RegistrySides,
                         ::testing::Values(SideCase{"EqualSides", 2, 2, false, true, true},
                                           SideCase{"DifferentSides", 1, 2, true, true, false},
                                           SideCase{"OneSideBothEnemies", 1, -1, true, true, true},
                                           SideCase{"OneSideEnemyAndPlayer", 1, -1, true, false, false},
                                           SideCase{"NoSidesEnemies", -1, -1, true, true, true},
                                           SideCase{"NoSidesEnemyAndPlayer", -1, -1, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Registry, PositionAtHeightIsAFractionOfTheCapsuleInWorldUnits) {
    Floor();
    json& big = Hero("big", Vector3(0, 0, 0));
    big["scale"] = {2, 2, 2};
    objects.push_back({{"id", "plain"}, {"position", {1, 2, 3}}});
    Load();
    const Character c = Characters::Get(&Object("big"));
    // The capsule is 1.8 high and the scale is 2, so half the height is 0.5 × 1.8 × 2 = 1.8 above
    // the feet.
    EXPECT_NEAR(c.PositionAtHeight(0.5f).y, 1.8f, 1e-5f);
    EXPECT_NEAR(c.PositionAtHeight(0).y, 0, 1e-5f);
    Character plain;
    plain.Object = &Object("plain");
    // Without a motor there is no capsule to measure, so the fraction is added as plain units: 2 +
    // 0.5 = 2.5. Without an object the result is the zero vector.
    EXPECT_EQ(plain.PositionAtHeight(0.5f), Vector3(1, 2.5f, 3));
    EXPECT_EQ(Character{}.PositionAtHeight(1), Vector3(0));
}

class Sight : public Registry {
protected:
    // A camera at (0, 1, -10) looking along +z, and a character at the origin.
    void Scene(const std::function<void()>& more = {}) {
        objects.push_back({{"id", "camera"},
                           {"tag", "MainCamera"},
                           {"position", {0, 1, -10}},
                           {"components", json::array({{{"type", "Camera"}, {"fieldOfView", 60}}})}});
        Hero("hero", Vector3(0, 0, 0));
        // Runs before Load so that whatever the callback queues becomes part of the same scene.
        if (more) more();
        Load();
        // Fixes the aspect ratio at 16:9, on which both the viewport conversion and the horizontal
        // margin depend.
        engine::Screen::SetSize(1280, 720);
        camera = Object("camera").GetComponent<engine::Camera>();
        hero = Characters::Get(&Object("hero"));
    }
    // The world point at a viewport point `distance` in front of the camera.
    Vector3 At(float vx, float vy, float distance = 10) {
        return camera->ViewportToWorldPoint(Vector3(vx, vy, distance));
    }
    // Stays null, and hero stays empty, until Scene has run; At needs the camera.
    engine::Camera* camera = nullptr;
    Character hero;
};

// vx and vy are viewport coordinates, with 0 to 1 on screen. delta widens that range, or narrows
// it when negative: at -0.01 the lower limit rises to 0.01, so 0.02 is seen and 0.005 is not.
struct EdgeCase {
    const char* name;
    float vx, vy, delta;
    bool seen;
};
class SightEdges : public Sight, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(SightEdges, TheMarginIsTheSameNumberOfPixelsOnBothAxes) {
    const EdgeCase& c = GetParam();
    Scene();
    // At turns the viewport point into a world point and CanSeePosition projects it back. With
    // delta 0.01 the right limit is 1.005625, which lies between the cases 1.0055 and 1.0058.
    EXPECT_EQ(hero.CanSeePosition(At(c.vx, c.vy), c.delta), c.seen);
}

// A margin of 0.01 screen heights is 0.005625 screen widths on a 1280 × 720 screen.
INSTANTIATE_TEST_SUITE_P(Cases, SightEdges,
                         ::testing::Values(EdgeCase{"Centre", 0.5f, 0.5f, 0, true},
                                           EdgeCase{"JustInsideTheRightEdge", 0.9999f, 0.5f, 0, true},
                                           EdgeCase{"JustOutsideTheRightEdge", 1.0001f, 0.5f, 0, false},
                                           EdgeCase{"WithinTheHorizontalMargin", 1.0055f, 0.5f, 0.01f, true},
                                           EdgeCase{"BeyondTheHorizontalMargin", 1.0058f, 0.5f, 0.01f, false},
                                           EdgeCase{"WithinTheVerticalMargin", 0.5f, -0.0098f, 0.01f, true},
                                           EdgeCase{"BeyondTheVerticalMargin", 0.5f, -0.0102f, 0.01f, false},
                                           EdgeCase{"InsideANegativeMargin", 0.5f, 0.02f, -0.01f, true},
                                           EdgeCase{"OutsideANegativeMargin", 0.5f, 0.005f, -0.01f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sight, APointBehindTheCameraIsNeverSeen) {
    Scene();
    // The point lies on the camera's axis, 10 units behind it, and the margin is huge, so nothing
    // but the depth can rule it out.
    EXPECT_FALSE(hero.CanSeePosition(Vector3(0, 1, -20), 10));
}

struct WallCase {
    const char* name;
    float gap;  // how far before the point the wall's camera-facing side is
    int layer;
    bool trigger;
    bool seen;
};
class SightWalls : public Sight, public ::testing::WithParamInterface<WallCase> {};

TEST_P(SightWalls, OnlySolidSceneryMoreThanHalfAUnitBeforeThePointHidesIt) {
    const WallCase& c = GetParam();
    // The point is the hero's middle, (0, 0.9, 0); the wall is 0.2 thick and wide.
    Scene([&] {
        // The centre is half the thickness behind the facing side: a gap of 0.4 puts the wall from
        // z = -0.4 to -0.2. At 6 by 6 it covers the whole line of sight to the point.
        json& wall = Box("wall", Vector3(0, 0.9f, -c.gap + 0.1f), Vector3(6, 6, 0.2f), Vector3(0), c.layer);
        wall["components"][0]["isTrigger"] = c.trigger;
    });
    EXPECT_EQ(hero.IsInSight(0.5f, 0.1f), c.seen);
}

// The first two cases straddle the half-unit tolerance. The last two stand 3 units before the
// point, well beyond it, so the layer or the trigger flag alone keeps the point visible.
INSTANTIATE_TEST_SUITE_P(Cases, SightWalls,
                         ::testing::Values(WallCase{"EndingFourTenthsBefore", 0.4f, 0, false, true},
                                           WallCase{"EndingSixTenthsBefore", 0.6f, 0, false, false},
                                           WallCase{"OnAnotherLayer", 3, 9, false, true},
                                           WallCase{"ATrigger", 3, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaves out Scene on purpose, so no object carries the MainCamera tag. The queries must then
// answer false or zero, and an empty record must do the same.
TEST_F(Sight, WithoutAMainCameraNothingIsSeen) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    const Character c = Characters::Get(&Object("hero"));
    EXPECT_FALSE(c.IsInSight(0.5f, 1));
    EXPECT_EQ(c.ViewportPoint(1.0f), Vector3(0));
    EXPECT_FALSE(Character{}.IsInSight(0.5f, 1));
}

}  // namespace
}  // namespace motor_test
