// Reflection of the audio components.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"

// Binds names to the data fields of a clip and a source, so that a sound can be described as data
// and its path nested under the source's `clip` field. Voices and decoded samples are not listed,
// being run-time state, and the listener has no fields at all.
REFLECT_RECORD(engine::AudioClip) { t.Field("path", &engine::AudioClip::path, "the sound file (WAV), an asset path"); }

REFLECT_COMPONENT(engine::AudioSource) {
    t.Doc("Plays a sound at its object's position.");
    using engine::AudioSource;
    t.Field("clip", &AudioSource::clip, "the sound played");
    t.Field("volume", &AudioSource::volume, "0 (silent) to 1");
    t.Field("pitch", &AudioSource::pitch, "playback rate; 1 normal");
    t.Field("loop", &AudioSource::loop, "start again at the end");
    t.Field("playOnAwake", &AudioSource::playOnAwake, "play when the object wakes");
    t.Field("mute", &AudioSource::mute, "silence it");
    t.Field("spatialBlend", &AudioSource::spatialBlend, "0: flat, 1: positioned in the world");
    t.Field("minDistance", &AudioSource::minDistance, "units within which it is at full volume");
    // When this is smaller than `minDistance`, OpenAlBackend::Apply uses `minDistance` in its
    // place.
    t.Field("maxDistance", &AudioSource::maxDistance, "units beyond which it no longer gets quieter");
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
}

REFLECT_COMPONENT(engine::AudioListener) { t.Doc("Where sounds are heard from; put one on the player."); }
