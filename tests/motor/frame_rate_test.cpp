// One scripted run (walk, jump, dash, walk into a wall, jump up it and wall jump off it) at
// 30, 60 and 120 frames per second. The physics steps are the same 0.02 s at every frame
// rate; what differs is when the late steps run, and so when they latch inputs and count
// their timers. The positions agree within what those one-frame latencies explain.
#include <array>
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

struct Sample {
    double time;
    Vector3 position;
};

class MotorFrameRates : public MotorWorld {
protected:
    // Runs the script at `fps`, sampling the hero at every tenth of a second (where every
    // frame rate has run the same physics steps).
    std::vector<Sample> Run(int fps) {
        TearDown();
        SetUp();
        frame = 1.0 / fps;
        Floor();
        Box("wall", Vector3(12.5f, 5, 0), Vector3(1, 10, 6));
        Hero("hero", Vector3(0, 0, 0));
        Load();
        CharacterMotor& m = Motor("hero");
        std::vector<Sample> samples;
        // As the runner does: an event acts from the first frame n with n >= at x fps.
        auto at = [&](int n, double t) { return n >= t * fps - 1e-6; };
        auto tap = [&](int n, double t) { return at(n, t) && !at(n - 1, t); };
        const int frames = static_cast<int>(std::lround(3.6 * fps));
        for (int n = 1; n <= frames; ++n) {
            if (at(n, 0.2) && !at(n, 3.2)) m.InputMovement(1);
            if (tap(n, 0.6) || tap(n, 2.2) || tap(n, 2.6)) m.InputJump();
            if (tap(n, 1.8)) m.PerformDash(2, false);
            scene->Step(frame);
            const double t = n / static_cast<double>(fps);
            if (std::fabs(t * 10 - std::round(t * 10)) < 1e-6) samples.push_back({t, Position("hero")});
        }
        return samples;
    }
};

// How far the 30 frames per second run may be from the 120 one, and why. Every event comes at
// a multiple of 0.2 s; at 120 and 60 frames per second the late step that acts on it runs
// before the 0.02 s physics step that follows, at 30 it runs after that step, so:
//  - movement input is latched by the late step of the frame that gives it, which at every
//    rate ends where the input starts: walking is the same;
//  - a jump is acted on by the late step of the frame after the request (1/30 s later at
//    30 frames per second), so it starts one physics step later: the arc is shifted by 0.02 s
//    (at most 10 x 0.02 = 0.2 in height) and the character walked those 0.02 s at 5 units per
//    second instead of steering at 4 in the air (0.02 along the path);
//  - PerformDash is called at the start of the frame, whose fixed steps then dash: the 30
//    frames per second frame holds two steps, so the dash starts one step earlier (at its
//    fastest a dash step covers 0.45 units);
//  - the wall jump starts a step later: its 5 units per second push, 0.1 units short, and the
//    steering and braking after the push inherit that offset.
struct Window {
    double from, to;  // sample times, inclusive
    float dx, dy;     // largest differences allowed at 30 frames per second
};
const Window kThirty[] = {
    {0.1, 0.6, 1e-4f, 1e-4f},   // standing, then walking
    {0.7, 1.5, 0.025f, 0.2f},   // the jump, one step late
    {1.6, 1.8, 0.025f, 0.01f},  // landed and walking on
    {1.9, 2.2, 0.45f, 1e-3f},   // the dash, one step early
    {2.3, 2.6, 0.01f, 0.2f},    // the jump up to the wall, one step late
    {2.7, 3.1, 0.11f, 0.2f},    // the wall jump's push, one step late
    {3.2, 3.6, 0.11f, 0.21f},   // steering back and falling, offset by that step
};

TEST_F(MotorFrameRates, TheSameRunAtThirtySixtyAndOneHundredTwentyFramesPerSecond) {
    const std::vector<Sample> ref = Run(120);
    auto x = [&](double t) { return ref[static_cast<size_t>(std::lround(t * 10)) - 1].position.x; };
    auto y = [&](double t) { return ref[static_cast<size_t>(std::lround(t * 10)) - 1].position.y; };
    // The run does what it says: a jump about 2.4 high, a dash of about 2, the wall reached
    // and a wall jump back to the left and up.
    EXPECT_GT(y(1.1), 2.3f);
    EXPECT_GT(x(2.0) - x(1.8), 2.0f);
    EXPECT_NEAR(x(2.6), 12 - 0.3f, 0.01f);
    EXPECT_LT(x(3.0), x(2.6) - 1.5f);
    EXPECT_GT(y(3.0), y(2.6) + 2);

    // At 60 frames per second every late step that matters runs before the same physics step
    // as at 120: the same run.
    const std::vector<Sample> sixty = Run(60);
    ASSERT_EQ(sixty.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_LT(glm::length(sixty[i].position - ref[i].position), 1e-4f) << "t " << ref[i].time;

    const std::vector<Sample> thirty = Run(30);
    ASSERT_EQ(thirty.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const double t = ref[i].time;
        const Window* w = nullptr;
        for (const Window& c : kThirty)
            if (t > c.from - 1e-6 && t < c.to + 1e-6) w = &c;
        ASSERT_NE(w, nullptr) << t;
        const Vector3 d = thirty[i].position - ref[i].position;
        EXPECT_LE(std::fabs(d.x), w->dx) << "t " << t;
        EXPECT_LE(std::fabs(d.y), w->dy) << "t " << t;
        EXPECT_LT(std::fabs(d.z), 1e-4f) << "t " << t;
    }
}

}  // namespace
}  // namespace motor_test
