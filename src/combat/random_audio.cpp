#include "src/combat/random_audio.h"

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "src/combat/effect_spawn.h"

void RandomAudio::Play() {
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
    if (Clips.empty() || effects::Preparing()) return;
    const engine::AudioClip& clip = Clips[static_cast<size_t>(effects::RandomIndex(static_cast<int>(Clips.size())))];
    engine::AudioSource::PlayClipAtPoint(clip, transform().position(), Volume);
}

REFLECT_COMPONENT(RandomAudio) {
    t.Doc("Plays one random clip of its list through its object's AudioSource, when created (PlayOnAwake) and on Play. On an effect template under prefabs/effects/ it plays each time a copy of the effect is switched on.");
    t.Field("Clips", &RandomAudio::Clips, "sound files (asset paths), one picked at random per play");
    t.Field("PlayOnAwake", &RandomAudio::PlayOnAwake, "play once when the object wakes (and when a recycled effect copy is switched on again)");
    t.Method("Play", &RandomAudio::Play);
}

REFLECT_COMPONENT(EffectSound) {
    t.Doc("The sound of a spawned effect: plays one random clip at the object's position each time it is switched on, to its end even if the effect goes first.");
    t.Field("Clips", &EffectSound::Clips, "sound files (asset paths), one picked at random per play");
    t.Field("Volume", &EffectSound::Volume, "0 (silent) to 1 (full)");
}
