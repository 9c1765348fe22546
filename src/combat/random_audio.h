#pragma once
// RandomAudio: plays one clip picked at random from its list through its object's audio
// source, once when created (PlayOnAwake) and whenever Play is called.
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

class RandomAudio : public engine::Component {
public:
    std::vector<engine::AudioClip> Clips;
    bool PlayOnAwake = true;

    // A random clip becomes the audio source's clip and plays; nothing without clips or source.
    void Play();

    void Awake() override;
};

// EffectSound: the sound of a spawned effect. When its object is switched on it plays one clip
// picked at random from its list once, at the object's position, as the engine's positioned
// one-shot: the voice is the audio system's own, so it plays to its end even when the effect
// object is gone first.
class EffectSound : public engine::Component {
public:
    std::vector<engine::AudioClip> Clips;
    float Volume = 1;

    // Loads the clips once; every switch-on (a recycled effect's too) plays one of them.
    void Awake() override;
    void OnEnable() override;
};
