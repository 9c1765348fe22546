// The Animator as scene data and scripts see it: designer fields read from JSON, reflected
// methods called with JSON arguments, and the state dump of each layer.
#include <nlohmann/json.hpp>

#include "engine/core/serialize.h"
#include "tests/animation/animation_fixture.h"

namespace engine::test {
namespace {

// Drives an Animator through reflection instead of direct C++ calls: fields are filled from JSON,
// methods are found by name, and the resulting state is written back to JSON and checked. The call
// helper converts each argument to the type of the parameter at the same position, so it compares
// the counts first.
void Call(Animator& a, const char* method, const nlohmann::json& args) {
    const MethodInfo* m = TypeOf<Animator>()->FindMethod(method);
    ASSERT_NE(m, nullptr) << method;
    ASSERT_EQ(m->params.size(), args.size()) << method;
    std::vector<Any> values;
    for (size_t i = 0; i < args.size(); ++i) values.push_back(JsonToAny(*m->params[i], args[i], method));
    EXPECT_TRUE(m->Call(&a, values)) << method;
}

TEST_F(AnimationTest, ScriptsDriveTheAnimatorAndTheDumpShowsEachLayer) {
    GameObject& g = scene->CreateGameObject("Hero");
    // Kept inactive until ReadFields has run, so the controller path is in place when the object
    // is switched on and the controller gets loaded.
    g.SetActive(false);
    Animator& a = g.AddComponent<Animator>();
    ReadContext ctx;
    ReadFields(*TypeOf<Animator>(), &a,
               nlohmann::json{{"controller", "animation/character.json"}, {"speed", 1.0}, {"generateRig", true}}, ctx,
               "Animator", {});
    g.SetActive(true);
    ASSERT_NE(a.Controller(), nullptr);

    Call(a, "SetBool", {"IsGrounded", true});
    Call(a, "SetFloat", {"Walk", 1.0});
    Frames(3, 1.0f / 60);
    Call(a, "SetTrigger", {"Attack"});
    // A single frame catches the transition at its start: "Empty" is still current and "Attack" is
    // next, at time 0.
    Frames(1, 1.0f / 60);

    nlohmann::json dump = WriteFields(*TypeOf<Animator>(), &a);
    ASSERT_TRUE(dump["layers"].is_array());
    ASSERT_EQ(dump["layers"].size(), 2u);
    EXPECT_EQ(dump["layers"][0]["state"], "Locomotion");
    EXPECT_GT(dump["layers"][0]["normalizedTime"].get<float>(), 0);
    EXPECT_EQ(dump["layers"][1]["layer"], 1);
    EXPECT_EQ(dump["layers"][1]["state"], "Empty");
    EXPECT_EQ(dump["layers"][1]["nextState"], "Attack");
    EXPECT_EQ(dump["layers"][1]["nextNormalizedTime"], 0);

    Call(a, "Play", {"Climb", 0, 0.5});
    // Playback mode holds the time still: after two more frames it must read exactly the 0.5 given
    // to Play.
    Call(a, "StartPlayback", nlohmann::json::array());
    Frames(2, 1.0f / 60);
    dump = WriteFields(*TypeOf<Animator>(), &a);
    EXPECT_EQ(dump["layers"][0]["state"], "Climb");
    EXPECT_EQ(dump["layers"][0]["normalizedTime"], 0.5);
    EXPECT_EQ(dump["inPlayback"], true);
    Call(a, "StopPlayback", nlohmann::json::array());
    Call(a, "ResetTrigger", {"Attack"});
}

}  // namespace
}  // namespace engine::test
