/*
 * Both components pick a clip through the effects' shared random sequence, so each sound played
 * advances it for the other users too.
 */
#include "src/combat/random_audio.h"

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "src/combat/effect_spawn.h"

void RandomAudio::Play() {
    // Checked before the draw, because RandomIndex needs a positive count.
    if (Clips.empty()) return;
    engine::AudioSource* source = GetComponent<engine::AudioSource>();
    if (!source) return;
    source->clip = Clips[static_cast<size_t>(effects::RandomIndex(static_cast<int>(Clips.size())))];
    source->Play();
}

void RandomAudio::Awake() {
    if (PlayOnAwake) Play();
}

void EffectSound::Awake() {
    for (const engine::AudioClip& clip : Clips) clip.shared();
}

void EffectSound::OnEnable() {
    // While copies are being prepared this returns before the draw, so preparation neither sounds
    // nor shifts the random sequence.
    if (Clips.empty() || effects::Preparing()) return;
    const engine::AudioClip& clip = Clips[static_cast<size_t>(effects::RandomIndex(static_cast<int>(Clips.size())))];
    engine::AudioSource::PlayClipAtPoint(clip, transform().position(), Volume);
}

REFLECT_COMPONENT(RandomAudio) {
    t.Field("Clips", &RandomAudio::Clips);
    t.Field("PlayOnAwake", &RandomAudio::PlayOnAwake);
    t.Method("Play", &RandomAudio::Play);
}

REFLECT_COMPONENT(EffectSound) {
    t.Field("Clips", &EffectSound::Clips);
    t.Field("Volume", &EffectSound::Volume);
}
