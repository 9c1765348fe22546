#pragma once
// RunTrack: where the player was and how it stood during one play, sampled ten times a second
// of game time since play started: position, facing, and the state and normalised time of each
// animator layer with the layer's weight. A ghost is drawn from it, without simulating
// anything. RunTrackModule samples the player into the run's track; it allocates nothing per
// frame (the track's buffers are made when play starts and hold an hour of samples).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/math/math.h"

namespace engine {
class GameObject;
}

struct RunTrack {
    static constexpr float kRate = 10;           // samples a second
    static constexpr size_t kMaxSamples = 36000;  // an hour
    static constexpr int kLayers = 2;

    struct Sample {
        float time = 0;  // game time since play started
        engine::Vector3 position{0, 0, 0};
        float yaw = 0;   // degrees
        int16_t state[kLayers] = {-1, -1};  // index into `states`; -1: none
        float normalizedTime[kLayers] = {0, 0};
        float weight[kLayers] = {1, 0};
    };

    int from = 0;  // the start position play began at
    std::vector<std::string> states;
    std::vector<Sample> samples;

    void Clear(int fromIndex);
    // The pose at `time`: positions, facing and layer weights interpolated between the samples
    // around it, states and their times from the earlier one (its time moved on when the later
    // sample is still in the same state). Before the first sample: the first; after the last:
    // the last.
    Sample At(float time) const;
    float duration() const { return samples.empty() ? 0 : samples.back().time; }

    nlohmann::json ToJson() const;
    // False (and `out` empty) for anything that is not a track.
    static bool FromJson(const nlohmann::json& j, RunTrack& out);
};

// Samples the player of the current play into Runs' track after every late step.
class RunTrackModule : public engine::SceneModule {
public:
    explicit RunTrackModule(engine::Scene& s) : SceneModule(s) {}
    void Follow(engine::GameObject& player, RunTrack& track, double startTime);
    void Stop() { _track = nullptr; }
    void OnPostLateUpdate() override;
    void OnSceneCleared() override { Stop(); }

private:
    int StateIndex(std::string_view name);
    engine::Ref<engine::GameObject> _player;
    RunTrack* _track = nullptr;
    double _start = 0, _next = 0;
};
