/*
 * Checks the maths conventions, the transform hierarchy and the camera conversions against results
 * worked out by hand. The transform and camera tests set poses on objects in a fresh Scene, read
 * world, viewport or screen values back, and often run the inverse conversion to return to the
 * start. Vectors are compared through ExpectVec. The screen size is static state outside the
 * Scene, so the camera tests set it themselves before they rely on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
// The tolerance is absolute and applies to each component. Round trips through the camera pass a
// wider one, because their rounding errors add up.
void ExpectVec(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// Fixes the axes the other tests rely on: yaw 0 looks along +z, yaw 90 along +x, and a positive
// pitch looks down.
TEST(MathConventions, YawAndEulerOrder) {
    ExpectVec(math::YawDirection(0), {0, 0, 1});
    ExpectVec(math::YawDirection(90), {1, 0, 0});
    ExpectVec(math::YawRotation(90) * Vector3(0, 0, 1), {1, 0, 0});
    // z first, then x, then y: forward under (x=90, y=90) goes down then stays down.
    ExpectVec(math::Euler(90, 0, 0) * Vector3(0, 0, 1), {0, -1, 0});
    ExpectVec(math::Euler(0, 0, 90) * Vector3(1, 0, 0), {0, 1, 0});
    // Rz applied first: x axis -> y (z=90), then x=90 turns y -> z, then y=90 turns z -> x.
    ExpectVec(math::Euler(90, 90, 90) * Vector3(1, 0, 0), {1, 0, 0});
    // Round trips stay in [0, 360).
    Vector3 cases[] = {{10, 20, 30}, {350, 10, 5}, {0, 270, 0}, {45, 135, 300}};
    for (auto& e : cases) {
        // The angles may come back as another triple for the same rotation, so the quaternions are
        // compared and not the numbers. q and -q are the same rotation, hence the absolute value
        // of the dot product.
        Vector3 back = math::ToEuler(math::Euler(e));
        Quaternion a = math::Euler(e), b = math::Euler(back);
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
    }
    // The result is the shortest turn from the first angle to the second, above -180 and up to
    // 180. From 10 to 350 is 340, less a full turn gives -20. A half turn comes out as +180 from
    // either side, and 540 wraps to the same.
    EXPECT_FLOAT_EQ(math::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(math::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(math::DeltaAngle(0, 180), 180);
    EXPECT_FLOAT_EQ(math::DeltaAngle(0, -180), 180);
    EXPECT_FLOAT_EQ(math::DeltaAngle(0, 540), 180);
}

TEST(MathConventions, NlerpBlendsAlongTheShorterWay) {
    const Quaternion a = math::YawRotation(0), b = math::YawRotation(90);
    EXPECT_NEAR(math::YawOf(math::Nlerp(a, b, 0.5f) * Vector3(0, 0, 1)), 45, 1e-3f);
    ExpectVec(math::Nlerp(a, b, 0) * Vector3(0, 0, 1), {0, 0, 1});
    ExpectVec(math::Nlerp(a, b, 1) * Vector3(0, 0, 1), {1, 0, 0});
    // -b is the same rotation as b: the blend must not swing the long way round through 225.
    EXPECT_NEAR(math::YawOf(math::Nlerp(a, -b, 0.5f) * Vector3(0, 0, 1)), 45, 1e-3f);
    // The blend has to be normalised: a plain mix of 0.7 a + 0.3 b would have a length of about
    // 0.94 here.
    EXPECT_NEAR(glm::length(math::Nlerp(a, b, 0.3f)), 1, 1e-6f);
}

// The expected position is parentPos + rotation * (parentScale * childLocal). In "yaw 90 and
// scale", (0, 0, 1) is scaled to (0, 0, 3) and then turned to (3, 0, 0); scaling after the turn
// would give 2.
struct PoseCase {
    const char* name;
    Vector3 parentPos, parentEuler, parentScale;
    Vector3 childLocal;
    Vector3 expectedWorld;
};

TEST(Transform, ChildWorldPositionTable) {
    PoseCase cases[] = {
        {"yaw 90", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
        {"yaw -90 moved", {2, 1, 0}, {0, -90, 0}, {1, 1, 1}, {0, 0, 1}, {1, 1, 0}},
        {"scaled", {0, 0, 0}, {0, 0, 0}, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
        {"yaw 90 and scale", {0, 0, 0}, {0, 90, 0}, {2, 1, 3}, {0, 0, 1}, {3, 0, 0}},
        {"pitch 90", {0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, -1, 0}},
    };
    for (auto& c : cases) {
        Scene scene;
        GameObject& p = scene.CreateGameObject("parent");
        p.transform().SetLocalPosition(c.parentPos);
        p.transform().SetLocalEulerAngles(c.parentEuler);
        p.transform().SetLocalScale(c.parentScale);
        GameObject& ch = scene.CreateGameObject("child", &p.transform());
        ch.transform().SetLocalPosition(c.childLocal);
        SCOPED_TRACE(c.name);
        ExpectVec(ch.transform().position(), c.expectedWorld);
        // Goes back through the parent's inverse, so a mistake in only one of the two directions
        // shows.
        ExpectVec(p.transform().InverseTransformPoint(ch.transform().position()), c.childLocal);
        ExpectVec(p.transform().TransformPoint(c.childLocal), c.expectedWorld);
    }
}

TEST(Transform, NestingDirectionsAndReparenting) {
    Scene scene;
    GameObject& a = scene.CreateGameObject("a");
    GameObject& b = scene.CreateGameObject("b", &a.transform());
    GameObject& c = scene.CreateGameObject("c", &b.transform());
    a.transform().SetLocalEulerAngles({0, 90, 0});
    b.transform().SetLocalPosition({0, 0, 2});
    b.transform().SetLocalScale({2, 2, 2});
    c.transform().SetLocalPosition({0, 1, 1});
    ExpectVec(b.transform().position(), {2, 0, 0});
    // Scaled by b, (0, 1, 1) becomes (0, 2, 2); b's offset makes it (0, 2, 4), and a's yaw of 90
    // turns that into (4, 2, 0).
    ExpectVec(c.transform().position(), {4, 2, 0});
    ExpectVec(c.transform().forward(), {1, 0, 0});
    ExpectVec(c.transform().right(), {0, 0, -1});
    ExpectVec(c.transform().TransformDirection({0, 0, 1}), {1, 0, 0});
    // Unlike TransformDirection above, this applies the scale of 2, so the length doubles.
    ExpectVec(c.transform().TransformVector({0, 0, 1}), {2, 0, 0});
    ExpectVec(c.transform().InverseTransformVector({2, 0, 0}), {0, 0, 1});
    ExpectVec(c.transform().lossyScale(), {2, 2, 2});

    // Moving an ancestor moves the grandchild and changes its stamp.
    uint64_t stamp = c.transform().changeStamp();
    a.transform().SetLocalPosition({0, 5, 0});
    EXPECT_NE(c.transform().changeStamp(), stamp);
    ExpectVec(c.transform().position(), {4, 7, 0});

    // Re-parent keeping world pose, then without.
    c.transform().SetParent(nullptr, true);
    ExpectVec(c.transform().position(), {4, 7, 0});
    ExpectVec(c.transform().forward(), {1, 0, 0});
    // With false the local numbers stay as they are: (4, 7, 0), until now a world position, is
    // read as an offset from b.
    c.transform().SetParent(&b.transform(), false);
    ExpectVec(c.transform().localPosition(), {4, 7, 0});

    // The path starts below a, with names separated by slashes. An unknown name gives null, and so
    // does a child index past the end.
    EXPECT_EQ(a.transform().Find("b/c"), &c.transform());
    EXPECT_EQ(a.transform().Find("b/x"), nullptr);
    EXPECT_EQ(a.transform().GetChild(0), &b.transform());
    EXPECT_EQ(a.transform().GetChild(1), nullptr);
}

TEST(Transform, LookAtWithWorldUp) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    g.transform().SetPosition({1, 0, 0});
    g.transform().LookAt({1, 0, 5});
    ExpectVec(g.transform().forward(), {0, 0, 1});
    ExpectVec(g.transform().up(), {0, 1, 0});
    // From (1, 0, 0) the target lies straight along +x, a yaw of 90, which puts the right side at
    // -z.
    g.transform().LookAt({5, 0, 0});
    ExpectVec(g.transform().forward(), {1, 0, 0});
    ExpectVec(g.transform().right(), {0, 0, -1});
    EXPECT_NEAR(g.transform().eulerAngles().y, 90, 1e-4);
}

#include "engine/core/camera.h"

TEST(Camera, ViewportAndScreenConversions) {
    Scene scene;
    // The 16:9 shape matters below: the half width of the view is its half height times 16 / 9.
    Screen::SetSize(1280, 720);
    GameObject& g = scene.CreateGameObject("cam");
    g.SetTag("MainCamera");
    auto& cam = g.AddComponent<Camera>();
    cam.fieldOfView = 60;
    g.transform().SetPosition({0, 1, -10});
    EXPECT_EQ(Camera::main(scene), &cam);
    // Straight ahead is the centre, at its distance along the view.
    ExpectVec(cam.WorldToViewportPoint({0, 1, 0}), {0.5f, 0.5f, 10});
    // The top edge of the view at distance 10 is tan(30 deg) * 10 above the axis.
    float top = std::tan(30 * math::Deg2Rad) * 10;
    ExpectVec(cam.WorldToViewportPoint({0, 1 + top, 0}), {0.5f, 1, 10});
    ExpectVec(cam.WorldToViewportPoint({top * 16 / 9.0f, 1, 0}), {1, 0.5f, 10});
    // The top edge is y = 720, so screen y grows upwards. The depth of 10 passes through
    // unchanged.
    ExpectVec(cam.WorldToScreenPoint({0, 1 + top, 0}), {640, 720, 10}, 1e-3f);
    // Round trips, also for a turned camera.
    g.transform().SetEulerAngles({10, 90, 0});
    Vector3 p(3, 2, 1);
    ExpectVec(cam.ViewportToWorldPoint(cam.WorldToViewportPoint(p)), p, 1e-4f);
    ExpectVec(cam.ScreenToWorldPoint(cam.WorldToScreenPoint(p)), p, 1e-4f);
    // Behind the camera the depth is negative.
    EXPECT_LT(cam.WorldToViewportPoint(g.transform().position() - g.transform().forward()).z, 0);
    g.SetActive(false);
    EXPECT_EQ(Camera::main(scene), nullptr);
}

TEST(Camera, AMinimumHorizontalFieldOfViewWidensTallScreensOnly) {
    Scene scene;
    auto& cam = scene.CreateGameObject("cam").AddComponent<Camera>();
    cam.fieldOfView = 38;
    // The width seen follows from tan(19 degrees) times the aspect ratio. At 16:9 that is about 63
    // degrees, more than the minimum of 45; at 1080 x 2400 the ratio is 0.45 and leaves about 18,
    // so there the minimum takes over.
    const struct {
        int w, h;
        float minimum;
        float across;  // degrees seen across the screen
    } cases[] = {
        {1280, 720, 45, 2 * std::atan(std::tan(19 * math::Deg2Rad) * 16 / 9) * math::Rad2Deg},  // wide enough already
        {1080, 2400, 45, 45},                                                                   // portrait: widened
        {1080, 2400, 0, 2 * std::atan(std::tan(19 * math::Deg2Rad) * 0.45f) * math::Rad2Deg},   // no minimum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " min " + std::to_string(c.minimum));
        Screen::SetSize(c.w, c.h);
        cam.minHorizontalFieldOfView = c.minimum;
        // The minimum may only widen the view, so the vertical angle never drops below the 38 that
        // was set.
        EXPECT_GE(cam.verticalFieldOfView(), 38);
        // A point on the edge of that angle lands on the screen's right edge, in the viewport
        // conversions and in the projection the renderer draws with.
        const Vector3 edge(std::tan(c.across * 0.5f * math::Deg2Rad) * 10, 0, 10);
        EXPECT_NEAR(cam.WorldToViewportPoint(edge).x, 1, 1e-4f);
        const Vector4 clip = cam.projectionMatrix() * cam.viewMatrix() * Vector4(edge, 1);
        EXPECT_NEAR(clip.x / clip.w, 1, 1e-4f);
        ExpectVec(cam.ViewportToWorldPoint(cam.WorldToViewportPoint(edge)), edge, 1e-4f);
    }
    // The size is static, so the last case's portrait size would otherwise stay in force after
    // this test.
    Screen::SetSize(1280, 720);
}

TEST(Transform, AWorldPoseBeyondTheFloatRangeIsReportedOnceWhereItStarts) {
    Scene scene;
    GameObject& far = scene.CreateGameObject("Far");
    GameObject& beyond = scene.CreateGameObject("Beyond", &far.transform());
    GameObject& bone = scene.CreateGameObject("Bone", &beyond.transform());
    // Just below the largest float, about 3.4028e38, so Far alone is still finite. Adding the same
    // offset for Beyond gives 6.8e38, which overflows to infinity.
    far.transform().SetLocalPosition({3.4e38f, 0, 0});
    beyond.transform().SetLocalPosition({3.4e38f, 0, 0});
    EXPECT_TRUE(std::isfinite(far.transform().position().x));
    {
        test::ExpectLogError once("Transform of 'Far/Beyond': its world pose is not finite");
        // Bone is read first and is not finite either, yet the error has to name Beyond, where the
        // overflow begins.
        EXPECT_FALSE(std::isfinite(bone.transform().position().x));
        // Changes the pose while leaving it out of range, so the next read works it out anew and
        // must not report it again.
        beyond.transform().SetLocalPosition({3.4e38f, 1, 0});
        EXPECT_FALSE(std::isfinite(beyond.transform().position().x));
        EXPECT_EQ(once.count(), 1);
    }
    EXPECT_EQ(test::LoggedErrors().size(), 1u);
}
