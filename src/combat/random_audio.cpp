/*
 * Chooses a clip by chance and plays it in one of two ways: RandomAudio puts it in its object's
 * own AudioSource, while EffectSound plays it as a one-shot at a point. Both draw from the
 * effects' generator, so a play moves on the sequence that other users of it see.
 */
#include "src/combat/random_audio.h"

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "src/combat/effect_spawn.h"

void RandomAudio::Play() {
    if (Clips.empty()) return;
    engine::AudioSource* source = GetComponent<engine::AudioSource>();
    if (!source) return;
    // RandomIndex needs a positive count, which the empty test ensures. Both returns come before
    // the draw, so a call that plays nothing leaves the sequence as it was.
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
    // Preparing a copy switches it on too; without the second test that would be heard.
    if (Clips.empty() || effects::Preparing()) return;
    const engine::AudioClip& clip = Clips[static_cast<size_t>(effects::RandomIndex(static_cast<int>(Clips.size())))];
    engine::AudioSource::PlayClipAtPoint(clip, transform().position(), Volume);
}

REFLECT_COMPONENT(RandomAudio) {
    t.Doc("Plays one random clip of its list through its object's AudioSource, when its object first wakes (PlayOnAwake) and on Play. Not for effect templates (prefabs/effects/): a pooled effect copy wakes only once, when it is prepared, so later spawns stay silent; use EffectSound there.");
    t.Field("Clips", &RandomAudio::Clips, "sound files (asset paths), one picked at random per play");
    t.Field("PlayOnAwake", &RandomAudio::PlayOnAwake, "play once when the object first wakes (not again when it is switched off and on)");
    t.Method("Play", &RandomAudio::Play);
}

REFLECT_COMPONENT(EffectSound) {
    t.Doc("The sound of a spawned effect: plays one random clip at the object's position each time it is switched on, to its end even if the effect goes first.");
    t.Field("Clips", &EffectSound::Clips, "sound files (asset paths), one picked at random per play");
    t.Field("Volume", &EffectSound::Volume, "0 (silent) to 1 (full)");
}
