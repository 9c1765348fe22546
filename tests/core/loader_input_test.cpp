// Untrusted scene and prefab files: values beyond their field's type, hierarchies and prefab
// expansions beyond the limits, paths that lead out of the assets folder, bad settings, and
// loads started from inside a hook. Each case fails with one line naming the file, the object
// and the key, and leaves the scene as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
// One field for each numeric type the loader converts, so a case can overflow or mistype a chosen
// one. No case sets weight; it shows up only in the list of valid keys.
class Probe : public Component {
public:
    float speed = 1;
    int count = 0;
    uint32_t mask = 0;
    double weight = 0;
    Vector3 offset{0};
};

// Loads, adds or clears from inside its Update, as a careless component would.
class HookLoader : public Component {
public:
    enum class Action { Load, Add, Clear, LoadFromCoroutine };
    // Static because the tests add the component without arguments and its hooks take none. Every
    // instance shares these values, so a case has to set all three before it steps the scene.
    static inline Action action = Action::Load;
    static inline std::string path;
    static inline std::string error;
    int updates = 0;
    // Only the coroutine case does anything here; the other actions run straight from Update.
    void Start() override {
        if (action == Action::LoadFromCoroutine) StartCoroutine(LoadLater());
    }
    Coroutine LoadLater() {
        co_await NextFrame{};  // resumed by the scene's coroutine walk, not by Start
        error = SceneLoader::LoadScene(scene(), path).error;
        // The jump of 100 can't be mistaken for frame counts, so the final total shows that this
        // line ran, and ran once.
        updates += 100;  // touches the component after the load: it must still be alive
    }
    void Update() override {
        updates++;
        Scene& s = scene();
        // In the coroutine case the load belongs to LoadLater alone. Update still counts the frame
        // before leaving, so the frames and the 100 add up in one number.
        if (action == Action::LoadFromCoroutine) return;
        if (action == Action::Load) error = SceneLoader::LoadScene(s, path).error;
        else if (action == Action::Add) error = SceneLoader::AddScene(s, path).error;
        else s.Clear();
    }
};

class Counter : public Component {
public:
    int updates = 0;
    void Update() override { updates++; }
};
}  // namespace

// The strings are the JSON keys. Their order matters too: the unknown field case expects the valid
// keys as enabled, speed, count, mask, weight, offset, so adding or moving a field here changes
// that expected message.
REFLECT_COMPONENT(Probe) {
    t.Field("speed", &Probe::speed);
    t.Field("count", &Probe::count);
    t.Field("mask", &Probe::mask);
    t.Field("weight", &Probe::weight);
    t.Field("offset", &Probe::offset);
}
REFLECT_COMPONENT(HookLoader) {}
REFLECT_COMPONENT(Counter) {}

namespace {
// The name may hold folders, as in "sub/ok.json", since the parent folders are made first. An
// existing file of that name is overwritten, which lets loops reuse one name.
std::string Write(const std::string& name, const std::string& text) {
    auto path = std::filesystem::path(test::TempDir()) / "input" / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a loader opens it.
    std::ofstream(path) << text;
    return path.string();
}

// Builds a single chain with the leaf at level depth. Nested(3) opens two objects "n", puts the
// leaf inside the second and closes both, so the wrappers number depth - 1. The outer objects
// array is not a level.
std::string Nested(int depth) {
    std::string s = R"({ "objects": [ )";
    for (int i = 0; i < depth - 1; ++i) s += R"({ "name": "n", "children": [ )";
    s += R"({ "name": "leaf" })";
    for (int i = 0; i < depth - 1; ++i) s += " ] }";
    return s + " ] }";
}

// The text and the expected piece are std::string, not const char*, because some cases are put
// together at run time, from Nested or from a path.
struct Case {
    const char* name;
    std::string text;
    std::string expected;  // a piece of the message, after the file name
};
}  // namespace

TEST(SceneLoaderInput, BadValuesFailWithFileObjectAndKey) {
    // Lies in the same folder as case.json, which is how the prefab case below finds it by its
    // bare name.
    Write("inner.json", R"({ "name": "Inner", "children": [ { "name": "Deep", "scale": [1, 1e400, 1] } ] })");
    // The values fail at different stages. 1e400 and 21e308 exceed the largest double, about
    // 1.8e308, and are reported with the component's index. 1e39 fits a double but not a float,
    // whose largest value is about 3.4e38, and is reported with the component's type. In the world
    // transform case both 3e38 values fit a float, but the child's world x is their product, 9e76,
    // which does not.
    const Case cases[] = {
        // Numbers the JSON library cannot hold used to abort the process.
        {"1e400", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "speed": 1e400 } ] } ] })",
         "A: components[0].speed: number 1e400 is out of range"},
        {"21e308 in a child", R"({ "objects": [ { "name": "A", "children": [ { "name": "B", "position": [0, 21e308, 0] } ] } ] })",
         "A/B: position[1]: number 21e308 is out of range"},
        {"1e309 in a section", R"({ "physics": { "fixedDeltaTime": 1e309 }, "objects": [] })",
         "physics.fixedDeltaTime: number 1e309 is out of range"},
        // Finite in JSON, beyond the field's type once converted.
        {"float overflow", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "speed": 1e39 } ] } ] })",
         "A: Probe.speed: number out of range for a float"},
        {"vector overflow", R"({ "objects": [ { "name": "A", "scale": [1e308, 1, 1] } ] })",
         "A: scale[0]: number out of range for a float"},
        {"2^64-1 in an int", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "count": 18446744073709551615 } ] } ] })",
         "A: Probe.count: integer out of range"},
        {"2^32 in a uint", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "mask": 4294967296 } ] } ] })",
         "A: Probe.mask: integer out of range"},
        {"world transform overflow",
         R"({ "objects": [ { "name": "A", "scale": [3e38, 1, 1], "children": [ { "name": "B", "position": [3e38, 0, 0] } ] } ] })",
         "A/B: the object's world position, rotation or scale is not finite"},
        {"overflow inside a prefab names the prefab", R"({ "objects": [ { "name": "Outer", "prefab": "inner.json" } ] })",
         "inner.json: Inner/Deep: scale[1]: number 1e400 is out of range"},
        // Readable messages.
        {"unknown field lists the valid ones", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "sped": 1 } ] } ] })",
         "A: Probe.sped: unknown field of Probe (valid: enabled, speed, count, mask, weight, offset)"},
        {"short array says how long", R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe", "offset": [1, 2] } ] } ] })",
         "A: Probe.offset: expected an array of 3 numbers, got an array of 2 values"},
        {"unknown mesh", R"({ "objects": [ { "name": "A", "components": [ { "type": "MeshRenderer", "mesh": "boxx" } ] } ] })",
         "A: MeshRenderer.mesh: unknown mesh 'boxx' (valid: "},
        {"a key with a newline stays on one line",
         R"({ "objects": [ { "name": "A\nB", "components": [ { "type": "Probe", "s\np": 1 } ] } ] })",
         "A\\x0aB: Probe.s\\x0ap: unknown field"},
        {"unknown object key lists the valid ones", R"({ "objects": [ { "name": "A", "colour": 1 } ] })",
         "A: colour: unknown object key (valid: id, name, tag"},
        // Limits.
        {"hierarchy too deep", Nested(SceneLoader::kMaxDepth + 1), "the hierarchy is deeper than 256 levels"},
        {"JSON nesting too deep", std::string(5000, '[') + std::string(5000, ']'), "nested deeper than 1024 levels"},
    };
    // Each case gets a fresh Scene and overwrites case.json, so nothing carries over from one to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("case.json", c.text);
        Scene scene;
        // Stands for what the scene held before the load. The checks at the end of the loop need
        // it to be the one remaining root.
        GameObject& keep = scene.CreateGameObject("keep");
        LoadResult r = SceneLoader::AddScene(scene, path);
        // An ASSERT leaves the whole test, not just this round of the loop, so an unexpected
        // success also skips the cases after it.
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        // JSON's \n escape becomes a real newline once parsed. A name or key copied raw into the
        // message would split it, which is why the expected text has \x0a instead.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        // rfind with position 0 can only match at the start, so this reads as "starts with". The
        // message has to open with the full path of the file, also when that file is the prefab
        // and not the scene.
        EXPECT_EQ(r.error.rfind(test::TempDir(), 0), 0u) << r.error;
        ASSERT_EQ(scene.roots().size(), 1u);
        EXPECT_EQ(scene.roots()[0], &keep.transform());
    }
}

// Partner of the "hierarchy too deep" case: kMaxDepth loads and kMaxDepth + 1 fails, which pins
// the limit to the exact level.
TEST(SceneLoaderInput, HierarchiesUpToTheLimitLoad) {
    Scene scene;
    // The scene comes from the text argument. The file written here is empty and only lends its
    // path.
    LoadResult r = SceneLoader::AddSceneText(scene, Nested(SceneLoader::kMaxDepth), Write("deep.json", ""));
    ASSERT_TRUE(r.ok) << r.error;
    int depth = 0;
    // Counts the leaf itself and then each parent up to the root, whose parent is null.
    for (Transform* t = &scene.Find("leaf")->transform(); t; t = t->parent()) depth++;
    EXPECT_EQ(depth, SceneLoader::kMaxDepth);
}

TEST(SceneLoaderInput, PrefabPathsStayInsideTheAssetsAndTheScenesFolder) {
    // The file the path names holds something that must never be echoed.
    std::string secret = (std::filesystem::path(test::TempDir()).parent_path() / "loader-secret.json").string();
    // Deliberately not JSON: a loader that opened it and quoted the text it failed to parse would
    // put this line into the message.
    std::ofstream(secret) << "root:x:0:0:secret";
    // The climb runs through the parent folders and then down the full path, which brings its own
    // leading slash.
    std::string rel = "../../../../../../../../.." + secret;
    const Case cases[] = {
        {"escaping relative path", R"({ "objects": [ { "name": "A", "prefab": ")" + rel + R"(" } ] })",
         "A: prefab: path '" + rel + "' leads outside the assets folder"},
        {"absolute path", R"({ "objects": [ { "name": "A", "prefab": ")" + secret + R"(" } ] })",
         "A: prefab: path '" + secret + "' leads outside the assets folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        LoadResult r = SceneLoader::AddScene(scene, Write("escape.json", c.text));
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        // The path contains "secret" as well, but followed by ".json". With the closing quote in
        // the search, the path in the message does not count as a hit.
        EXPECT_EQ(r.error.find("secret\""), std::string::npos) << "quotes the path, not the content: " << r.error;
        EXPECT_EQ(r.error.find("root:x"), std::string::npos) << r.error;
    }
    // The file lies beside the temp folder and not in it, so it is removed by hand.
    std::filesystem::remove(secret);
    // Beside the scene (or below its folder) is fine.
    Write("sub/ok.json", R"({ "name": "Ok" })");
    Scene scene;
    // The prefab path is taken from the folder of near.json, so "sub/ok.json" means
    // input/sub/ok.json.
    LoadResult r = SceneLoader::AddScene(scene, Write("near.json", R"({ "objects": [ { "prefab": "sub/ok.json" } ] })"));
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(SceneLoaderInput, PrefabExpansionIsCappedNamingTheChain) {
    // p0 includes p1 four times, p1 includes p2 four times, ...: 4^5 objects at the bottom.
    for (int i = 0; i < 5; ++i) {
        std::string child = R"({ "prefab": "p)";
        child += std::to_string(i + 1);
        child += R"(.json" })";
        std::string text = R"({ "name": "P", "children": [ )";
        // The comma goes before every child but the first, which keeps the array valid JSON.
        for (int k = 0; k < 4; ++k) text += (k ? ", " : "") + child;
        text += " ] }";
        std::string name = "bomb/p";
        name += std::to_string(i);
        name += ".json";
        Write(name, text);
    }
    // Has no children and so ends the chain; p4 is the last file that includes another.
    Write("bomb/p5.json", R"({ "name": "Leaf" })");
    // The limit is static and outlives this test. It is put back straight after each load, before
    // an assertion can leave the test early.
    size_t saved = SceneLoader::objectLimit();
    SceneLoader::SetObjectLimit(1000);
    Scene scene;
    size_t before = detail::LiveObjectCount();
    LoadResult r = SceneLoader::AddScene(scene, Write("bomb/scene.json", R"({ "objects": [ { "prefab": "p0.json" } ] })"));
    SceneLoader::SetObjectLimit(saved);
    ASSERT_FALSE(r.ok);
    // Counted from the files before anything is built: the first instance already passes it.
    EXPECT_NE(r.error.find("objects[0]: more than 1000 objects in one load (prefab chain: p0.json; the instance makes "
                           "1365 objects)"),
              std::string::npos)
        << r.error;
    // Equal counts before and after show that the refused load left no object behind, in the scene
    // or outside it.
    EXPECT_EQ(detail::LiveObjectCount(), before);
    // Under the limit the same files load: 1 + 4 + 16 + 64 + 256 + 1024 objects.
    SceneLoader::SetObjectLimit(1365);
    LoadResult ok = SceneLoader::AddScene(scene, Write("bomb/scene.json", R"({ "objects": [ { "prefab": "p0.json" } ] })"));
    SceneLoader::SetObjectLimit(saved);
    EXPECT_TRUE(ok.ok) << ok.error;
}

// LoadScene replaces the scene, so the bad file's settings have to be found wrong before the old
// objects are cleared. The objects in the bad file are valid, which leaves the gravity value as
// the only reason to fail.
TEST(SceneLoaderInput, ABadSettingsSectionLeavesTheOldSceneAsItWas) {
    std::string good = Write("settings_good.json",
                             R"({ "physics": { "gravity": [0, -5, 0] }, "objects": [ { "id": "old", "name": "Old" } ] })");
    std::string bad = Write("settings_bad.json",
                            R"({ "physics": { "gravity": "down" }, "objects": [ { "id": "new", "name": "New" } ] })");
    Scene scene;
    ASSERT_TRUE(SceneLoader::LoadScene(scene, good).ok);
    LoadResult r = SceneLoader::LoadScene(scene, bad);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("settings_bad.json: physics: gravity: expected an array of 3 numbers"), std::string::npos)
        << r.error;
    EXPECT_NE(scene.FindById("old"), nullptr) << "the failed load must not clear the old scene";
    EXPECT_EQ(scene.FindById("new"), nullptr);
    // Path and gravity are checked besides the objects, because a load that failed halfway could
    // have changed either of them while the objects stayed.
    EXPECT_EQ(scene.path(), good);
    EXPECT_EQ(scene.GetModule<PhysicsWorld>().gravity().y, -5.0f);
}

TEST(SceneLoaderInput, LoadsAndClearsFromInsideAHookAreRefusedAndFreeNothing) {
    std::string other = Write("hook_other.json", R"({ "objects": [ { "id": "other", "name": "Other" } ] })");
    const struct {
        const char* name;
        HookLoader::Action action;
        const char* expected;
    } cases[] = {
        {"LoadScene", HookLoader::Action::Load, "use SceneManager::LoadScene"},
        {"AddScene", HookLoader::Action::Add, "use SceneManager::LoadScene"},
        {"Clear", HookLoader::Action::Clear, "use SceneManager::LoadScene"},
        {"LoadScene from a coroutine", HookLoader::Action::LoadFromCoroutine, "use SceneManager::LoadScene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& a = scene.CreateGameObject("A");
        // The references to loader and after are read again after the steps, which is valid only
        // because the refused call frees nothing.
        auto& loader = a.AddComponent<HookLoader>();
        // Walked after the loader in the same Update list: it must still be alive then.
        auto& after = scene.CreateGameObject("B").AddComponent<Counter>();
        // Set before the first Step, since Start and Update read them from there. The error is
        // emptied so that a message from the previous case can't satisfy this one.
        HookLoader::action = c.action;
        HookLoader::path = other;
        HookLoader::error.clear();
        // The direct actions happen in the first Update. The coroutine first waits for a later
        // frame, so that case gets three.
        const int frames = c.action == HookLoader::Action::LoadFromCoroutine ? 3 : 1;
        {
            // Clear is called without a result to look at, so its refusal is expected in the log.
            // The optional builds the expectation for that case alone, and the inner scope ends it
            // right after the steps.
            std::optional<test::ExpectLogError> logged;
            if (c.action == HookLoader::Action::Clear) logged.emplace(c.expected);
            for (int f = 0; f < frames; ++f) scene.Step(0.02);
        }
        if (c.action != HookLoader::Action::Clear) {
            EXPECT_NE(HookLoader::error.find(c.expected), std::string::npos) << HookLoader::error;
        }
        // A direct action gives 1. The coroutine case gives 3 + 100 = 103, so the coroutine went
        // on after its refused load.
        EXPECT_EQ(loader.updates, frames + (c.action == HookLoader::Action::LoadFromCoroutine ? 100 : 0));
        EXPECT_EQ(after.updates, frames);
        EXPECT_EQ(scene.FindById("other"), nullptr);
        EXPECT_EQ(scene.roots().size(), 2u);
    }
}

TEST(SceneLoaderInput, ClearTearsDownEveryRootAndKeepsPersistentOnes) {
    Scene scene;
    GameObject& keeper = scene.CreateGameObject("Keeper");
    auto& kept = keeper.AddComponent<Counter>();
    scene.DontDestroyOnLoad(keeper);
    // Taken after the keeper exists and before the other roots, so it is the count that Clear has
    // to come back to.
    size_t withKeeper = detail::LiveObjectCount();
    // Makes 100 objects, 50 roots with a child each, so children have to go along with their
    // roots.
    for (int i = 0; i < 50; ++i) {
        GameObject& g = scene.CreateGameObject("Root");
        scene.CreateGameObject("C", &g.transform()).AddComponent<Counter>();
    }
    scene.Clear();
    EXPECT_EQ(detail::LiveObjectCount(), withKeeper);
    ASSERT_EQ(scene.roots().size(), 1u);
    EXPECT_EQ(scene.roots()[0], &keeper.transform());
    scene.Step(0.02);
    // Exactly 1, because the scene was not stepped before Clear.
    EXPECT_EQ(kept.updates, 1) << "the survivor's hooks still run";
}

// Such a scale is only a warning and the load still succeeds. "Plain" is flipped too but has no
// collider, so it must not add a second warning.
TEST(SceneLoaderInput, ACollidersNegativeOrZeroScaleWarnsWithTheObject) {
    const struct {
        const char* scale;
        bool warns;
    } cases[] = {{"[-1, 1, 1]", true}, {"[1, 0, 1]", true}, {"[2, 2, 2]", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Scene scene;
        // The checks use the growth of the list, so a warning from an earlier case does not count.
        size_t before = test::LoggedWarnings().size();
        std::string text = R"({ "objects": [ { "name": "Flipped", "scale": )" + std::string(c.scale) +
                           R"(, "components": [ { "type": "BoxCollider" } ] }, { "name": "Plain", "scale": [-1, 1, 1] } ] })";
        LoadResult r = SceneLoader::AddScene(scene, Write("scale.json", text));
        ASSERT_TRUE(r.ok) << r.error;
        // Being an ASSERT, it also guards the back() call below, which needs a list that is not
        // empty.
        ASSERT_EQ(test::LoggedWarnings().size(), before + (c.warns ? 1 : 0)) << "only objects with colliders warn";
        if (c.warns) {
            const std::string& w = test::LoggedWarnings().back();
            EXPECT_NE(w.find("scale.json: Flipped: scale"), std::string::npos) << w;
            EXPECT_NE(w.find("BoxCollider"), std::string::npos) << w;
        }
    }
}
