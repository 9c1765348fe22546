#pragma once
// A recorded run played back: what both the desktop runner (--replay RUN) and the web page
// (?replay=RUN) read from a run file, and the account they give of the replay.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/platformer/input_script.h"
#include "engine/core/scene.h"
#include "src/game/runs.h"

namespace platformer {

// A recording may run at most a day at 120 frames a second.
constexpr int kMaxReplayFrames = 10'368'000;

// A recorded run to play back instead of an input script: what it started from, its tape, its
// length, and the results the replay must reproduce.
struct ReplayPlan {
    std::string scene;
    int width = 0, height = 0;
    bool touch = false;
    nlohmann::json prefs;
    std::string tape;
    int frames = 0;
    Runs::Result recorded;
};

// Reads a run file's text (`name` in messages); an empty string or a one-line error. The scene
// it names is not resolved here (the caller confines it to its folders).
std::string ReadRun(const std::string& text, const std::string& name, ReplayPlan& plan);
// Whether the loaded tape covers the recorded frames: an empty string or an error.
std::string CheckReplayLength(const ReplayPlan& plan, const InputScript& script, const std::string& name);

// Writes the run's preferences into `folder` (atomically) and makes it the data folder, so the
// replay starts from them and touches no other stored data: an empty string or an error.
std::string UseRunPrefs(const ReplayPlan& plan, const std::filesystem::path& folder);
// Sizes the screen as the script says for this frame (a recorded turn of the phone, a resized
// window); the fallback is the run's own screen, used before the first change.
void SizeScreen(const InputScript& script, int frame, int fallbackWidth, int fallbackHeight);

// The account of a finished replay: the "Replayed N frames (...): ..." line of what it reached,
// and the verdict, "The run reproduces." or "The run does not reproduce: <what differs>.".
struct ReplayReport {
    std::string summary, verdict;
    bool reproduces = false;
};
ReplayReport ReportOf(const ReplayPlan& plan, const Runs::Result& replayed);

// Runs a script's calls at the start of each frame step.
class ScriptModule : public engine::SceneModule {
public:
    explicit ScriptModule(engine::Scene& s) : SceneModule(s) {}
    InputScript* script = nullptr;
    int frame = 0;
    int order() const override { return -1000; }
    void OnPreUpdate() override {
        if (script) script->ApplyCalls(frame);
    }
};

}  // namespace platformer
