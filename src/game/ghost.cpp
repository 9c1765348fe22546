/*
 * Replays a recorded run on a see-through copy of the player. Setup must come first: it stores the
 * track and start time, builds the copy's animator and renderer, and works out which recorded
 * states the controller can play. Each update then samples the track at the elapsed game time and
 * applies position, yaw and layer states. The checkpoint message is separate from the pose and
 * expires on the real-time clock. The settings button shares only the stored preference with the
 * ghost.
 */
#include "src/game/ghost.h"

#include <cmath>
#include <cstdio>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/prefs.h"
#include "engine/render/bone_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"

using namespace engine;

void Ghost::Setup(std::shared_ptr<const RunTrack> track, double startTime, GameObject& player) {
    _track = std::move(track);
    _start = startTime;
    if (!_track || _track->samples.empty()) return;
    auto* source = player.GetComponent<Animator>();
    const AnimatorController* ctrl = source ? source->Controller() : nullptr;
    // The track is already stored here, so Update still moves the object along it, but no animator
    // or bone renderer is added.
    if (!ctrl) return;
    // The pose copy: the player's controller and colours, see-through, frozen between the
    // states the track gives it.
    auto& anim = gameObject().AddComponent<Animator>();
    anim.speed = 0;
    anim.sendEvents = false;
    anim.controller = source->controller;
    auto& bones = gameObject().AddComponent<BoneRenderer>();
    if (auto* look = player.GetComponent<BoneRenderer>()) {
        bones.color = look->color;
        bones.rightColor = look->rightColor;
        bones.rim = look->rim;
    }
    // Set after the colours are copied, because the copy would overwrite the alpha.
    bones.color.a = bones.rightColor.a = 0.4f;
    bones.castShadows = false;
    // Which of the track's states this controller has, per layer (a track from another build
    // may name states it lacks: those are not played).
    for (int l = 0; l < RunTrack::kLayers; ++l) {
        _usable[l] = l < static_cast<int>(ctrl->layers.size());
        // Every state starts as -1, so a layer the controller lacks has no playable entry.
        _stateOnLayer[l].assign(_track->states.size(), -1);
        for (size_t s = 0; _usable[l] && s < _track->states.size(); ++s)
            _stateOnLayer[l][s] = ctrl->FindState(l, _track->states[s]);
    }
}

void Ghost::ShowCheckpoint(int number, double seconds, double best) {
    // Negative means ahead of the best: number 2 with 12.30 against 12.50 gives "Checkpoint 3:
    // 12.30 s (-0.20 s)". A tie shows "+" and counts as not faster.
    const double diff = seconds - best;
    _faster = diff < 0;
    std::snprintf(_message, sizeof _message, "Checkpoint %d: %.2f s (%s%.2f s)", number + 1, seconds, diff < 0 ? "-" : "+",
                  std::fabs(diff));
    _messageUntil = Time::realtimeAsDouble() + kMessageSeconds;
    Log::Info("Ghost: ", _message);
}

void Ghost::Update() {
    if (!_track || _track->samples.empty()) return;
    // Subtracted as doubles before narrowing, so a large game time does not cost the float its
    // precision.
    const float t = static_cast<float>(Time::timeAsDouble() - _start);
    _drawn = _track->At(t);
    transform().SetPositionAndRotation(_drawn.position, math::Euler({0, _drawn.yaw, 0}));
    auto* anim = GetComponent<Animator>();
    if (!anim) return;
    for (int l = 0; l < RunTrack::kLayers && l < anim->LayerCount(); ++l) {
        if (!_usable[l]) continue;
        const int s = _drawn.state[l];
        // Skips a sample with no state, an index outside the table, or a state the controller
        // lacks; the layer then keeps its previous pose.
        if (s < 0 || static_cast<size_t>(s) >= _stateOnLayer[l].size() || _stateOnLayer[l][static_cast<size_t>(s)] < 0) continue;
        anim->Play(_track->states[static_cast<size_t>(s)], l, _drawn.normalizedTime[l]);
        if (l > 0) anim->SetLayerWeight(l, _drawn.weight[l]);
    }
}

void Ghost::OnGUI() {
    // The deadline starts at -1, so nothing is drawn before the first checkpoint.
    if (Time::realtimeAsDouble() > _messageUntil) return;
    const float w = static_cast<float>(Screen::width());
    GUIStyle style{28, TextAnchor::UpperCenter, _faster ? Color{0.45f, 1, 0.45f, 1} : Color{1, 0.5f, 0.4f, 1}};
    GUI::Label(Rect(0, static_cast<float>(Screen::height()) * 0.18f, w, 40), _message, style);
}

void GhostSetting::Toggle() {
    // An unset preference reads as 1, so the first press stores 0 and turns the ghost off.
    Prefs::SetInt(Ghost::kSetting, Prefs::GetInt(Ghost::kSetting, 1) == 0 ? 1 : 0);
    show();
}

void GhostSetting::show() {
    if (Text* t = Caption.get()) t->text = Prefs::GetInt(Ghost::kSetting, 1) == 0 ? "Ghost: off" : "Ghost: on";
}

REFLECT_COMPONENT(Ghost) {
    t.Doc("A see-through copy of the player racing the best run to the next checkpoint (made by the game).");
}
REFLECT_COMPONENT(GhostSetting) {
    t.Doc("A settings button that turns the ghost on or off and shows which.");
    t.Field("Caption", &GhostSetting::Caption, "the text that shows \"Ghost: on\" or \"Ghost: off\"");
    t.Method("Toggle", &GhostSetting::Toggle);
}
