/*
 * Records a player's movement as a list of timed poses, plays it back at a chosen time and turns
 * it into JSON and back. The module appends to the track it was given by Follow, and At reads
 * between two neighbouring samples. Animator states are kept as indices into a list of names, so
 * samples stay small and a name is stored once. At relies on samples being in time order:
 * recording appends them as game time advances, and FromJson refuses a list that goes backwards.
 */
#include "src/game/run_track.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

using json = nlohmann::json;

void RunTrack::Clear(int fromIndex) {
    from = fromIndex;
    states.clear();
    samples.clear();
    // Clearing keeps the memory of an earlier play, so from the second play on these reservations
    // normally cost nothing.
    states.reserve(64);
    samples.reserve(kMaxSamples);
}

RunTrack::Sample RunTrack::At(float time) const {
    if (samples.empty()) return {};
    // Finds the first sample strictly later than the asked time. With samples at 0, 0.1 and 0.2, a
    // time of 0.15 lies between the last two and gives f = 0.5; a time of exactly 0.1 gives f = 0
    // and so that sample itself.
    auto later = std::upper_bound(samples.begin(), samples.end(), time,
                                  [](float t, const Sample& s) { return t < s.time; });
    if (later == samples.begin()) return samples.front();
    if (later == samples.end()) return samples.back();
    const Sample& a = *(later - 1);
    const Sample& b = *later;
    const float span = b.time - a.time;
    const float f = span > 0 ? (time - a.time) / span : 0;
    Sample s = a;
    s.time = time;
    s.position = a.position + (b.position - a.position) * f;
    // Turns by the angle between the two headings, not their plain difference: from 350 to 10 the
    // halfway yaw is 360, not 180. The result is not wrapped back below 360.
    s.yaw = a.yaw + engine::math::DeltaAngle(a.yaw, b.yaw) * f;
    for (int l = 0; l < kLayers; ++l) {
        s.weight[l] = a.weight[l] + (b.weight[l] - a.weight[l]) * f;
        // A state that started over has a smaller time in the later sample. From 0.95 to 0.05 the
        // earlier value is held, since blending would run the animation backwards.
        if (a.state[l] == b.state[l] && b.normalizedTime[l] >= a.normalizedTime[l])
            s.normalizedTime[l] = a.normalizedTime[l] + (b.normalizedTime[l] - a.normalizedTime[l]) * f;
    }
    return s;
}

namespace {
// Rounded as finely as a ghost shows (`places` decimals), written as an integer when whole:
// the file stays small.
json Round(float v, int places) {
    const double scale = std::pow(10.0, places);
    // With two places 3.14159 becomes 314.159, then 314, then 3.14. The size limit in the next
    // line keeps the conversion to an integer in range.
    const double r = std::round(static_cast<double>(v) * scale) / scale;
    if (r == std::floor(r) && std::fabs(r) < 1e9) return json(static_cast<int64_t>(r));
    return json(r);
}
}  // namespace

json RunTrack::ToJson() const {
    // One flat array with 11 numbers a sample: time, x, y, z and yaw, then state, time and weight
    // for both layers. FromJson reads by position, so a change of order here has to be made there
    // too.
    json flat = json::array();
    for (const Sample& s : samples) {
        flat.push_back(Round(s.time, 3));
        flat.push_back(Round(s.position.x, 2));
        flat.push_back(Round(s.position.y, 2));
        flat.push_back(Round(s.position.z, 2));
        flat.push_back(Round(s.yaw, 1));
        for (int l = 0; l < kLayers; ++l) {
            flat.push_back(s.state[l]);
            flat.push_back(Round(s.normalizedTime[l], 3));
            flat.push_back(Round(s.weight[l], 2));
        }
    }
    return {{"from", from}, {"rate", kRate}, {"states", states}, {"samples", flat}};
}

bool RunTrack::FromJson(const json& j, RunTrack& out) {
    // Emptied first, and filled only by the move at the end, so a refusal at any point leaves no
    // half-read track behind.
    out = RunTrack{};
    constexpr size_t kPer = 5 + 3 * kLayers;
    if (!j.is_object() || !j.contains("from") || !j["from"].is_number_integer() || !j.contains("states") ||
        !j["states"].is_array() || j["states"].size() > 4096 || !j.contains("samples") || !j["samples"].is_array())
        return false;
    const json& flat = j["samples"];
    if (flat.size() % kPer != 0 || flat.size() / kPer > kMaxSamples) return false;
    // Checking the range here means the later conversions to float stay finite.
    for (const json& v : flat)
        if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > 1e9) return false;
    for (const json& n : j["states"])
        if (!n.is_string()) return false;
    const int64_t from = j["from"].get<int64_t>();
    if (from < 0 || from > 1'000'000) return false;
    RunTrack t;
    t.from = static_cast<int>(from);
    for (const json& n : j["states"]) t.states.push_back(n.get<std::string>());
    const int64_t stateCount = static_cast<int64_t>(t.states.size());
    // Lower than any number let through above, so the first sample passes the order check.
    float last = -1e30f;
    for (size_t i = 0; i < flat.size(); i += kPer) {
        Sample s;
        auto f = [&](size_t k) { return static_cast<float>(flat[i + k].get<double>()); };
        s.time = f(0);
        if (s.time < last) return false;  // samples go forward in time
        last = s.time;
        s.position = {f(1), f(2), f(3)};
        s.yaw = f(4);
        for (int l = 0; l < kLayers; ++l) {
            const double st = flat[i + 5 + 3 * l].get<double>();
            // With three state names the accepted values are -1, 0, 1 and 2. The limit of 4096
            // names keeps an index well within int16_t.
            if (st != std::floor(st) || st < -1 || st >= static_cast<double>(stateCount)) return false;
            s.state[l] = static_cast<int16_t>(st);
            s.normalizedTime[l] = f(6 + 3 * l);
            s.weight[l] = f(7 + 3 * l);
        }
        t.samples.push_back(s);
    }
    out = std::move(t);
    return true;
}

// The track is held by plain pointer and must outlive the sampling, until Stop or the clearing of
// the scene. The player is held by reference and may disappear earlier; sampling then pauses.
void RunTrackModule::Follow(engine::GameObject& player, RunTrack& track, double startTime) {
    _player = &player;
    _track = &track;
    _start = startTime;
    _next = 0;
}

// Names are only appended, so indices already stored in samples stay valid. An empty name, or a
// new one when the list is full, counts as no state.
int RunTrackModule::StateIndex(std::string_view name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < _track->states.size(); ++i)
        if (_track->states[i] == name) return static_cast<int>(i);
    if (_track->states.size() >= 4096) return -1;
    _track->states.emplace_back(name);  // once per state name in a play
    return static_cast<int>(_track->states.size() - 1);
}

void RunTrackModule::OnPostLateUpdate() {
    if (!_track) return;
    engine::GameObject* player = _player.get();
    if (!player) return;
    const double since = engine::Time::timeAsDouble() - _start;
    if (since + 1e-9 < _next || _track->samples.size() >= RunTrack::kMaxSamples) return;
    // The next sample is due on the following tenth of a second, not a tenth after this one, so
    // delays do not add up. Sampled at 0.234, the next is due at 0.3; after a long frame the
    // missed samples are not made up. The small term keeps a time just under a step from being
    // taken for the step before.
    _next = std::floor(since * RunTrack::kRate + 1e-9) / RunTrack::kRate + 1.0 / RunTrack::kRate;
    RunTrack::Sample s;
    s.time = static_cast<float>(since);
    s.position = player->transform().position();
    s.yaw = player->transform().eulerAngles().y;
    if (auto* anim = player->GetComponent<engine::Animator>()) {
        // A layer the animator lacks keeps the defaults of the sample, no state and its initial
        // weight.
        const int layers = std::min(anim->LayerCount(), RunTrack::kLayers);
        for (int l = 0; l < layers; ++l) {
            const engine::AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(l);
            s.state[l] = static_cast<int16_t>(StateIndex(info.name));
            s.normalizedTime[l] = info.normalizedTime;
            s.weight[l] = l == 0 ? 1.0f : anim->GetLayerWeight(l);
        }
    }
    _track->samples.push_back(s);
}
