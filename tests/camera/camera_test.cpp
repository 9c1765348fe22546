#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "src/camera/platformer_camera.h"
#include "src/combat/hit_pause_manager.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
template <class T> T State(Component& c, const char* field) { return test::Field<T>(c, field); }

// A camera 10 units behind a plain target (no motor: viewed at yaw 0, path along +x).
struct CameraRig {
    Scene scene;
    GameObject* target = nullptr;
    GameObject* cam = nullptr;
    PlatformerCamera* follow = nullptr;
    Camera* camera = nullptr;

    CameraRig() {
        Time::Reset();
        HitPauseManager::Reset();
        Screen::SetSize(1280, 720);
        target = &scene.CreateGameObject("Target");
        cam = &scene.CreateGameObject("Camera");
        cam->SetTag("MainCamera");
        cam->SetActive(false);
        cam->transform().SetPosition({0, 0, -10});
        camera = &cam->AddComponent<Camera>();
        follow = &cam->AddComponent<PlatformerCamera>();
        follow->Target = target;
        cam->SetActive(true);
    }
    void Step() { scene.Step(1.0 / 60); }
    Vector3 Viewport() const { return camera->WorldToViewportPoint(target->transform().position()); }
};
}  // namespace

TEST(PlatformerCamera, StaysStillWhileTheTargetMovesInsideTheWindow) {
    CameraRig r;
    r.Step();
    Vector3 start = r.cam->transform().position();
    Quaternion rot = r.cam->transform().rotation();
    for (int i = 0; i < 60; ++i) {
        r.target->transform().SetPosition({i * 0.04f, std::sin(i * 0.1f) * 0.3f, 0});
        r.Step();
        ASSERT_NEAR(glm::length(r.cam->transform().position() - start), 0, 1e-4) << "frame " << i;
    }
    EXPECT_NEAR(std::abs(glm::dot(r.cam->transform().rotation(), rot)), 1, 1e-6);
    EXPECT_FALSE(State<bool>(*r.follow, "_isUsingSide"));
}

TEST(PlatformerCamera, WaitsInItsPlaceForAnInactiveTarget) {
    CameraRig r;
    r.Step();
    Vector3 start = r.cam->transform().position();
    r.target->SetActive(false);
    r.target->transform().SetPosition({30, 8, 0});  // far outside the window
    for (int i = 0; i < 30; ++i) r.Step();
    EXPECT_NEAR(glm::length(r.cam->transform().position() - start), 0, 1e-5);
    r.target->SetActive(true);  // in play: followed again
    for (int i = 0; i < 30; ++i) r.Step();
    EXPECT_GT(r.cam->transform().position().x, start.x + 5);
}

TEST(PlatformerCamera, HoldsTheTargetOnTheBottomAndTopEdges) {
    CameraRig r;
    r.Step();
    for (int i = 1; i <= 90; ++i) {
        r.target->transform().SetPosition({0, -0.1f * i, 0});
        r.Step();
    }
    EXPECT_NEAR(r.Viewport().y, 0.4f, 1e-3);
    for (int i = 1; i <= 180; ++i) {
        r.target->transform().SetPosition({0, -9 + 0.1f * i, 0});
        r.Step();
    }
    EXPECT_NEAR(r.Viewport().y, 0.6f, 1e-3);
}

TEST(PlatformerCamera, DriftEngagesAtASideEdgeAndReleasesAfterHalfASecondStill) {
    CameraRig r;
    r.Step();
    float x = 0;
    // Walk right at 3 units per second: the drift engages exactly when the character, seen
    // from the camera's placement of the previous frame, passes the window's right edge.
    for (;;) {
        x += 0.05f;
        r.target->transform().SetPosition({x, 0, 0});
        float seen = r.Viewport().x;
        r.Step();
        ASSERT_EQ(State<bool>(*r.follow, "_isUsingSide"), seen > 0.7f) << "x " << x << " seen " << seen;
        if (seen > 0.7f) break;
        ASSERT_LT(x, 20);
    }
    EXPECT_TRUE(State<bool>(*r.follow, "_isUsingSide"));
    EXPECT_EQ(State<float>(*r.follow, "_targetSide"), -1);
    // Keep walking: the camera brings the character toward the left guide line.
    for (int i = 0; i < 240; ++i) {
        x += 0.05f;
        r.target->transform().SetPosition({x, 0, 0});
        r.Step();
    }
    float vpWalking = r.Viewport().x;
    EXPECT_LT(vpWalking, 0.6f);
    // Stand still: released once the character has stayed within 0.1 units of the last snap
    // point for more than 0.5 s (the snap may have come up to two frames before the stop).
    int still = 0;
    while (State<bool>(*r.follow, "_isUsingSide") && still < 100) {
        r.Step();
        still++;
    }
    EXPECT_GE(still, 28);
    EXPECT_LE(still, 31);
    for (int i = 0; i < 240; ++i) r.Step();
    EXPECT_NEAR(State<float>(*r.follow, "_side"), 0, 1e-3);
}

TEST(PlatformerCamera, ZoomEases) {
    CameraRig r;
    r.follow->ZoomTo(2, 0);
    for (int i = 0; i < 60; ++i) r.Step();
    EXPECT_FLOAT_EQ(r.follow->Zoom, 1);
    r.follow->ZoomTo(2, 1);
    for (int i = 0; i < 60; ++i) r.Step();
    EXPECT_NEAR(r.follow->Zoom - 1, 0.63f, 0.01f);
    EXPECT_NEAR(glm::length(r.cam->transform().position() - r.target->transform().position()),
                std::sqrt(r.follow->Zoom * r.follow->Zoom * 100), 0.05f);
}

TEST(PlatformerCamera, LooksAtTheTargetPlusTargetOffset) {
    CameraRig r;
    r.follow->TargetOffset = Vector3(2, -0.8f, 0);
    r.Step();
    // The look-at point sits at the centre of the screen; the target itself off to the left
    // and above, still inside the free window (outside it, the camera would hold it at the
    // window's edge from the first frame on).
    Vector3 centre = r.camera->WorldToViewportPoint(r.target->transform().position() + r.follow->TargetOffset);
    EXPECT_NEAR(centre.x, 0.5f, 1e-4);
    EXPECT_NEAR(centre.y, 0.5f, 1e-4);
    EXPECT_LT(r.Viewport().x, 0.45f);
    EXPECT_GT(r.Viewport().y, 0.55f);
}

class PlatformerCameraDrift : public ::testing::TestWithParam<float> {};

// Walking toward one side engages the drift at that edge of the window pointing the other way
// (the character is to end up near the trailing edge); turning round while it is engaged flips
// it at once, long before the character reaches the other edge.
TEST_P(PlatformerCameraDrift, EngagesAtTheEdgeItIsWalkedToAndFlipsWhenTheWalkTurnsRound) {
    const float way = GetParam();  // +1 walks right on screen, -1 left
    CameraRig r;
    r.Step();
    float x = 0;
    auto walk = [&](float dir) {
        x += 0.05f * dir;
        r.target->transform().SetPosition({x, 0, 0});
        r.Step();
    };
    int frames = 0;
    while (!State<bool>(*r.follow, "_isUsingSide") && frames++ < 400) walk(way);
    ASSERT_TRUE(State<bool>(*r.follow, "_isUsingSide"));
    EXPECT_EQ(State<float>(*r.follow, "_targetSide"), -way);
    EXPECT_NEAR(r.Viewport().x, way > 0 ? 0.7f : 0.3f, 0.02f);
    for (int i = 0; i < 60; ++i) walk(way);
    EXPECT_EQ(State<float>(*r.follow, "_targetSide"), -way);
    EXPECT_LT(State<float>(*r.follow, "_side") * way, 0);
    // Turn round: the last snap point is at most 0.1 units behind (a re-snap needs more than
    // 0.1), so five frames (0.25 units) back the character is more than 0.1 past it.
    int back = 0;
    while (State<float>(*r.follow, "_targetSide") != way && back++ < 10) walk(-way);
    EXPECT_LE(back, 5);
    EXPECT_TRUE(State<bool>(*r.follow, "_isUsingSide"));
    EXPECT_GT(r.Viewport().x, 0.32f);
    EXPECT_LT(r.Viewport().x, 0.68f);
    // The shift now follows the new direction.
    float before = r.Viewport().x;
    for (int i = 0; i < 120; ++i) walk(-way);
    EXPECT_LT((r.Viewport().x - before) * -way, 0.2f);
    EXPECT_GT(State<float>(*r.follow, "_side") * way, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlatformerCameraDrift, ::testing::Values(1.0f, -1.0f),
                         [](const auto& info) { return std::string(info.param > 0 ? "Right" : "Left"); });
