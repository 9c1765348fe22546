// A recorded tape replays the frames it recorded: the same published input, bit for bit, and
// the same time steps, whatever the live frame times were.
#include <gtest/gtest.h>

#include <random>

#include "apps/platformer/input_script.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/input/scripted_input.h"
#include "engine/input/tape_recorder.h"

using namespace engine;

namespace {
// Compares exactly, with no tolerance for the floats, and stops at the first difference. The comma
// expression stores the reason in why and then returns false, so why is left untouched when the
// frames match.
bool SameFrame(const InputFrame& a, const InputFrame& b, std::string& why) {
    if (a.keys != b.keys) return why = "keys", false;
    // Only bit 0 is compared, the one button PlayLive clicks.
    if ((a.mouseButtons & 1) != (b.mouseButtons & 1)) return why = "mouse button", false;
    if (a.mousePosition.x != b.mousePosition.x || a.mousePosition.y != b.mousePosition.y) return why = "mouse position", false;
    if (a.mouseDelta.x != b.mouseDelta.x || a.mouseDelta.y != b.mouseDelta.y) return why = "mouse motion", false;
    // The counts must agree first, because the loop indexes both touch arrays up to a's count.
    if (a.touchCount != b.touchCount) return why = "touch count", false;
    for (int i = 0; i < a.touchCount; ++i) {
        const Touch &s = a.touches[i], &t = b.touches[i];
        if (s.fingerId != t.fingerId || s.phase != t.phase || s.position.x != t.position.x ||
            s.position.y != t.position.y || s.deltaPosition.x != t.deltaPosition.x || s.deltaPosition.y != t.deltaPosition.y)
            return why = "touch " + std::to_string(i), false;
    }
    return true;
}

// The three lists run in parallel: index i holds what was played in frame i + 1 of the tape.
struct Played {
    std::vector<InputFrame> frames;
    std::vector<double> steps;
    std::vector<std::pair<int, int>> screens;  // each frame's screen
};

// A live player: random keys, mouse moves, placements and clicks, fingers that go down, move,
// lift, are taken away and go down again within a frame, at a varying frame time.
Played PlayLive(TapeRecorder& rec, int frames, unsigned seed) {
    std::mt19937 rng(seed);
    // The draw is 0 to 99, so chance(8) holds for 0 to 7.
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    // Gives 0.3 to 1280.2 in tenths. It serves for y as well, so points may lie below a
    // 720-pixel-high screen.
    auto coord = [&] { return static_cast<float>(rng() % 12800) / 10.0f + 0.3f; };
    const KeyCode keys[] = {KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::Space, KeyCode::Alpha1, KeyCode::UpArrow};
    ScriptedInput live;
    Played p;
    Screen::SetSize(1280, 720);
    rec.Start(0);
    for (int f = 0; f < frames; ++f) {
        // The live time lies between about 15.77 and 17.77 ms. What is kept is the step the
        // recorder returns, not the time passed in, since the replay has to match the former.
        p.steps.push_back(rec.Step(1.0 / 60 + (static_cast<double>(rng() % 2000) - 900) * 1e-6));
        for (KeyCode k : keys)
            if (chance(8)) live.SetKey(k, !live.IsKeyHeld(k));
        if (chance(3)) {  // a tap within one frame
            live.SetKey(KeyCode::Space, true);
            live.SetKey(KeyCode::Space, false);
        }
        if (chance(20)) live.MoveMouse({coord(), coord()});
        if (chance(5)) live.PlaceMouse({std::floor(coord()), std::floor(coord())});
        // Commit has not run yet, so this reads the button as last published and flips it.
        if (chance(6)) live.SetMouseButton(0, !(Input::current().mouseButtons & 1));
        // A finger held on a control, moving a little every frame.
        if (f == 10) live.PointerDown(7, 200, 150);
        else if (f > 10 && f < 600) live.PointerMove(7, 200.0f + static_cast<float>(f % 37) * 0.37f, 150.0f + static_cast<float>(f % 11));
        else if (f == 600) live.PointerUp(7);
        // Another on the window's sixteenth-of-a-pixel grid.
        if (f == 20) live.PointerDown(8, 640, 100);
        else if (f > 20 && f < 500) live.PointerMove(8, 640.0f - static_cast<float>(f % 53) * 0.1875f, 100.0f + static_cast<float>(f % 7) * 0.5f);
        else if (f == 500) live.PointerUp(8);
        // These ids stay clear of the held fingers 7 and 8. Of 100 rolls 6 put the finger down, 34
        // move it, 5 lift it, 2 cancel it and 53 leave it alone, whether or not it is down at the
        // time.
        for (int id = 0; id < 3; ++id) {
            int roll = static_cast<int>(rng() % 100);
            if (roll < 6) live.PointerDown(id, coord(), coord());
            else if (roll < 40) live.PointerMove(id, coord(), coord());
            else if (roll < 45) live.PointerUp(id);
            else if (roll < 47) live.PointerCancel(id);
        }
        // The phone turns now and then, while the held fingers move (before the frame's input).
        if (chance(1)) Screen::SetSize(Screen::height(), Screen::width());
        // From here on a turn swaps 1000 with 1000 and so changes nothing, which the count of
        // screen changes relies on.
        if (f == 1400) Screen::SetSize(1000, 1000);  // a window resized
        live.Commit();
        p.frames.push_back(Input::current());
        p.screens.emplace_back(Screen::width(), Screen::height());
    }
    rec.Stop();
    return p;
}
}  // namespace

TEST(TapeRecorder, ReplayPublishesTheRecordedFramesAndSteps) {
    for (unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        // Recording and replay both start from reset input, so nothing held over from an earlier
        // run shows up in the comparison.
        Input::Reset();
        TapeRecorder rec;
        const Played live = PlayLive(rec, 1500, seed);
        const std::string tape = rec.TapeJson();
        EXPECT_NE(tape.find("\"pointer\": \"path\", \"id\": 7, \"xy\""), std::string::npos) << "the held finger's moves as a path";
        // Finger 8 moves in multiples of 0.1875 (3/16) and 0.5 (8/16), so its points fit a grid of
        // 16; finger 7's multiples of 0.37 do not.
        EXPECT_NE(tape.find("\"pointer\": \"path\", \"id\": 8, \"grid\": 16, \"dxy\""), std::string::npos)
            << "points on the grid as steps";
        size_t turns = 0, written = 0;
        // The first frame is compared with the 1280 x 720 that PlayLive sets before it starts
        // recording. A turn and the resize in the same frame count as one change.
        for (size_t f = 0; f < live.screens.size(); ++f)
            turns += live.screens[f] != (f ? live.screens[f - 1] : std::pair<int, int>{1280, 720});
        for (size_t at = tape.find("\"screen\": ["); at != std::string::npos; at = tape.find("\"screen\": [", at + 1)) ++written;
        EXPECT_GE(turns, 3u);
        EXPECT_EQ(written, turns) << "one event for each change of the screen";

        Scene scene;
        platformer::ScriptedInputDriver driver;
        platformer::InputScript script;
        // Load returns its error text, empty on success.
        ASSERT_EQ(script.Load(tape, "run.json", scene, driver, 60), "");
        // Also keeps the f - 1 lookups below within the recorded lists.
        ASSERT_EQ(script.steppedFrames(), static_cast<int>(live.frames.size()));
        Input::Reset();
        for (int f = 1; f <= script.steppedFrames(); ++f) {
            ASSERT_EQ(script.StepOf(f), live.steps[f - 1]) << "frame " << f;
            // Set afresh for every frame, so that ScreenAt must give the right size from the frame
            // number alone.
            std::pair<int, int> screen{1280, 720};  // the screen the run started on
            script.ScreenAt(f, screen.first, screen.second);
            ASSERT_EQ(screen, live.screens[f - 1]) << "frame " << f;
            script.ApplyInput(f, driver);
            std::string why;
            ASSERT_TRUE(SameFrame(live.frames[f - 1], Input::current(), why)) << "frame " << f << ": " << why;
        }
    }
}

TEST(TapeRecorder, LiveStepsAreWholeMicrosecondsThatKeepTheClock) {
    TapeRecorder rec;
    rec.Start(0);
    double real = 0, stepped = 0;
    for (int f = 0; f < 10000; ++f) {
        // 1/144 s is 6944.44 microseconds, so no frame time here is a whole number of them.
        // Rounding each one on its own would put the sum off by about 17 microseconds after 10000
        // frames, well beyond the tolerance of one.
        double dt = 1.0 / 144 + (f % 7) * 1.37e-7;
        real += dt;
        double s = rec.Step(dt);
        stepped += s;
        ASSERT_EQ(std::round(s * 1e6) / 1e6, s);
    }
    rec.Stop();
    EXPECT_NEAR(stepped, real, 1e-6) << "rounding carries over instead of drifting";
    EXPECT_NEAR(rec.clock(), stepped, 1e-9);
}

TEST(TapeRecorder, AFixedRateTapeKeepsNoStepsAndTimesReadBackToTheirFrames) {
    Input::Reset();
    TapeRecorder rec;
    ScriptedInput live;
    rec.Start(60);
    for (int f = 1; f <= 200; ++f) {
        rec.Step(1.0 / 60);
        // Held in frames 1 to 19, 50 to 69, 100 to 119, 150 to 169 and 200.
        live.SetKey(KeyCode::RightArrow, f % 50 < 20);
        live.Commit();
    }
    const std::string tape = rec.TapeJson();
    EXPECT_EQ(tape.find("steps"), std::string::npos);
    Scene scene;
    platformer::ScriptedInputDriver driver;
    platformer::InputScript script;
    ASSERT_EQ(script.Load(tape, "run.json", scene, driver, 30), "");
    EXPECT_EQ(script.fps(), 60) << "the tape's rate wins over the runner's";
    // The recording ended with the key down in frame 200; without the reset the replay would begin
    // from that state.
    Input::Reset();
    for (int f = 1; f <= 200; ++f) {
        script.ApplyInput(f, driver);
        ASSERT_EQ(Input::GetKey(KeyCode::RightArrow), f % 50 < 20) << f;
    }
}
