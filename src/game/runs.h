#pragma once
// Runs: every play is recorded, and a recorded run proves itself when replayed.
//
// A run is the session from the moment the program opened its first scene: the input tape the
// TapeRecorder writes (every frame's input and time step), what the run started from (scene,
// screen, touch platform, the preferences), and what happened (checkpoints reached with their
// frame, clock time, time since play started and the player's position; deaths; the last
// frame and the player's position there). Replaying the tape from the same start must give
// the same results bit for bit; anything else means the file was changed or comes from
// another build.
//
// Stored runs (when a store folder is set): <folder>/runs/<level>/last.json after every
// checkpoint and at the end, and best-<n>.json for the fastest play (time since play
// started) that reached checkpoint n. Files are written atomically; a damaged one is moved
// aside with a warning. A store mirror hears of both (for a platform whose folder does not
// outlive the process: a web page keeps the files in the browser's storage).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/tape_recorder.h"
#include "engine/math/math.h"

namespace engine {
class GameObject;
class Scene;
}
struct RunTrack;

class Runs {
public:
    struct Checkpoint {
        int number = 0;
        int frame = 0;
        double time = 0;       // the run's clock
        double sincePlay = 0;  // since play last started
        engine::Vector3 position{0, 0, 0};
    };
    struct Result {
        std::vector<Checkpoint> checkpoints;
        int deaths = 0;
        int frames = 0;
        double time = 0;
        engine::Vector3 position{0, 0, 0};  // the player's, at the end
        bool hasPlayer = false;
    };

    // What a run starts from: its first scene, the screen, whether it is a touch platform, and
    // the preferences as they are now (take it before the scene loads).
    static nlohmann::json StartOf(const std::string& scene, int width, int height, bool touch);
    // Starts recording (fps 0: live time steps); `start` says what the run starts from. A
    // platform's frame loop records a run by calling Begin before its first frame, stepping the
    // scene by recorder().Step(elapsed) every frame, and Finish at the end.
    static void Begin(const nlohmann::json& start, int fps);
    // Collects results without recording (a replay).
    static void BeginReplay();
    static bool active();
    static engine::TapeRecorder& recorder();
    // Where runs are stored (empty: nowhere).
    static void SetStore(std::filesystem::path folder);
    // Called with a stored file's path relative to the store folder ("runs/<level>/last.json")
    // and its whole new content after every write that reached the folder, and with null
    // content when the file was moved aside as damaged. Empty: none.
    using StoreMirror = std::function<void(const std::string& relative, const std::string* content)>;
    static void SetStoreMirror(StoreMirror mirror);

    // Reported by the game: play started with `player` at start position `from` (the track
    // begins, and the best play to the next checkpoint is raced as a ghost).
    static void OnPlayStart(engine::GameObject& player, int from);
    static void OnCheckpoint(int number, const engine::Vector3& player);
    static void OnDeath();

    // Ends the run: the last frame's results, the stored last run, recording stopped.
    static void Finish(engine::Scene& scene);
    static const Result& result();
    // The whole run file.
    static std::string RunText();
    static nlohmann::json ResultJson(const Result& r);
    // Reads results written by ResultJson; false for anything else.
    static bool ReadResult(const nlohmann::json& j, Result& out);
    // What differs between a recorded and a replayed result (empty when nothing does).
    static std::string Compare(const Result& recorded, const Result& replayed);
    // The current play's track.
    static const RunTrack& track();
    // The preferences as the run starts (the file's content, or an empty object).
    static nlohmann::json PrefsSnapshot();

    static void ResetForTests();
};
