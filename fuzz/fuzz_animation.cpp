// Animation controllers and clips: every input goes through both readers. A clip that loads is
// sampled at times in and far outside its length (NaN and infinities included); a controller
// that loads plays for a few steps.
#include <cmath>
#include <limits>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/assets/assets.h"
#include "engine/core/scene.h"
#include "fuzz/fuzz_support.h"

// Return values of the sampling calls are discarded, because the check is that they finish without
// crashing. An abort marks a broken promise about error messages: a refused input must be
// explained on a single line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    std::string text = fuzz::Text(data, size);
    std::string error;
    const float inf = std::numeric_limits<float>::infinity();
    const float times[] = {0, 0.25f, 1, -1, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    if (auto c = engine::AnimationClip::Parse(text, "clip.json", error)) {
        for (float t : times) {
            for (const auto& track : c->tracks) {
                (void)track.SampleRotation(t);
                (void)track.SamplePosition(t);
            }
            (void)c->RootAt(t);
            (void)c->RootDisplacement(0, t, true);
            (void)c->RootDisplacement(t, 1, false);
            (void)c->ClipTime(t, true);
        }
    } else if (error.find('\n') != std::string::npos) {
        abort();
    }
    // Runs even when the text has already loaded as a clip, so both readers see each input.
    auto c = engine::AnimatorController::Parse(text, "controller.json", engine::Assets::Root() + "/animation", error);
    // The comma expression gives abort() an int value, which the conditional operator needs to
    // match its other branch.
    if (!c) return error.find('\n') == std::string::npos ? 0 : (abort(), 0);
    fuzz::ResetWorld();
    engine::Scene scene;
    engine::GameObject& g = scene.CreateGameObject("Rig");
    engine::Animator& a = g.AddComponent<engine::Animator>();
    a.SetController(c);
    // Both setters are called on each parameter without looking at its type, so calls that do not
    // fit the type are tried too.
    for (const auto& p : c->parameters) {
        a.SetFloat(p.name, 1e30f);
        a.SetTrigger(p.name);
    }
    // Includes a zero step and one of 3 seconds, far longer than a frame.
    const float steps[] = {1.0f / 60, 0, 0.5f, 1.0f / 60, 3.0f};
    for (float dt : steps) a.Advance(dt);
    for (const auto& layer : c->layers)
        for (const auto& s : layer.states) a.Play(s.name, -1, 0.5f);
    a.Advance(1.0f / 60);
    return 0;
}
