#pragma once
// Ghost: the player's best play to the next checkpoint, raced alongside the live one. A
// see-through copy of the player's rig takes its position, facing and animator states from
// the recorded track at the game time since play started (nothing is simulated: the copy has
// no body, collider or controller, and its animator sends no clip events). At each checkpoint
// it shows the time against the best for a few seconds. Made by code when play starts
// (Runs::OnPlayStart), when the "ghost" preference is not 0 and a best play to race is stored.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "src/game/run_track.h"

namespace engine {
class Text;
}

class Ghost : public engine::Component {
public:
    static constexpr const char* kSetting = "ghost";  // preference: 0 turns the ghost off
    static constexpr float kMessageSeconds = 10;

    // Starts following `track` from `startTime` (game time), posed on `player`'s controller.
    void Setup(std::shared_ptr<const RunTrack> track, double startTime, engine::GameObject& player);
    // Shows a checkpoint's time against the best.
    void ShowCheckpoint(int number, double seconds, double best);

    void Update() override;
    void OnGUI() override;

    // The pose drawn this frame (for tests): the track's sample at the ghost's time.
    const RunTrack::Sample& drawn() const { return _drawn; }

private:
    REFLECTED_FRIEND;
    std::shared_ptr<const RunTrack> _track;
    double _start = 0;
    RunTrack::Sample _drawn;
    char _message[96] = {};
    double _messageUntil = -1;
    bool _faster = false;
    bool _usable[RunTrack::kLayers] = {};
    std::vector<int> _stateOnLayer[RunTrack::kLayers];  // track state index -> controller state, -1 missing
};

// The settings button that turns the ghost on and off (the "ghost" preference); its caption
// says which.
class GhostSetting : public engine::Component {
public:
    engine::Ref<engine::Text> Caption;

    void Start() override { show(); }
    void Toggle();

private:
    REFLECTED_FRIEND;
    void show();
};
