/*
 * Drives the Target component through its reflected description, by messages, method calls, JSON
 * and event bindings, and checks the result on its plain fields. The registrations further down
 * tie each C++ member to a string, and the tests look members up by those strings, so a renamed
 * entry must be renamed in both places. Arguments travel as typed Any values and are matched
 * against the handler's parameter types when the call is made. Each test builds its own Scene,
 * while type descriptions come from the one TypeRegistry.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/core/event_list.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "tests/support/test_support.h"

using namespace engine;
using json = nlohmann::json;

// Test types: a game-like record carried by messages, an enum, a tuning record and components.
enum class Side { Right = 0, Left = 1 };
struct Tuning {
    float Speed = 5;
    int Count = 2;
    std::vector<Vector3> Points;
};
// Travels whole inside an Any and is matched by its C++ type. It has no reflected registration,
// unlike Tuning, which has to be written to JSON field by field.
struct HitRecord {
    float damage = 0;
    Vector3 point{0};
    std::string by;
};

class Target : public Component {
public:
    Side Direction = Side::Right;
    Tuning Walk;
    Ref<GameObject> Other;
    Ref<Target> Peer;
    Ref<Transform> Anchor;
    EventList OnDone;
    std::vector<float> hits;
    int calls = 0;
    float lastArg = 0;

    void OnHit(const HitRecord& h) { hits.push_back(h.damage); }
    void Die() { calls++; }
    // Folds both arguments into one number so that their order shows: (2, 1) gives 21, while
    // swapped arguments would give 12.
    void SpeedUp(float a, float b) { lastArg = a * 10 + b; }
    void SetSide(Side s) { Direction = s; }

private:
    // The registration below takes the address of the private _secret, which needs this friendship
    // to compile.
    REFLECTED_FRIEND;
    bool _secret = true;
};

REFLECT_ENUM(Side) {
    t.Member("Right", Side::Right);
    t.Member("Left", Side::Left);
}
REFLECT_RECORD(Tuning) {
    t.Field("Speed", &Tuning::Speed);
    t.Field("Count", &Tuning::Count);
    t.Field("Points", &Tuning::Points);
}
REFLECT_COMPONENT(Target) {
    t.Field("Direction", &Target::Direction);
    t.Field("Walk", &Target::Walk);
    t.Field("Other", &Target::Other);
    t.Field("Peer", &Target::Peer);
    t.Field("Anchor", &Target::Anchor);
    t.Field("OnDone", &Target::OnDone);
    // Registered as state and not as a field, yet WriteFields still puts it in the JSON under this
    // name.
    t.State("_secret", &Target::_secret);
    t.Method("SpeedUp", &Target::SpeedUp);
    t.Method("SetSide", &Target::SetSide);
    t.Method("Die", &Target::Die);
    t.Message("OnHit", &Target::OnHit);
    // Die is registered twice, as a method and as a message: the tests send it with SendMessage
    // and also name it in an event binding.
    t.Message("Die", &Target::Die);
}

TEST(Messages, TypedDispatchAndErrors) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("hero");
    auto& a = g.AddComponent<Target>();
    auto& b = g.AddComponent<Target>();
    HitRecord hit{3, {1, 2, 3}, "sword"};
    // Delivery doesn't stop at the first receiver: both Target components on the object record the
    // damage.
    g.SendMessage("OnHit", hit);
    EXPECT_EQ(a.hits, std::vector<float>{3});
    EXPECT_EQ(b.hits, std::vector<float>{3});
    // A disabled component is skipped even though its object is still active, so only a counts the
    // next message.
    b.SetEnabled(false);
    g.SendMessage("Die");
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    g.SendMessage("Nobody");  // optional: silent
    {
        // The third argument of SendMessage makes a receiver required, which turns the silent miss
        // above into a logged error. The braces keep the expectation to this one send.
        test::ExpectLogError e("\"Nobody\" has no receiver on object 'hero'");
        g.SendMessage("Nobody", {}, true);
    }
    {
        test::ExpectLogError e("message \"OnHit\"");
        // The handler takes a HitRecord and gets a float. The mismatch is logged and the handler
        // isn't run, so a.hits keeps its single entry.
        g.SendMessage("OnHit", 2.5f);
    }
    EXPECT_EQ(a.hits.size(), 1u);
    // Small game records stay inline.
    Any small(hit);
    EXPECT_FALSE(small.onHeap());
}

TEST(Messages, BroadcastReachesActiveDescendantsAndReportsRequiredOnce) {
    Scene scene;
    GameObject& root = scene.CreateGameObject("root");
    GameObject& child = scene.CreateGameObject("child", &root.transform());
    GameObject& grandchild = scene.CreateGameObject("leaf", &child.transform());
    GameObject& off = scene.CreateGameObject("off", &root.transform());
    auto& deep = grandchild.AddComponent<Target>();
    auto& hidden = off.AddComponent<Target>();
    off.SetActive(false);

    // Handled only two levels down: a required broadcast is satisfied, silently.
    root.BroadcastMessage("Die", {}, true);
    EXPECT_EQ(deep.calls, 1);
    EXPECT_EQ(hidden.calls, 0);
    // Nobody in the subtree handles it: one error naming the object the broadcast started at.
    {
        test::ExpectLogError e("BroadcastMessage \"Nobody\" has no receiver on object 'root'");
        root.BroadcastMessage("Nobody", {}, true);
        // A broadcast visits several objects, but the missing receiver is reported once for the
        // whole subtree, not once per object.
        EXPECT_EQ(e.count(), 1);
    }
    // The only handler sits on an inactive child: not delivered, so still unhandled.
    {
        test::ExpectLogError e("no receiver on object 'root/child'");
        grandchild.SetActive(false);
        child.BroadcastMessage("Die", {}, true);
    }
    EXPECT_EQ(deep.calls, 1);
    root.BroadcastMessage("Nobody");  // optional: silent
}

TEST(Reflection, MethodsFieldsAndRoundTrip) {
    const TypeInfo* t = TypeRegistry::Get().Find("Target");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->hooks == 0);
    EXPECT_NE(t->FindField("enabled"), nullptr);  // inherited from Component
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    g.SetSceneId("g");
    auto& c = g.AddComponent<Target>();
    std::vector<Any> args{Any(2.0f), Any(1.0f)};
    EXPECT_TRUE(t->FindMethod("SpeedUp")->Call(&c, args));
    EXPECT_FLOAT_EQ(c.lastArg, 21);
    {
        test::ExpectLogError e("argument 1 has the wrong type");
        // Any(2) holds an int, and there is no silent conversion to the float parameter. Call
        // returns false, and the error counts arguments from 1.
        std::vector<Any> bad{Any(2), Any(1.0f)};
        EXPECT_FALSE(t->FindMethod("SpeedUp")->Call(&c, bad));
    }

    c.Direction = Side::Left;
    c.Walk.Points = {{1, 2, 3}};
    c.Other = &g;
    json out = WriteFields(*t, &c);
    // An enum is written by its registered name, not by its number, so renaming an entry in
    // REFLECT_ENUM changes the saved data.
    EXPECT_EQ(out["Direction"], "Left");
    EXPECT_EQ(out["Walk"]["Speed"], 5.0);
    EXPECT_EQ(out["Walk"]["Points"][0][2], 3.0);
    EXPECT_EQ(out["Other"], "g");
    EXPECT_EQ(out["Peer"], nullptr);
    EXPECT_EQ(out["_secret"], true);
    EXPECT_EQ(out["enabled"], true);

    // Read the designer part back into a fresh component.
    auto& d = g.AddComponent<Target>();
    // Walk leaves out Count, so reading has to merge into the existing record; replacing it with
    // only the given keys would lose the default 2.
    json in = {{"Direction", "Left"}, {"Walk", {{"Speed", 7}, {"Points", {{4, 5, 6}}}}}};
    ReadContext ctx;
    ReadFields(*t, &d, in, ctx, "Target", {});
    EXPECT_EQ(d.Direction, Side::Left);
    EXPECT_FLOAT_EQ(d.Walk.Speed, 7);
    EXPECT_EQ(d.Walk.Count, 2);  // default kept
    EXPECT_EQ(d.Walk.Points.at(0), Vector3(4, 5, 6));
    // Non-finite numbers are written as null.
    d.Walk.Speed = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(WriteFields(*t, &d)["Walk"]["Speed"].is_null());
}

TEST(Instantiate, CopiesTreeAndRemapsInnerReferences) {
    Scene scene;
    GameObject& outside = scene.CreateGameObject("outside");
    GameObject& root = scene.CreateGameObject("enemy");
    GameObject& hand = scene.CreateGameObject("hand", &root.transform());
    hand.transform().SetLocalPosition({0, 1, 0});
    auto& t = root.AddComponent<Target>();
    auto& peer = hand.AddComponent<Target>();
    t.Other = &hand;              // inside the tree
    t.Peer = &peer;               // inside the tree (component)
    t.Anchor = &outside.transform();  // outside: kept
    t.Walk.Speed = 9;
    // The binding's target sits inside a list inside the EventList and must be remapped like a
    // plain reference. The last flag is false here, where no argument is given, and true in the
    // bindings that carry one.
    t.OnDone.bindings.push_back({Ref<Object>(&peer), "Die", {}, false});

    GameObject* copy = scene.Instantiate(root, Vector3(5, 0, 0), math::Identity());
    ASSERT_NE(copy, nullptr);
    auto* ct = copy->GetComponent<Target>();
    GameObject* chand = &copy->transform().GetChild(0)->gameObject();
    EXPECT_EQ(ct->Other.get(), chand);
    EXPECT_EQ(ct->Peer.get(), chand->GetComponent<Target>());
    EXPECT_EQ(ct->Anchor.get(), &outside.transform());
    EXPECT_FLOAT_EQ(ct->Walk.Speed, 9);
    // The hand keeps its local offset (0, 1, 0) under the copied root at (5, 0, 0), which gives
    // (5, 1, 0).
    EXPECT_EQ(chand->transform().position(), Vector3(5, 1, 0));
    ct->OnDone.Invoke();
    EXPECT_EQ(chand->GetComponent<Target>()->calls, 1);
    EXPECT_EQ(peer.calls, 0);
}

TEST(EventList, BindingsAndListeners) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    auto& c = g.AddComponent<Target>();
    EventList list;
    list.bindings.push_back({Ref<Object>(&c), "SetSide", Any(Side::Left), true});
    // A binding can target a GameObject as well as a component. It switches off the object that
    // owns c, and the listener added below is still heard.
    list.bindings.push_back({Ref<Object>(&g), "SetActive", Any(false), true});
    int heard = 0;
    int h = list.AddListener([&] { heard++; });
    list.Invoke();
    EXPECT_EQ(c.Direction, Side::Left);
    EXPECT_FALSE(g.activeSelf());
    EXPECT_EQ(heard, 1);
    list.RemoveListener(h);
    list.Invoke();
    EXPECT_EQ(heard, 1);

    // A listener that removes itself (and adds another) while the list runs.
    EventList once;
    int calls = 0, later = 0;
    int self = 0;
    // self must be captured by reference: the id is known only once AddListener has returned, and
    // a captured copy would still be 0.
    self = once.AddListener([&] {
        calls++;
        once.RemoveListener(self);
        once.AddListener([&] { later++; });
    });
    // The first run calls the listener, which replaces itself; the newcomer waits for the second
    // run. If it ran within the same pass, later would end at 2.
    once.Invoke();
    once.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(once.listenerCount(), 1u);
}
