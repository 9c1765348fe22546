/*
 * Turns a run file's text into a ReplayPlan and judges the replay made from it. ReadRun fills the
 * plan first; the other functions take it, or the InputScript loaded from its tape, and change
 * neither. UseRunPrefs switches the process-wide data folder and preferences, so the runner calls
 * it before loading the scene and switches both back afterwards. Errors come back as text, empty
 * on success.
 */
#include "apps/platformer/replay.h"

#include <cstdio>

#include "engine/core/camera.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"

namespace platformer {

using json = nlohmann::json;

// The plan is filled as checks pass, so after an error it may be half written and must not be
// used.
std::string ReadRun(const std::string& text, const std::string& name, ReplayPlan& plan) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("run") || !doc["run"].is_object() ||
        !doc.contains("tape") || !doc["tape"].is_object() || !doc.contains("result") ||
        !Runs::ReadResult(doc["result"], plan.recorded))
        return name + ": not a recorded run (expected run, result and tape)";
    const json& start = doc["run"];
    auto integer = [&](const char* key, int lo, int hi, int& out) {
        // The key is tested first because start is const, where [] on a missing key is undefined.
        // Comparing as 64 bits keeps 4294967297 from narrowing to 1 and passing.
        if (!start.contains(key) || !start[key].is_number_integer() || start[key].get<int64_t>() < lo ||
            start[key].get<int64_t>() > hi)
            return false;
        out = start[key].get<int>();
        return true;
    };
    if (!start.contains("scene") || !start["scene"].is_string() || !integer("width", 1, 100000, plan.width) ||
        !integer("height", 1, 100000, plan.height) || !start.contains("touch") || !start["touch"].is_boolean() ||
        !start.contains("prefs") || !start["prefs"].is_object())
        return name + ": run: expected scene, width, height, touch and prefs";
    plan.scene = start["scene"].get<std::string>();
    plan.touch = start["touch"].get<bool>();
    plan.prefs = start["prefs"];
    plan.tape = doc["tape"].dump();
    plan.frames = plan.recorded.frames;
    return {};
}

std::string UseRunPrefs(const ReplayPlan& plan, const std::filesystem::path& folder) {
    std::string error;
    // Written before the switch, so a failed write leaves the current data folder in use.
    if (!engine::WriteFileAtomically(folder / engine::Prefs::kFileName, plan.prefs.dump(2) + "\n", error))
        return "cannot write the replay's preferences (" + error + ")";
    engine::Paths::SetDataDirOverride(folder);
    engine::Prefs::Reload();
    return {};
}

void SizeScreen(const InputScript& script, int frame, int fallbackWidth, int fallbackHeight) {
    int w = fallbackWidth, h = fallbackHeight;
    // The result can be ignored: w and h already hold the fallback.
    script.ScreenAt(frame, w, h);
    engine::Screen::SetSize(w, h);
}

std::string CheckReplayLength(const ReplayPlan& plan, const InputScript& script, const std::string& name) {
    // A live run's tape gives every frame's step; a fixed-rate one may run at most a day.
    if (script.steppedFrames() > 0 ? plan.frames != script.steppedFrames() : plan.frames > kMaxReplayFrames)
        return name + ": result: frames: " + std::to_string(plan.frames) + " does not fit the tape";
    return {};
}

ReplayReport ReportOf(const ReplayPlan& plan, const Runs::Result& got) {
    ReplayReport r;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Replayed %d frames (%.3f s):", got.frames, got.time);
    r.summary = buf;
    if (got.checkpoints.empty()) r.summary += " no checkpoint reached;";
    for (const auto& c : got.checkpoints) {
        // Each checkpoint is formatted separately, so their number cannot outgrow buf.
        std::snprintf(buf, sizeof buf, " checkpoint %d at %.3f s (%.3f s since play started);", c.number, c.time,
                      c.sincePlay);
        r.summary += buf;
    }
    std::snprintf(buf, sizeof buf, " %d death%s.", got.deaths, got.deaths == 1 ? "" : "s");
    r.summary += buf;
    const std::string diff = Runs::Compare(plan.recorded, got);
    r.reproduces = diff.empty();
    r.verdict = r.reproduces ? "The run reproduces." : "The run does not reproduce: " + diff + ".";
    return r;
}

}  // namespace platformer
