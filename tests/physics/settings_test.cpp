/*
 * Feeds physics settings as JSON into a scene, both directly through ApplyPhysicsSettings and
 * inside a scene file's "physics" block, and checks the resulting time step, gravity and ignored
 * layer pairs. A direct call reports bad input by throwing std::runtime_error, while the scene
 * loader returns the message in its LoadResult. The time step lives in the global Time and the
 * rest in the scene's PhysicsWorld, and clearing the scene resets both to their defaults.
 */
#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/physics/physics_settings.h"
#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;
using nlohmann::json;

namespace {

class SettingsTest : public PhysicsFixture {};

TEST_F(SettingsTest, AppliesEachKey) {
    ApplyPhysicsSettings(scene, json::parse(R"({"fixedDeltaTime": 0.01, "gravity": [0, -20, 1],
                                                 "ignoreLayerCollisions": [[9, 9], [8, 2]]})"));
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.01f);
    EXPECT_EQ(world().gravity(), Vector3(0, -20, 1));
    // A layer can be paired with itself, so that its own objects pass through each other.
    EXPECT_TRUE(world().GetIgnoreLayerCollision(9, 9));
    // Given as [8, 2] and asked as (2, 8): the order within a pair does not matter.
    EXPECT_TRUE(world().GetIgnoreLayerCollision(2, 8));
    // Both layers appear in the list, but not as a pair, so they still collide.
    EXPECT_FALSE(world().GetIgnoreLayerCollision(8, 9));
    EXPECT_EQ(world().LayerCollisionMask(8), ~(1u << 2));
    // The step uses the new time step and gravity.
    Rigidbody& rb = DynamicBox("box", Vector3(0, 10, 0));
    Steps(1);
    // One step from rest gives gravity times the time step: -20 * 0.01 = -0.2.
    EXPECT_NEAR(rb.velocity.y, -20 * 0.01f, 1e-5f);
    EXPECT_NEAR(rb.velocity.z, 0.01f, 1e-6f);
    // A scene load starts from the defaults again.
    scene.Clear();
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
    EXPECT_EQ(world().gravity(), Vector3(0, -9.81f, 0));
    EXPECT_FALSE(world().GetIgnoreLayerCollision(9, 9));
}

TEST_F(SettingsTest, BadValuesNameTheKeyAndChangeNothing) {
    struct Case {
        const char* json;
        // Only a part of the full message, looked up with find.
        const char* message;
    };
    // Two cases put something valid beside the bad value: the pair [1, 2] before [-1, 3], and
    // gravity -5 with an unknown key. Neither may take effect, so the whole object has to be
    // checked before any of it is applied.
    const Case cases[] = {
        {R"([1, 2])", "expected an object"},
        {R"({"fixedDeltaTime": 0})", "fixedDeltaTime: must be at least"},
        {R"({"fixedDeltaTime": -1})", "fixedDeltaTime: must be at least"},
        {R"({"fixedDeltaTime": "fast"})", "fixedDeltaTime: expected a number"},
        {R"({"gravity": [0, -9.81]})", "gravity: expected an array of 3 numbers"},
        {R"({"gravity": [0, "down", 0]})", "gravity[1]: expected a finite number"},
        {R"({"ignoreLayerCollisions": [[9, 32]]})", "ignoreLayerCollisions[0][1]: layer 32 is outside 0-31"},
        {R"({"ignoreLayerCollisions": [[1, 2], [-1, 3]]})", "ignoreLayerCollisions[1][0]: layer -1 is outside 0-31"},
        {R"({"ignoreLayerCollisions": [[9, 1.5]]})", "ignoreLayerCollisions[0][1]: expected a layer number"},
        {R"({"ignoreLayerCollisions": [9, 9]})", "ignoreLayerCollisions[0]: expected a layer pair"},
        {R"({"ignoreLayerCollisions": {"a": 1}})", "ignoreLayerCollisions: expected an array"},
        {R"({"gravity": [0, -5, 0], "solverIterations": 4})", "solverIterations: unknown physics setting"},
    };
    for (const Case& c : cases) {
        // Only std::runtime_error is caught. A typing slip in the table's JSON would raise
        // nlohmann's own exception type, which does not derive from it, and so could not pass as a
        // rejected setting.
        try {
            ApplyPhysicsSettings(scene, json::parse(c.json));
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.json << " gave: " << e.what();
        }
        // The scene is not reset between cases, so these must still be the defaults.
        EXPECT_EQ(world().gravity(), Vector3(0, -9.81f, 0)) << c.json;
        EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f) << c.json;
        EXPECT_FALSE(world().GetIgnoreLayerCollision(1, 2)) << c.json;
    }
}

TEST_F(SettingsTest, SceneFilesCarryPhysicsSettingsAndComponents) {
    // The capsule's centre is at 0.9, half its height, so the hero's position is at its feet. Its
    // joint would pin the point 2 above the feet to (0, 3, 0), exactly where it starts, so the
    // hero can fall only because the joint is disabled.
    LoadResult r = SceneLoader::AddSceneText(scene, R"({
        "physics": { "gravity": [0, -5, 0], "ignoreLayerCollisions": [[8, 9]] },
        "objects": [
          { "name": "Ground", "layer": 9, "position": [0, -0.5, 0],
            "components": [ { "type": "BoxCollider", "size": [40, 1, 40], "friction": 0.2 } ] },
          { "name": "Floor", "position": [0, -3.5, 0],
            "components": [ { "type": "BoxCollider", "size": [40, 1, 40] } ] },
          { "name": "Hero", "layer": 8, "position": [0, 1, 0],
            "components": [
              { "type": "Rigidbody", "mass": 2, "freezeRotation": true },
              { "type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0], "direction": 1 },
              { "type": "PointJoint", "anchor": [0, 2, 0], "autoConfigureConnectedAnchor": false,
                "connectedAnchor": [0, 3, 0], "enabled": false } ] }
        ] })", "inline.json");
    ASSERT_TRUE(r) << r.error;
    GameObject* hero = scene.Find("Hero");
    ASSERT_NE(hero, nullptr);
    auto* cap = hero->GetComponent<CapsuleCollider>();
    ASSERT_NE(cap, nullptr);
    EXPECT_FLOAT_EQ(cap->height, 1.8f);
    EXPECT_FLOAT_EQ(scene.Find("Ground")->GetComponent<BoxCollider>()->friction, 0.2f);
    EXPECT_FLOAT_EQ(hero->GetComponent<Rigidbody>()->mass, 2);
    EXPECT_EQ(world().gravity(), Vector3(0, -5, 0));
    // The hero ignores the ground's layer and lands on the floor below: feet at y = -3.
    Steps(150);
    // The fall of 4 units at gravity 5 takes about 1.3 seconds, or 64 steps of 0.02, which leaves
    // the rest of the 150 for settling.
    EXPECT_NEAR(hero->transform().position().y, -3, 0.03f);

    LoadResult bad = SceneLoader::AddSceneText(scene, R"({"physics": {"gravity": 1}, "objects": []})", "bad.json");
    EXPECT_FALSE(bad);
    // The message runs from the outside in: file name, block, key, then the reason.
    EXPECT_NE(bad.error.find("bad.json: physics: gravity: expected an array"), std::string::npos) << bad.error;
}

}  // namespace
