/*
 * Keeps the record of one run at a time: how it started, the checkpoints and deaths, the player's
 * track and the input tape. Begin or BeginReplay opens it, OnPlayStart names the level and starts
 * the track, the event methods add to the result, and Finish closes it. All of them work on one
 * shared state, and the event methods do nothing while no run is active. A recorded run is written
 * to the store at each checkpoint and at the end, and the best one for a start position comes back
 * as a ghost in a later play. Compare sets a recorded result against a replayed one.
 */
#include "src/game/runs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/assets/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/prefs.h"
#include "src/game/ghost.h"
#include "src/game/run_track.h"

using engine::Log;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {
struct State {
    // A replay is active without recording: it collects a result to compare but writes no files.
    bool active = false, recording = false;
    json start;
    engine::TapeRecorder recorder;
    Runs::Result result;
    double playStart = 0;
    // When empty, nothing is stored and no best run is looked up.
    fs::path store;
    // Receives each stored file's text after it is written, or a null text when a file was moved
    // aside.
    Runs::StoreMirror mirror;
    std::string level;
    RunTrack track;
    double playStartGame = 0;
    engine::Ref<Ghost> ghost;
    double ghostBest = -1;  // the best time to the next checkpoint, when racing one
};

State& S() {
    static State s;
    return s;
}

// Floats and doubles as text that reads back bit for bit.
json Exact(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }
// A component that is not finite is written as null, which ReadVec then refuses.
json Vec(const engine::Vector3& v) { return json::array({Exact(v.x), Exact(v.y), Exact(v.z)}); }

// Components are written as they are read, so after a false return the output may be partly
// changed.
bool ReadVec(const json& j, engine::Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = static_cast<float>(j[i].get<double>());
    }
    return true;
}

std::string LevelName(const std::string& scenePath) {
    std::string stem = fs::path(scenePath).stem().string(), out;
    // Keeps the name usable as a folder: "My Level" becomes "My_Level". The cast is needed because
    // isalnum is undefined for negative char values.
    for (char c : stem) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "level" : out;
}

fs::path LevelFolder() { return S().store / "runs" / S().level; }

// The file's path under the store folder, as the mirror names it.
std::string Relative(const fs::path& file) { return file.lexically_relative(S().store).generic_string(); }

void Save(const fs::path& file, const std::string& text) {
    std::string error;
    // The mirror is told only after the file was written, so it does not get ahead of the store. A
    // failed write is logged and the play goes on.
    if (!engine::WriteFileAtomically(file, text, error)) Log::Warning("Runs: cannot write ", file.string(), " (", error, ")");
    else if (S().mirror) S().mirror(Relative(file), &text);
}

// A stored run: false when there is none; one that cannot be read as a run (or is over the
// size any asset may have) is moved aside with a warning and counts as none.
bool ReadStoredRun(const fs::path& file, json& doc, Runs::Result& result) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return false;
    auto text = engine::Assets::ReadText(file.string());
    // The false argument makes a parse error come back as a discarded value instead of an
    // exception, so damaged text takes the same path as a wrong structure.
    if (text) doc = json::parse(*text, nullptr, false);
    if (text && !doc.is_discarded() && doc.is_object() && doc.contains("result") && Runs::ReadResult(doc["result"], result))
        return true;
    // The time in the name keeps files set aside at different times apart.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path aside = file;
    aside += ".corrupt-" + std::to_string(stamp);
    fs::rename(file, aside, ec);
    Log::Warning("Runs: ", file.string(), " is not a run; moved aside to ", aside.filename().string());
    if (S().mirror) S().mirror(Relative(file), nullptr);
    return false;
}

// The stored best time to checkpoint `number`, or a negative number when there is none, and
// with `from` given, its track when that starts there.
double StoredBest(const fs::path& file, int number, int from = -1, std::shared_ptr<const RunTrack>* track = nullptr) {
    json doc;
    Runs::Result r;
    if (!ReadStoredRun(file, doc, r)) return -1;
    double best = -1;
    // If a number occurs more than once, the last entry counts.
    for (const auto& c : r.checkpoints)
        if (c.number == number) best = c.sincePlay;
    if (best >= 0 && track) {
        auto t = std::make_shared<RunTrack>();
        // A best-3.json can come from a play that began at 2 and went on to checkpoint 3. Its time
        // is returned, but its track starts elsewhere and is held back, so a play beginning at 3
        // gets no ghost from it.
        if (doc.contains("track") && RunTrack::FromJson(doc["track"], *t) && t->from == from) *track = std::move(t);
    }
    return best;
}
}  // namespace

json Runs::StartOf(const std::string& scene, int width, int height, bool touch) {
    return {{"scene", scene}, {"width", width}, {"height", height}, {"touch", touch}, {"prefs", PrefsSnapshot()}};
}

// Resets what the last run left and starts the tape. The level stays empty until OnPlayStart, and
// OnCheckpoint and Finish save nothing without one.
void Runs::Begin(const json& start, int fps) {
    State& s = S();
    s.result = Result{};
    s.start = start;
    s.active = s.recording = true;
    s.playStart = 0;
    s.level.clear();
    // Has to follow the reset of the result, which replaces the list. OnCheckpoint adds entries
    // only within this capacity, so the list does not grow during play.
    s.result.checkpoints.reserve(64);
    s.recorder.Start(fps);
}

// Clearing the store keeps a replay away from the stored runs and, as no best run is found,
// without a ghost. SetStore has to be called again before a later run can be saved.
void Runs::BeginReplay() {
    State& s = S();
    s.recorder.Stop();
    s.result = Result{};
    s.result.checkpoints.reserve(64);
    s.active = true;
    s.recording = false;
    s.playStart = 0;
    s.store.clear();
}

bool Runs::active() { return S().active; }
engine::TapeRecorder& Runs::recorder() { return S().recorder; }
void Runs::SetStore(fs::path folder) { S().store = std::move(folder); }
void Runs::SetStoreMirror(StoreMirror mirror) { S().mirror = std::move(mirror); }

// May run more than once in a run: the track and the play's start time begin afresh, while
// checkpoints and deaths already counted stay.
void Runs::OnPlayStart(engine::GameObject& player, int from) {
    State& s = S();
    if (!s.active) return;
    s.playStart = engine::Time::realtimeAsDouble();
    s.playStartGame = engine::Time::timeAsDouble();
    engine::Scene& scene = player.scene();
    s.level = LevelName(scene.path());
    // Comes before Follow, so that sampling starts on an emptied track with its memory in place.
    s.track.Clear(from);
    scene.GetModule<RunTrackModule>().Follow(player, s.track, s.playStartGame);
    s.ghost = nullptr;
    s.ghostBest = -1;
    // The ghost is on unless the setting is 0. Leaving at this point affects only the ghost, since
    // sampling has already been set up.
    if (engine::Prefs::GetInt(Ghost::kSetting, 1) == 0) return;
    std::shared_ptr<const RunTrack> best;
    // A play from position 2 reads best-2.json and looks for the time to checkpoint 2 in it.
    if (!s.store.empty()) s.ghostBest = StoredBest(LevelFolder() / ("best-" + std::to_string(from) + ".json"), from, from, &best);
    if (!best) {  // nothing to race
        s.ghostBest = -1;
        return;
    }
    engine::GameObject& g = scene.CreateGameObject("Ghost");
    // The object stays inactive until Setup has given the ghost its track, start time and player,
    // so it is not active half prepared.
    g.SetActive(false);
    Ghost& ghost = g.AddComponent<Ghost>();
    ghost.Setup(best, s.playStartGame, player);
    g.SetActive(true);
    s.ghost = &ghost;
}

const RunTrack& Runs::track() { return S().track; }

void Runs::OnCheckpoint(int number, const engine::Vector3& player) {
    State& s = S();
    if (!s.active) return;
    Checkpoint c;
    c.number = number;
    c.frame = engine::Time::frameCount();
    c.time = engine::Time::realtimeAsDouble();
    // Measured in game time, unlike the time field above it, and from the latest play start. This
    // is the value that best runs are ranked by.
    c.sincePlay = engine::Time::timeAsDouble() - s.playStartGame;
    c.position = player;
    if (s.result.checkpoints.size() < s.result.checkpoints.capacity()) s.result.checkpoints.push_back(c);
    Log::Info("Runs: checkpoint ", number, " at ", c.sincePlay, " s since play started");
    // The ghost's time is for the leg from this start position, so checkpoints with another number
    // are not compared with it.
    if (Ghost* g = s.ghost.get(); g && s.ghostBest >= 0 && number == s.track.from) g->ShowCheckpoint(number, c.sincePlay, s.ghostBest);
    if (!s.recording || s.store.empty() || s.level.empty()) return;
    // The run may go on, but the stored text needs an end, so the current frame and time stand in
    // for it until the next checkpoint or Finish.
    s.result.frames = c.frame;
    s.result.time = c.time;
    const std::string text = RunText();
    Save(LevelFolder() / "last.json", text);
    const fs::path best = LevelFolder() / ("best-" + std::to_string(number) + ".json");
    const double old = StoredBest(best, number);
    // A tie keeps the older file: with 41.5 stored, 41.4 replaces it and 41.5 does not. The
    // negative value for a missing or unreadable file lets the first time in.
    if (old < 0 || c.sincePlay < old) Save(best, text);
}

void Runs::OnDeath() {
    if (S().active) S().result.deaths++;
}

// A second call does nothing, because the first ends the run. Only last.json is written here; best
// files change at checkpoints.
void Runs::Finish(engine::Scene& scene) {
    State& s = S();
    if (!s.active) return;
    s.result.frames = engine::Time::frameCount();
    s.result.time = engine::Time::realtimeAsDouble();
    // Without a player in the scene the result has no final position, and ResultJson leaves the
    // key out.
    if (engine::GameObject* p = scene.FindWithTag("Player")) {
        s.result.position = p->transform().position();
        s.result.hasPlayer = true;
    }
    if (s.recording && !s.store.empty() && !s.level.empty()) Save(LevelFolder() / "last.json", RunText());
    s.recorder.Stop();
    s.active = false;
}

const Runs::Result& Runs::result() { return S().result; }

json Runs::ResultJson(const Result& r) {
    json cps = json::array();
    for (const auto& c : r.checkpoints)
        cps.push_back({{"number", c.number}, {"frame", c.frame}, {"time", c.time}, {"sincePlay", c.sincePlay},
                       {"position", Vec(c.position)}});
    json out = {{"checkpoints", cps}, {"deaths", r.deaths}, {"frames", r.frames}, {"time", r.time}};
    if (r.hasPlayer) out["position"] = Vec(r.position);
    return out;
}

// Checks each value's type before reading it, so that damaged input gives false and not an
// exception. The output may be partly filled after a false return.
bool Runs::ReadResult(const json& j, Result& out) {
    if (!j.is_object() || !j.contains("checkpoints") || !j["checkpoints"].is_array()) return false;
    // Limits frames and deaths to 0 up to the largest 32-bit int, so the later reads as int lose
    // nothing.
    auto integer = [](const json& v) { return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= INT32_MAX; };
    if (!j.contains("deaths") || !integer(j["deaths"]) || !j.contains("frames") || !integer(j["frames"])) return false;
    if (!j.contains("time") || !j["time"].is_number()) return false;
    out = Result{};
    for (const json& c : j["checkpoints"]) {
        Checkpoint k;
        if (!c.is_object() || !c.contains("number") || !c["number"].is_number_integer() || !c.contains("frame") ||
            !integer(c["frame"]) || !c.contains("time") || !c["time"].is_number() || !c.contains("sincePlay") ||
            !c["sincePlay"].is_number() || !c.contains("position") || !ReadVec(c["position"], k.position))
            return false;
        // Tested as a 64-bit value before narrowing. Unlike a frame, a checkpoint number may be
        // negative.
        if (c["number"].get<int64_t>() < INT32_MIN || c["number"].get<int64_t>() > INT32_MAX) return false;
        k.number = c["number"].get<int>();
        k.frame = c["frame"].get<int>();
        k.time = c["time"].get<double>();
        k.sincePlay = c["sincePlay"].get<double>();
        out.checkpoints.push_back(k);
    }
    out.deaths = j["deaths"].get<int>();
    out.frames = j["frames"].get<int>();
    out.time = j["time"].get<double>();
    if (j.contains("position")) {
        if (!ReadVec(j["position"], out.position)) return false;
        out.hasPlayer = true;
    }
    return true;
}

// Returns a description of the first difference, or an empty text when there is none. The first
// argument is the recorded run, the second the replayed one; swapping them makes the messages
// wrong and changes the final position check.
std::string Runs::Compare(const Result& a, const Result& b) {
    // Compares bits with no tolerance, so the smallest drift counts, and even 0 and -0 differ.
    auto same = [](const engine::Vector3& u, const engine::Vector3& v) { return std::memcmp(&u, &v, sizeof u) == 0; };
    if (a.checkpoints.size() != b.checkpoints.size())
        return "checkpoints reached: recorded " + std::to_string(a.checkpoints.size()) + ", replayed " +
               std::to_string(b.checkpoints.size());
    for (size_t i = 0; i < a.checkpoints.size(); ++i) {
        const auto &x = a.checkpoints[i], &y = b.checkpoints[i];
        const std::string which = "checkpoint " + std::to_string(i + 1) + " reached: ";
        auto text = [](double v) {
            char buf[40];
            // Seventeen digits are enough to make two different doubles print differently; 0.1
            // appears as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", v);
            return std::string(buf);
        };
        // The checks go from coarse to fine, number, frame, times and then position, so the
        // message names the broadest mismatch at the earliest checkpoint that differs.
        if (x.number != y.number)
            return which + "recorded number " + std::to_string(x.number) + ", replayed " + std::to_string(y.number);
        if (x.frame != y.frame)
            return which + "recorded in frame " + std::to_string(x.frame) + ", replayed in " + std::to_string(y.frame);
        if (x.time != y.time) return which + "recorded at " + text(x.time) + " s, replayed at " + text(y.time) + " s";
        if (x.sincePlay != y.sincePlay)
            return which + "recorded " + text(x.sincePlay) + " s since play started, replayed " + text(y.sincePlay) + " s";
        if (!same(x.position, y.position))
            return which + "the player's position differs (recorded " + text(x.position.x) + ", " +
                   text(x.position.y) + ", " + text(x.position.z) + "; replayed " + text(y.position.x) + ", " +
                   text(y.position.y) + ", " + text(y.position.z) + ")";
    }
    if (a.deaths != b.deaths)
        return "deaths: recorded " + std::to_string(a.deaths) + ", replayed " + std::to_string(b.deaths);
    if (a.frames != b.frames) return "frames: recorded " + std::to_string(a.frames) + ", replayed " + std::to_string(b.frames);
    // A run stored at a checkpoint (the play went on, or the program or page closed before its
    // end) has no final position: what it proves is its checkpoints.
    if (a.hasPlayer && (!b.hasPlayer || !same(a.position, b.position)))
        return "the player's final position differs";
    return {};
}

// Takes what the preferences file holds at this moment. A missing file, unreadable text or
// anything but an object gives an empty object, so the caller can store the value as it is.
json Runs::PrefsSnapshot() {
    std::ifstream in(engine::Prefs::FilePath());
    if (!in) return json::object();
    std::stringstream text;
    text << in.rdbuf();
    json doc = json::parse(text.str(), nullptr, false);
    return doc.is_object() ? doc : json::object();
}

// Joined by hand because the tape arrives as finished JSON text and can go in without being parsed
// again. ReadStoredRun and StoredBest look up "result" and "track" by these names.
std::string Runs::RunText() {
    State& s = S();
    std::string out = "{\"run\": ";
    out += s.start.dump();
    out += ",\n\"result\": ";
    out += ResultJson(s.result).dump();
    out += ",\n\"track\": ";
    out += s.track.ToJson().dump();
    out += ",\n\"tape\": ";
    out += s.recorder.TapeJson();
    out += "}\n";
    return out;
}

// The start, the track and the ghost reference stay as they are; the next Begin and OnPlayStart
// replace them.
void Runs::ResetForTests() {
    State& s = S();
    s.recorder.Stop();
    s.active = s.recording = false;
    s.result = Result{};
    s.store.clear();
    s.mirror = nullptr;
    s.level.clear();
}
