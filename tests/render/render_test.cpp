// The renderer's scene walk with the null device, meshes, particles and the overlay hook: all
// without a GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <imgui.h>

#include "engine/animation/humanoid.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/event_list.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/render/bone_renderer.h"
#include "engine/render/inspector.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mesh_renderer_index.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "tests/support/test_support.h"

using namespace engine;

// A component with a field of every kind the inspector shows.
enum class Mood { Calm = 0, Angry = 1 };
// This record holds a list of its own, so a vector of Stats nests a list inside a record inside a
// list.
struct Stats {
    float Speed = 5;
    std::vector<Vector3> Points{{1, 2, 3}};
};
class Inspected : public Component {
public:
    bool flag = true;
    int32_t count = 3;
    uint32_t mask = 7;
    // The value does not fit in 32 bits: cut to an int32_t it would read 0.
    int64_t big = 1ll << 40;
    float speed = 1.5f;
    double precise = 0.25;
    std::string label = "hello";
    Vector2 v2{1, 2};
    Vector3 v3{1, 2, 3};
    Vector4 v4{1, 2, 3, 4};
    Quaternion q = math::Euler(10, 20, 30);
    Color tint{1, 0.5f, 0, 1};
    Mood mood = Mood::Angry;
    Stats stats;
    std::vector<Stats> history{Stats{}, Stats{}};
    Ref<GameObject> other;
    Ref<Inspected> peer;
    EventList onDone;

private:
    // The registration below takes the address of the private _hidden, which needs this friend
    // declaration to compile.
    REFLECTED_FRIEND;
    float _hidden = 2;
};
REFLECT_ENUM(Mood) {
    t.Member("Calm", Mood::Calm);
    t.Member("Angry", Mood::Angry);
}
REFLECT_RECORD(Stats) {
    t.Field("Speed", &Stats::Speed);
    t.Field("Points", &Stats::Points);
}
REFLECT_COMPONENT(Inspected) {
    t.Field("flag", &Inspected::flag);
    t.Field("count", &Inspected::count);
    t.Field("mask", &Inspected::mask);
    t.Field("big", &Inspected::big);
    t.Field("speed", &Inspected::speed);
    t.Field("precise", &Inspected::precise);
    t.Field("label", &Inspected::label);
    t.Field("v2", &Inspected::v2);
    t.Field("v3", &Inspected::v3);
    t.Field("v4", &Inspected::v4);
    t.Field("q", &Inspected::q);
    t.Field("tint", &Inspected::tint);
    t.Field("mood", &Inspected::mood);
    t.Field("stats", &Inspected::stats);
    t.Field("history", &Inspected::history);
    t.Field("other", &Inspected::other);
    t.Field("peer", &Inspected::peer);
    t.Field("onDone", &Inspected::onDone);
    // _hidden is the one member registered through State instead of Field.
    t.State("_hidden", &Inspected::_hidden);
}

namespace {

// The renderer owns the null device, and the raw pointer only watches it so that tests can read
// its counters. Members are destroyed in reverse order, so the renderer goes before the scene it
// has drawn.
struct NullRendererTest : ::testing::Test {
    Scene scene;
    NullRenderDevice* device = nullptr;
    std::unique_ptr<Renderer> renderer;

    void SetUp() override {
        // Time and Screen are static state shared by the whole test program, so both are set
        // afresh instead of keeping what an earlier test left behind.
        Time::Reset();
        Screen::SetSize(320, 180);
        scene.MakeActive();
        auto d = std::make_unique<NullRenderDevice>();
        // The pointer has to be taken before the move below, which leaves d empty.
        device = d.get();
        renderer = std::make_unique<Renderer>(std::move(d));
    }
    // The camera keeps its default rotation and looks along +z, so the view depth of an object is
    // its z minus the camera's z. The MainCamera tag is what lets Camera::main find it.
    GameObject& AddCamera(const Vector3& position) {
        GameObject& g = scene.CreateGameObject("Camera");
        g.SetTag("MainCamera");
        g.transform().SetPosition(position);
        g.AddComponent<Camera>();
        return g;
    }
    // Adds one object with one renderer. The transparent flag decides which of the frame's two
    // lists the item lands in. Tests reach the object itself through the returned renderer's
    // gameObject().
    MeshRenderer& AddShape(const char* name, const char* mesh, const Vector3& position, bool transparent = false) {
        GameObject& g = scene.CreateGameObject(name);
        g.transform().SetPosition(position);
        auto& r = g.AddComponent<MeshRenderer>();
        r.mesh = mesh;
        r.material.transparent = transparent;
        return r;
    }
};

// Eight shapes are added and four may be drawn. The others each fail for a different reason:
// component off, object inactive, empty mesh name, inactive parent.
TEST_F(NullRendererTest, DrawsEnabledRenderersOfActiveObjectsAndSortsTransparentFarToNear) {
    AddCamera({0, 0, -10});
    AddShape("opaque", "box", {0, 0, 0});
    AddShape("glass near", "quad", {0, 0, -5}, true);
    AddShape("glass far", "sphere", {0, 0, 5}, true);
    AddShape("glass middle", "plane", {0, 0, 1}, true);
    AddShape("disabled", "box", {1, 0, 0}).SetEnabled(false);
    AddShape("inactive", "box", {2, 0, 0}).gameObject().SetActive(false);
    AddShape("no mesh", "", {3, 0, 0});
    MeshRenderer& child = AddShape("child of inactive", "box", {0, 1, 0});
    GameObject& parent = scene.CreateGameObject("parent");
    // The child's own active flag stays on, so only the check up through its parents can keep it
    // out of the frame.
    child.transform().SetParent(&parent.transform());
    parent.SetActive(false);

    renderer->DrawScene(scene, 320, 180);
    const FrameData& f = renderer->lastFrame();
    ASSERT_TRUE(f.hasCamera);
    EXPECT_EQ(f.opaque.size(), 1u);
    ASSERT_EQ(f.transparent.size(), 3u);
    // The camera stands at z = -10, so the shapes at z = 5, 1 and -5 have depths 15, 11 and 5.
    // They were added in the order near, far, middle, so insertion order would not pass.
    EXPECT_FLOAT_EQ(f.transparent[0].viewDepth, 15);
    EXPECT_FLOAT_EQ(f.transparent[1].viewDepth, 11);
    EXPECT_FLOAT_EQ(f.transparent[2].viewDepth, 5);
    EXPECT_EQ(device->frames, 1);
    // The box gives 12 triangles, two for each of its six faces. For the other shapes triangles()
    // holds three indices per triangle, hence the division by 3.
    EXPECT_EQ(device->lastTriangles, 12 + static_cast<int>((Mesh::Builtin("quad")->triangles().size() +
                                                             Mesh::Builtin("sphere")->triangles().size() +
                                                             Mesh::Builtin("plane")->triangles().size()) / 3));
    // The frame is drawn through the core camera's own matrices.
    Camera* cam = Camera::main(scene);
    // The matrices are compared exactly, without a tolerance, so the renderer must use the
    // camera's results and not work out its own.
    EXPECT_EQ(f.view, cam->viewMatrix());
    EXPECT_EQ(f.projection, cam->projectionMatrix());
}

TEST_F(NullRendererTest, WithoutMainCameraUsesHighestDepthCameraOrClearsOnly) {
    AddShape("box", "box", {0, 0, 0});
    // Counts the logged warnings that hold the phrase. The comparison gives a bool, which adds 0
    // or 1 to n.
    auto cameraWarnings = [] {
        int n = 0;
        for (const std::string& w : test::LoggedWarnings()) n += w.find("has no enabled Camera") != std::string::npos;
        return n;
    };
    renderer->DrawScene(scene, 320, 180);
    EXPECT_FALSE(renderer->lastFrame().hasCamera);
    EXPECT_TRUE(renderer->lastFrame().opaque.empty());
    // The second draw is there to show that the warning is not repeated for each frame.
    renderer->DrawScene(scene, 320, 180);
    EXPECT_EQ(cameraWarnings(), 1) << "a scene without a camera is reported, once";

    GameObject& low = scene.CreateGameObject("low");
    low.AddComponent<Camera>().depth = 1;
    GameObject& high = scene.CreateGameObject("high");
    high.transform().SetPosition({0, 0, -7});
    high.AddComponent<Camera>().depth = 5;
    // Neither camera has the MainCamera tag at this point, so depth decides and 5 beats 1.
    EXPECT_EQ(Renderer::ViewCamera(scene), high.GetComponent<Camera>());
    GameObject& main = AddCamera({0, 0, -3});
    // The tag comes before depth: this camera is chosen although "high" is still enabled with
    // depth 5.
    EXPECT_EQ(Renderer::ViewCamera(scene), main.GetComponent<Camera>());
    renderer->DrawScene(scene, 320, 180);
    EXPECT_EQ(renderer->lastFrame().opaque.size(), 1u);
}

// Switches one condition at a time, so that a failure points at the one that is not followed: an
// active parent, the enabled flag, the tag, and last the object's existence.
TEST_F(NullRendererTest, MainCameraFollowsEnablingActivationAndTag) {
    GameObject& rig = scene.CreateGameObject("Rig");
    GameObject& cam = AddCamera({0, 0, -3});
    cam.transform().SetParent(&rig.transform());
    Camera* c = cam.GetComponent<Camera>();
    EXPECT_EQ(Camera::main(scene), c);
    // Only the parent is switched off here; the camera's object and component keep their own
    // flags.
    rig.SetActive(false);
    EXPECT_EQ(Camera::main(scene), nullptr);
    rig.SetActive(true);
    c->SetEnabled(false);
    EXPECT_EQ(Camera::main(scene), nullptr);
    c->SetEnabled(true);
    EXPECT_EQ(Camera::main(scene), c);
    cam.SetTag("Untagged");
    EXPECT_EQ(Camera::main(scene), nullptr);
    // ViewCamera falls back to an enabled camera without the tag, where Camera::main gives
    // nullptr.
    EXPECT_EQ(Renderer::ViewCamera(scene), c) << "still the only enabled camera";
    // c dangles from here on, so the check below compares with nullptr and not with c.
    scene.DestroyImmediate(&cam);
    EXPECT_EQ(Renderer::ViewCamera(scene), nullptr);
}

// Renderers that keep still are looked up through a grid and their transforms are watched:
// whatever moves them afterwards (their own transform, a parent, switching them off) shows in
// the next frame, and still scenery far from the view is not visited at all.
TEST_F(NullRendererTest, StillSceneryIsLookedUpNearTheViewAndFollowsEveryChange) {
    AddCamera({0, 1, -5});
    AddShape("near", "box", {0, 1, 5});
    MeshRenderer& far = AddShape("far", "box", {5000, 1, 5});
    GameObject& pivot = scene.CreateGameObject("Pivot");
    pivot.transform().SetPosition({-5000, 1, 5});
    MeshRenderer& child = AddShape("child", "box", {0, 0, 0});
    // With false the child keeps its local position (0, 0, 0), which puts it at the pivot's
    // (-5000, 1, 5), out of view.
    child.transform().SetParent(&pivot.transform(), false);
    MeshRenderer& off = AddShape("switched off", "box", {-2, 1, 5});
    MeshRenderer& gone = AddShape("destroyed", "box", {-3, 1, 5});
    // Draws a new frame on each call and then looks for an opaque item whose translation, the
    // fourth column of its model matrix, is within 1e-4 of p. Afterwards lastFrame() is the frame
    // this call drew.
    auto drawnAt = [&](const Vector3& p) {
        renderer->DrawScene(scene, 320, 180);
        for (const DrawItem& item : renderer->lastFrame().opaque)
            if (glm::length(Vector3(item.model[3]) - p) < 1e-4f) return true;
        return false;
    };
    // The number of frames is derived from kStillFrames, so the loop still lasts long enough when
    // that constant is changed.
    for (int i = 0; i < 2 * static_cast<int>(MeshRendererIndex::kStillFrames) + 2; ++i) renderer->DrawScene(scene, 320, 180);
    // The rest of the test depends on this: a renderer still counted as moving would not show that
    // changes to a resting one are noticed.
    ASSERT_EQ(scene.GetModule<MeshRendererIndex>().movingCount(), 0u) << "everything came to rest";
    // The three are "near" and the two boxes at x = -2 and x = -3 that are switched off and
    // destroyed further down. "far" and the pivot's child are about 5000 units away.
    EXPECT_EQ(renderer->lastFrame().opaque.size(), 3u) << "the far blocks are not visited";
    EXPECT_TRUE(drawnAt({0, 1, 5}));

    far.transform().SetPosition({1, 3, 5});
    EXPECT_TRUE(drawnAt({1, 3, 5})) << "a still block moved into view";
    // Only the pivot is touched, so the child's change has to be noticed through its parent.
    pivot.transform().SetPosition({2, 2, 6});
    EXPECT_TRUE(drawnAt({2, 2, 6})) << "a still block whose parent moved into view";
    off.SetEnabled(false);
    // The renderer goes with its object, so gone must not be used after this.
    scene.DestroyImmediate(&gone.gameObject());
    EXPECT_FALSE(drawnAt({-2, 1, 5}));
    EXPECT_FALSE(drawnAt({-3, 1, 5}));
    EXPECT_EQ(renderer->lastFrame().opaque.size(), 3u);  // near, far and the child
    // A renderer that is switched on again has to come back at its old place without having moved.
    off.SetEnabled(true);
    EXPECT_TRUE(drawnAt({-2, 1, 5}));
}

// Renderers that come to rest after the grid was built are found without rebuilding it, a
// still renderer whose centre or mesh changes is looked at again at once, and scenery that
// keeps still never costs a rebuild.
TEST_F(NullRendererTest, StillSceneryJoinsWithoutRebuildsAndFollowsFieldChanges) {
    AddCamera({0, 1, -5});
    AddShape("near", "box", {0, 1, 5});
    MeshRenderer& shifted = AddShape("shifted", "box", {5000, 1, 5});
    MeshRenderer& reshaped = AddShape("reshaped", "box", {-5000, 1, 5});
    MeshRenderer& filled = AddShape("filled", "box", {0, -5000, 5});
    MeshRendererIndex& index = scene.GetModule<MeshRendererIndex>();
    // As in the test above, each call draws a frame before it searches, so it also counts as one
    // frame for renderers that are coming to rest.
    auto drawnAt = [&](const Vector3& p) {
        renderer->DrawScene(scene, 320, 180);
        for (const DrawItem& item : renderer->lastFrame().opaque)
            if (glm::length(Vector3(item.model[3]) - p) < 1e-4f) return true;
        return false;
    };
    // Draws enough frames for renderers that keep still to leave the moving set. It is run again
    // after each group of changes.
    auto settle = [&] {
        for (int i = 0; i < 2 * static_cast<int>(MeshRendererIndex::kStillFrames) + 2; ++i)
            renderer->DrawScene(scene, 320, 180);
    };
    settle();
    ASSERT_EQ(index.movingCount(), 0u);
    // Read only after everything has settled, so that building the grid in the first place is not
    // counted against the check below.
    const uint32_t rebuilds = index.rebuilds();

    AddShape("late", "box", {1, 1, 5});
    AddShape("late far", "box", {1, 5000, 5});
    settle();
    EXPECT_EQ(index.movingCount(), 0u) << "the late renderers came to rest";
    // Four others stay out of the frame: "shifted", "reshaped", "filled" and "late far" are each
    // about 5000 units from the view.
    EXPECT_EQ(renderer->lastFrame().opaque.size(), 2u) << "near and late; the far ones are not visited";
    EXPECT_TRUE(drawnAt({1, 1, 5}));
    for (int i = 0; i < 600; ++i) renderer->DrawScene(scene, 320, 180);
    EXPECT_EQ(index.rebuilds(), rebuilds) << "nothing moved: the grid was never rebuilt";

    // The centre is added to the object's position: (5000, 1, 5) + (-5000, 1, 1) = (0, 2, 6). The
    // transform itself does not change, so watching transforms alone would miss this.
    shifted.center = Vector3(-5000, 1, 1);  // drawn at (0, 2, 6), in view
    EXPECT_TRUE(drawnAt({0, 2, 6})) << "a still renderer's new centre";
    reshaped.mesh = "sphere";
    renderer->DrawScene(scene, 320, 180);
    // The two are "shifted", woken by its new centre and not yet still for long enough, and
    // "reshaped".
    EXPECT_EQ(index.movingCount(), 2u) << "a still renderer's new mesh is looked at again";
    // Asking for the mesh is enough to give the renderer one of its own, which the caller may
    // refill at any time. That is why it cannot be treated as still.
    filled.GetMesh();
    settle();
    // "shifted" and "reshaped" have come to rest again, which leaves "filled" as the one counted.
    EXPECT_EQ(index.movingCount(), 1u) << "a renderer drawing a mesh of its own never rests";
}

TEST_F(NullRendererTest, UnknownBuiltinMeshIsReportedOnceAndNotDrawn) {
    AddCamera({0, 0, -10});
    // Set up before the first draw, since the name is looked up while drawing and the error is
    // logged then.
    test::ExpectLogError expect("unknown mesh 'boxx'");
    MeshRenderer& r = AddShape("typo", "boxx", {0, 0, 0});
    renderer->DrawScene(scene, 320, 180);
    // Drawn twice so that an error logged on each frame would give a count of 2.
    renderer->DrawScene(scene, 320, 180);
    EXPECT_EQ(expect.count(), 1);
    EXPECT_TRUE(renderer->lastFrame().opaque.empty());
    // A corrected name is looked up again; the earlier failure does not stick to the renderer.
    r.mesh = "box";
    renderer->DrawScene(scene, 320, 180);
    EXPECT_EQ(renderer->lastFrame().opaque.size(), 1u);
}

TEST_F(NullRendererTest, RigIsDrawnAsOneShapePerBone) {
    AddCamera({0, 1, -5});
    GameObject& character = scene.CreateGameObject("Hero");
    GenerateHumanoidRig(character, 1.8f);
    auto& bones = character.AddComponent<BoneRenderer>();
    renderer->DrawScene(scene, 320, 180);
    // The character has no MeshRenderer, so the opaque items are the bone shapes alone.
    EXPECT_EQ(renderer->lastFrame().opaque.size(), static_cast<size_t>(kHumanBoneCount));
    EXPECT_EQ(bones.boneCount(), kHumanBoneCount);

    // The head's shape sits on the head bone and follows it.
    Transform* head = FindDescendant(character.transform(), "Head");
    ASSERT_NE(head, nullptr);
    // The pieces are asked for directly, without drawing, since the frame's items do not say which
    // bone they belong to.
    std::vector<BoneRenderer::Piece> pieces;
    bones.CollectPieces(pieces);
    const BoneRenderer::Piece* headPiece = nullptr;
    // There is no early exit, so the last piece within 0.2 of the head bone is taken. The exact
    // offset is checked below.
    for (const auto& p : pieces)
        if (glm::distance(Vector3(p.model[3]), head->position()) < 0.2f) headPiece = &p;
    ASSERT_NE(headPiece, nullptr);
    EXPECT_NEAR(headPiece->model[3].y, head->position().y + 0.11f, 1e-4f);  // half the head's length above it
    character.transform().SetPosition({3, 0, 0});
    // The same vector is used again, so it is emptied before each collection.
    pieces.clear();
    bones.CollectPieces(pieces);
    // With the rig complete, the pieces can be indexed by HumanBodyBones. The character moved by 3
    // along x and the head's shape moved with it.
    EXPECT_NEAR(pieces[static_cast<size_t>(HumanBodyBones::Head)].model[3].x, 3, 1e-4f);

    // A destroyed bone is dropped from the drawing.
    scene.DestroyImmediate(&FindDescendant(character.transform(), "LeftHand")->gameObject());
    // The count drops by exactly one, so the bones that remain keep their shapes.
    EXPECT_EQ(bones.boneCount(), kHumanBoneCount - 1);
}

// The shapes must keep the size they had in the rest pose. If they were measured anew from the
// current bone positions, lowering the hips would stretch or shrink them.
TEST_F(NullRendererTest, RigShapesKeepTheirSizeWhenAClipMovesTheHips) {
    AddCamera({0, 1, -5});
    GameObject& character = scene.CreateGameObject("Hero");
    GenerateHumanoidRig(character, 1.8f);
    auto& bones = character.AddComponent<BoneRenderer>();
    std::vector<BoneRenderer::Piece> pieces;
    bones.CollectPieces(pieces);
    const size_t head = static_cast<size_t>(HumanBodyBones::Head);
    // A copy and not a reference, so it still holds the old extents when the pieces are collected
    // again.
    const Vector3 size = pieces[head].mesh->bounds().extents;
    // A crouch (a slide, a landing) lowers the hips; lying moves them back as well.
    FindDescendant(character.transform(), "Hips")->SetLocalPosition({0, 0.95f - 0.45f, -0.3f});
    pieces.clear();
    bones.CollectPieces(pieces);
    EXPECT_LT(glm::length(pieces[head].mesh->bounds().extents - size), 1e-5f);
}

// inView and inShadowMap are decided separately: an object out of sight can still throw a shadow
// into the view, so neither flag may stand in for the other.
TEST_F(NullRendererTest, ItemsAreMarkedForTheViewAndTheShadowMapTheyReach) {
    AddCamera({0, 1, -5});  // 60 degrees high: 6.8 units above the axis at 10 ahead
    GameObject& sun = scene.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({90, 0, 0});  // straight down
    sun.AddComponent<Light>();
    // The long box is centred at x = -30 and is 58 wide, so it reaches from -59 to -1. Its pivot
    // is out of view, but its near end is inside, which only a test against the bounds finds.
    const struct {
        const char* name;
        Vector3 position, scale;
        bool inView, inShadowMap;
    } cases[] = {
        {"ahead", {0, 1, 5}, {1, 1, 1}, true, true},
        {"far aside", {200, 1, 5}, {1, 1, 1}, false, false},
        {"above the view, over it", {0, 30, 5}, {1, 1, 1}, false, true},  // its shadow falls into view
        {"behind the camera", {0, 1, -9}, {1, 1, 1}, false, false},
        {"long, reaching in from aside", {-30, 1, 5}, {58, 1, 1}, true, true},  // bounds, not the pivot
    };
    for (const auto& c : cases) AddShape(c.name, "box", c.position).transform().SetLocalScale(c.scale);
    renderer->DrawScene(scene, 320, 180);
    ASSERT_EQ(renderer->lastFrame().opaque.size(), std::size(cases));  // the frame keeps every item
    // Items are matched to cases by position, because the opaque list is sorted by depth and not
    // kept in the order of adding.
    for (const auto& c : cases)
        for (const DrawItem& item : renderer->lastFrame().opaque)
            if (glm::length(Vector3(item.model[3]) - c.position) < 1e-4f) {
                // Puts the case's name into the message of a failure below.
                SCOPED_TRACE(c.name);
                EXPECT_EQ(item.inView, c.inView);
                EXPECT_EQ(item.inShadowMap, c.inShadowMap);
            }
}

TEST_F(NullRendererTest, MovingBodiesAndTheirRigsAreDrawnAtTheirDrawnPose) {
    AddCamera({0, 1, -5});
    MeshRenderer& crate = AddShape("Crate", "box", {0, 5, 0});
    crate.gameObject().AddComponent<BoxCollider>();
    auto& body = crate.gameObject().AddComponent<Rigidbody>();
    // Without gravity the velocity alone moves the crate, along x and at a steady speed.
    body.useGravity = false;
    body.velocity = Vector3(3, 0, 0);
    // The hero is a child of the crate and has no body of its own, so the correction has to reach
    // it through its parent.
    GameObject& hero = scene.CreateGameObject("Hero", &crate.transform());
    GenerateHumanoidRig(hero, 1.8f);
    hero.AddComponent<BoneRenderer>();
    for (int i = 0; i < 5; ++i) scene.Step(1.0 / 60);
    const Matrix4 drawn = PhysicsWorld::DrawCorrection(scene, crate.transform());
    // Needed for the checks below: if the drawn and simulated places were the same, the test that
    // nothing is drawn at the simulated place could not hold.
    ASSERT_GT(glm::length(Vector3(drawn[3])), 1e-3f);  // between steps: drawn apart
    renderer->DrawScene(scene, 320, 180);
    // This refers to the list inside the last frame, so nothing more may be drawn while it is in
    // use.
    const auto& items = renderer->lastFrame().opaque;
    // One item for each bone and one for the crate.
    ASSERT_EQ(items.size(), static_cast<size_t>(kHumanBoneCount) + 1);
    const Vector3 crateAt = PhysicsWorld::DrawnPosition(scene, crate.transform());
    // Opaque items are sorted by depth: each expected place must be one of the drawn items.
    auto drawnAt = [&](const Vector3& p) {
        for (const auto& item : items)
            if (glm::length(Vector3(item.model[3]) - p) < 1e-5f) return true;
        return false;
    };
    EXPECT_TRUE(drawnAt(crateAt));
    // The rig hangs below the body: drawn moved with it. Its transforms stay simulated.
    std::vector<BoneRenderer::Piece> pieces;
    // CollectPieces gives the simulated places. The correction is applied on the way into the
    // frame, so each piece is multiplied by it here before it is compared.
    hero.GetComponent<BoneRenderer>()->CollectPieces(pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_TRUE(drawnAt(Vector3(drawn * pieces[i].model[3]))) << i;
        EXPECT_FALSE(drawnAt(Vector3(pieces[i].model[3]))) << i << " drawn at its simulated place";
    }
}

TEST_F(NullRendererTest, OverlayCallbacksRunInOrderInsideAnImGuiFrame) {
    // The count is compared at the end against this number and not against 0.
    const int others = Overlay::count();  // callbacks other modules linked in registered
    std::vector<int> calls;
    bool fontOk = false, wasOpen = false;
    // The callback with order 10 is added first and the one with -5 second, so the expected calls
    // 1, 2 show that the order value decides and not the time of adding.
    int late = Overlay::Add([&](Scene&) { calls.push_back(2); }, 10);
    int early = Overlay::Add([&](Scene& s) {
        calls.push_back(1);
        wasOpen = Overlay::frameOpen() && &s == &scene;
        ImFont* f = Overlay::Font(30);
        fontOk = f && f->FontSize == 32;  // the smallest loaded size of at least 30
        // Puts some real text on the screen, so that the vertex count checked below is above 0.
        ImGui::GetForegroundDrawList()->AddText(f, 30, ImVec2(10, 10), IM_COL32_WHITE, "Hello");
    }, -5);
    renderer->DrawScene(scene, 320, 180);
    renderer->DrawOverlays(scene, 1.0f / 60);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(wasOpen);
    EXPECT_TRUE(fontOk);
    EXPECT_FALSE(Overlay::frameOpen());
    EXPECT_EQ(Overlay::Font(16), nullptr);  // no frame, no font
    EXPECT_EQ(device->overlayFrames, 1);
    EXPECT_GT(device->lastOverlayVertices, 0);

    // A callback removing itself and adding another during the frame.
    int added = 0;
    // Declared before the callback because the lambda captures it by reference: the handle is
    // known only once Add has returned, and the callback reads it later, when it runs.
    int self = 0;
    self = Overlay::Add([&](Scene&) {
        Overlay::Remove(self);
        added = Overlay::Add([&](Scene&) { calls.push_back(3); });
    });
    calls.clear();
    renderer->DrawOverlays(scene, 1.0f / 60);
    // Neither the removal nor the addition upsets the walk in progress: both older callbacks still
    // run once. The callback that removes itself records nothing.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));  // the new one starts next frame
    calls.clear();
    renderer->DrawOverlays(scene, 1.0f / 60);
    // The new callback was added without an order value and runs between the ones at -5 and 10.
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 2}));
    // The callbacks hold references to local variables of this test, so they have to be gone
    // before it returns. self is not in the list because that callback has removed itself already.
    for (int h : {late, early, added}) Overlay::Remove(h);
    EXPECT_EQ(Overlay::count(), others);
}

TEST_F(NullRendererTest, SceneFilesSetRenderFieldsByTheirNames) {
    const char* text = R"({ "objects": [
        { "name": "Camera", "tag": "MainCamera", "position": [0, 2, -10],
          "components": [ { "type": "Camera", "backgroundColor": [0.1, 0.2, 0.3] } ] },
        { "name": "Sun", "rotation": [90, 0, 0],
          "components": [ { "type": "Light", "intensity": 0.8, "ambientLight": [0.2, 0.2, 0.25], "shadows": true,
                            "shadowStrength": 0.5, "shadowDistance": 30 } ] },
        { "name": "Ground", "scale": [20, 1, 4],
          "components": [ { "type": "MeshRenderer", "mesh": "box", "castShadows": false,
                            "material": { "color": [0.4, 0.6, 0.3, 1], "unlit": false } } ] },
        { "name": "Glass", "position": [0, 1, 0],
          "components": [ { "type": "MeshRenderer", "mesh": "quad",
                            "material": { "color": [1, 1, 1, 0.5], "transparent": true, "vertexColors": true } } ] },
        { "name": "Dust", "components": [ { "type": "ParticleSystem", "looping": false, "rateOverTime": 0,
              "bursts": [ { "time": 0, "count": 12 } ], "startLifetime": 0.5, "gravityModifier": 1 } ] },
        { "name": "Hero", "components": [ { "type": "BoneRenderer", "color": [1, 0, 0] } ] }
    ] })";
    LoadResult r = SceneLoader::AddSceneText(scene, text, "render.json");
    ASSERT_TRUE(r) << r.error;
    GameObject* hero = scene.Find("Hero");
    ASSERT_NE(hero, nullptr);
    // The file names only the BoneRenderer, so the bones are made after loading and before the
    // first draw.
    GenerateHumanoidRig(*hero);
    // The step of 0.1 s is shorter than the particles' lifetime of 0.5 s, so all 12 are still
    // alive when the frame is drawn.
    scene.Step(0.1);  // the burst goes out
    renderer->DrawScene(scene, 320, 180);
    const FrameData& f = renderer->lastFrame();
    ASSERT_TRUE(f.hasCamera);
    // The file gives three numbers for the colour; alpha then reads as 1.
    EXPECT_EQ(f.clearColor, Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_FLOAT_EQ(f.light.intensity, 0.8f);
    EXPECT_TRUE(f.light.shadows);
    EXPECT_FLOAT_EQ(f.light.shadowStrength, 0.5f);
    // The sun's rotation of 90 degrees about x turns its direction straight down.
    EXPECT_NEAR(f.light.direction.y, -1, 1e-5f);
    ASSERT_EQ(f.opaque.size(), 1u + kHumanBoneCount);
    // Opaque items come near to far; the ground is the one box among the rig's capsules.
    auto ground = std::find_if(f.opaque.begin(), f.opaque.end(),
                               [](const DrawItem& d) { return d.mesh == Mesh::Builtin("box"); });
    ASSERT_NE(ground, f.opaque.end());
    EXPECT_EQ(ground->material.color, Color(0.4f, 0.6f, 0.3f, 1));
    EXPECT_FALSE(ground->castShadows);
    EXPECT_TRUE(std::any_of(f.opaque.begin(), f.opaque.end(),
                            [](const DrawItem& d) { return d.material.color == Color(1, 0, 0, 1); }));  // the body
    for (size_t i = 1; i < f.opaque.size(); ++i) EXPECT_LE(f.opaque[i - 1].viewDepth, f.opaque[i].viewDepth);
    // A particle system makes one item however many particles it holds: the 12 particles of the
    // dust count once.
    ASSERT_EQ(f.transparent.size(), 2u);  // the glass and the dust
    EXPECT_EQ(scene.Find("Dust")->GetComponent<ParticleSystem>()->particleCount(), 12);

    // An unknown key inside the material is a load error naming it.
    LoadResult bad = SceneLoader::AddSceneText(
        scene, R"({ "objects": [ { "name": "X", "components": [ { "type": "MeshRenderer", "material": { "colour": [1, 0, 0] } } ] } ] })",
        "bad.json");
    EXPECT_FALSE(bad);
    // Checking for the key itself makes sure that the load failed for this reason and not for
    // another.
    EXPECT_NE(bad.error.find("colour"), std::string::npos) << bad.error;
}

TEST_F(NullRendererTest, InspectorShowsTheSelectedObjectsFieldsOfEveryKind) {
    GameObject& a = scene.CreateGameObject("A");
    GameObject& b = scene.CreateGameObject("B", &a.transform());
    auto& c = b.AddComponent<Inspected>();
    // The references and the event list are filled in, so the inspector has targets to show and
    // not just empty slots. The peer refers to the component itself, which must not send the
    // inspector round in circles.
    c.other = &a;
    c.peer = &c;
    c.onDone.bindings.push_back({&a, "SetActive", {}, false});
    b.AddComponent<MeshRenderer>().mesh = "box";
    // The fixture's 320 by 180 is small for an inspector with many rows, and ImGui leaves out what
    // it clips, so the vertex counts need a larger screen.
    Screen::SetSize(1280, 720);
    Inspector inspector;
    inspector.visible = true;
    // Draws one overlay frame with the inspector in it and returns that frame's vertex count, the
    // only trace of the widgets that the null device offers.
    auto vertices = [&] {
        renderer->DrawOverlays(scene, 1.0f / 60, [&] { inspector.Draw(scene); });
        return device->lastOverlayVertices;
    };
    vertices();  // ImGui sizes new windows on their first frame
    int treeOnly = vertices();
    inspector.Select(&b);
    // One frame is thrown away after selecting as well, so that the count is taken once the layout
    // has settled.
    vertices();
    int withFields = vertices();
    EXPECT_GT(treeOnly, 0);
    EXPECT_GT(withFields, treeOnly + 1000);  // a few dozen widgets
    // A selection that is destroyed reads as none.
    scene.DestroyImmediate(&b);
    // Select was given a plain pointer, yet the inspector must notice that the object is gone and
    // not hand out a dangling one.
    EXPECT_EQ(inspector.selected(), nullptr);
    EXPECT_GT(vertices(), 0);
    inspector.visible = false;
    EXPECT_EQ(vertices(), 0);
}

TEST(MeshTest, CodeFilledMeshValidationAndRebuild) {
    Mesh m;
    const Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int32_t tri[] = {0, 1, 2};
    m.SetVertices(v);
    m.SetTriangles(tri);
    EXPECT_TRUE(m.Validate());

    struct Case {
        const char* name;
        std::vector<int32_t> triangles;
        size_t colors;
        const char* why;
    };
    // Each case breaks one rule and leaves the others intact, so the reason can be checked. With
    // three vertices the valid indices are 0 to 2, which makes 3 the first one past the end.
    const Case cases[] = {
        {"partial triangle", {0, 1}, 0, "multiple of 3"},
        {"index past the end", {0, 1, 3}, 0, "out of range"},
        {"negative index", {0, -1, 2}, 0, "out of range"},
        {"colour count", {0, 1, 2}, 2, "colour count"},
    };
    for (const Case& c : cases) {
        Mesh bad;
        bad.SetVertices(v);
        bad.SetTriangles(c.triangles);
        std::vector<Color> colors(c.colors);
        bad.SetColors(colors);
        const char* why = nullptr;
        EXPECT_FALSE(bad.Validate(&why)) << c.name;
        // A null reason is replaced by an empty string, since building a std::string from a null
        // pointer is undefined.
        EXPECT_NE(std::string(why ? why : "").find(c.why), std::string::npos) << c.name << ": " << (why ? why : "");
    }

    // Rebuilding keeps identity and capacity but changes the version the renderer keys on.
    uint64_t uid = m.uid(), version = m.version();
    // The address of the first vertex is kept to show that refilling with the same number of
    // vertices does not allocate again.
    const Vector3* storage = m.vertices().data();
    m.Clear();
    m.SetVertices(v);
    EXPECT_EQ(m.uid(), uid);
    EXPECT_GT(m.version(), version);
    EXPECT_EQ(m.vertices().data(), storage);
    Mesh copy = m;
    // A copy needs its own uid: if two meshes shared one, anything kept under that key could be
    // taken for either of them.
    EXPECT_NE(copy.uid(), m.uid());

    // The triangles are set again after Clear, because normals are computed from them.
    m.SetTriangles(tri);
    m.RecalculateNormals();
    ASSERT_EQ(m.normals().size(), 3u);
    // The triangle lies in the xy plane, so its normal runs along z. The absolute value leaves
    // open which side it faces.
    EXPECT_NEAR(std::abs(m.normals()[0].z), 1, 1e-6f);
}

TEST(MeshTest, BuiltinShapesHaveTheirSizes) {
    struct Case {
        const char* name;
        Vector3 size;
    };
    for (const Case& c : {Case{"box", {1, 1, 1}}, Case{"sphere", {1, 1, 1}}, Case{"capsule", {1, 2, 1}},
                          Case{"cylinder", {1, 2, 1}}, Case{"plane", {10, 0, 10}}, Case{"quad", {1, 1, 0}}}) {
        const Mesh* m = Mesh::Builtin(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_TRUE(m->Validate()) << c.name;
        Bounds b = m->bounds();
        // A size of 0 on an axis means a flat shape: the plane lies in xz and the quad stands in
        // xy.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.size()[i], c.size[i], 1e-4f) << c.name << " axis " << i;
        EXPECT_NEAR(glm::length(b.center), 0, 1e-4f) << c.name;
    }
    // An unknown name gives nullptr, so callers have to check the result.
    EXPECT_EQ(Mesh::Builtin("teapot"), nullptr);
}

TEST(MeshRendererTest, GetMeshStartsFromTheBuiltinAndResetReturnsToIt) {
    Scene scene;
    auto& r = scene.CreateGameObject("trail").AddComponent<MeshRenderer>();
    r.mesh = "quad";
    Mesh& own = r.GetMesh();
    EXPECT_EQ(own.vertexCount(), 4);
    // Once GetMesh has been called, the renderer draws its own copy and no longer the shared quad.
    EXPECT_EQ(r.drawnMesh(), &own);
    own.Clear();
    EXPECT_EQ(Mesh::Builtin("quad")->vertexCount(), 4);  // the shared shape is untouched
    r.ResetMesh();
    EXPECT_EQ(r.drawnMesh(), Mesh::Builtin("quad"));
}

// --- particles --------------------------------------------------------------------------------

struct ParticleTest : ::testing::Test {
    Scene scene;
    // One of the tests below changes the time scale, so the static clock is set back before each
    // test.
    void SetUp() override { Time::Reset(); }
    // A stopped, empty system with no steady rate, ready to be configured and played.
    ParticleSystem& Make(GameObject* parent = nullptr) {
        GameObject& g = scene.CreateGameObject("fx", parent ? &parent->transform() : nullptr);
        auto& ps = g.AddComponent<ParticleSystem>();
        ps.Stop(false);
        ps.Clear();
        ps.rateOverTime = 0;
        return ps;
    }
};

TEST_F(ParticleTest, LifetimesBurstsAndRate) {
    // dt of 1/8 s keeps every sum exact.
    constexpr float dt = 0.125f;
    struct Case {
        const char* name;
        float rate, lifetime, duration;
        bool looping;
        std::vector<ParticleBurst> bursts;
        std::vector<int> counts;  // live particles after each step
        std::vector<bool> playing;
    };
    // Particles do not age in the step that emits them. A burst at 0 with lifetime 0.5 shows after
    // steps 1 to 4 and is gone at step 5; a burst at 0.25 appears in step 3, which starts at that
    // time. A rate of 8 gives 8 × 0.125 = 1 per step, and a lifetime of two steps holds the count
    // at 2. The one-shot stops playing at step 3, once its duration is over and its last particles
    // have died.
    const Case cases[] = {
        {"one burst lives its lifetime", 0, 0.5f, 5, false, {{0, 10}}, {10, 10, 10, 10, 0, 0}, {1, 1, 1, 1, 1, 1}},
        {"late burst", 0, 0.25f, 5, false, {{0.25f, 3}}, {0, 0, 3, 3, 0}, {1, 1, 1, 1, 1}},
        {"rate of 8 per second", 8, 0.25f, 5, true, {}, {1, 2, 2, 2}, {1, 1, 1, 1}},
        {"one-shot ends once empty", 0, 0.25f, 0.25f, false, {{0, 4}}, {4, 4, 0, 0}, {1, 1, 0, 0}},
        {"looping repeats its bursts", 0, 0.125f, 0.25f, true, {{0, 2}}, {2, 0, 2, 0, 2}, {1, 1, 1, 1, 1}},
        {"zero lifetime emits nothing", 0, 0, 5, false, {{0, 5}}, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        ParticleSystem& ps = Make();
        ps.rateOverTime = c.rate;
        ps.startLifetime = c.lifetime;
        ps.duration = c.duration;
        ps.looping = c.looping;
        ps.bursts = c.bursts;
        ps.Play();
        // The loop runs over counts and uses the same index for playing, so both lists of a case
        // need the same length.
        for (size_t i = 0; i < c.counts.size(); ++i) {
            ps.Simulate(dt);
            EXPECT_EQ(ps.particleCount(), c.counts[i]) << c.name << ", step " << i + 1;
            EXPECT_EQ(ps.isPlaying(), c.playing[i]) << c.name << ", step " << i + 1;
        }
        // Removed at once, so that systems of earlier cases do not pile up in the scene.
        scene.DestroyImmediate(&ps.gameObject());
    }
}

TEST_F(ParticleTest, PlayAndStopReachChildrenAndStopLetsParticlesLive) {
    ParticleSystem& root = Make();
    ParticleSystem& child = Make(&root.gameObject());
    child.gameObject().SetActive(false);  // inactive children still follow
    ParticleSystem& grandchild = Make(&child.gameObject());
    for (ParticleSystem* ps : {&root, &child, &grandchild}) ps->bursts = {{0, 5}};
    root.Play();
    EXPECT_TRUE(child.isPlaying() && grandchild.isPlaying());
    root.Simulate(0.1f);
    EXPECT_EQ(root.particleCount(), 5);
    root.Stop();
    EXPECT_FALSE(root.isPlaying() || child.isPlaying() || grandchild.isPlaying());
    // This relies on the default startLifetime: the particles must outlast this step and be gone
    // after the further second below.
    root.Simulate(0.1f);
    EXPECT_EQ(root.particleCount(), 5);  // emitted particles live on
    root.Simulate(1.0f);
    EXPECT_EQ(root.particleCount(), 0);
    // With false only this system starts: its own child stays stopped, and so does its parent.
    child.Play(false);
    EXPECT_TRUE(child.isPlaying());
    EXPECT_FALSE(root.isPlaying() || grandchild.isPlaying());
}

TEST_F(ParticleTest, GravityCapAndFrozenTime) {
    ParticleSystem& ps = Make();
    // Without a start speed gravity is the only thing that moves the particles, which makes the
    // distance fallen exact.
    ps.startSpeed = 0;
    ps.gravityModifier = 1;
    ps.maxParticles = 3;
    ps.startLifetime = 10;
    // Emit works on a stopped system too, but maxParticles still holds: 5 are asked for and 3 are
    // made.
    ps.Emit(5);
    EXPECT_EQ(ps.particleCount(), 3);
    ps.Simulate(0.5f);
    Mesh m;
    ps.BuildMesh(m, {1, 0, 0}, {0, 1, 0});
    // Each particle is a quad of four vertices, so three particles give 12.
    ASSERT_EQ(m.vertexCount(), 12);
    // Fell 9.81 × 0.5² (semi-implicit: velocity first) from the origin.
    EXPECT_NEAR((m.vertices()[0].y + m.vertices()[2].y) / 2, -9.81f * 0.25f, 1e-4f);

    // With the time scale at 0 the frame step is 0 and nothing moves or ages.
    scene.CreateGameObject("other");
    // The system has to be playing here: a stopped one would say less about what the time scale
    // holds back.
    ps.Play();
    Time::SetTimeScale(0);
    scene.Step(0.1);
    scene.Step(0.1);
    Mesh after;
    ps.BuildMesh(after, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(after.vertices(), m.vertices());
    // Time is static, so the scale is put back for whatever runs next.
    Time::SetTimeScale(1);
}

TEST_F(ParticleTest, SameSeedSameParticles) {
    // Makes a new system for each run, so no state of the random numbers carries over from one run
    // to the next. The seed is set before Play.
    auto run = [&](uint32_t seed) {
        ParticleSystem& ps = Make();
        ps.randomSeed = seed;
        // A wide angle and a radius above 0 spread the particles out, so that different seeds give
        // visibly different positions.
        ps.shapeAngle = 60;
        ps.shapeRadius = 0.5f;
        ps.bursts = {{0, 20}};
        ps.Play();
        ps.Simulate(0.2f);
        Mesh m;
        ps.BuildMesh(m, {1, 0, 0}, {0, 1, 0});
        scene.DestroyImmediate(&ps.gameObject());
        // The lambda's deduced return type makes this a copy, so the vertices outlive the local
        // mesh.
        return m.vertices();
    };
    EXPECT_EQ(run(7), run(7));
    // Without this check the one above would also pass if the seed were ignored.
    EXPECT_NE(run(7), run(8));
}

}  // namespace
