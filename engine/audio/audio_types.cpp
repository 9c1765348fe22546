// Reflection of the audio components.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"

// Only the path is reflected: the samples are looked up from it on first use, so they need no
// field.
REFLECT_RECORD(engine::AudioClip) { t.Field("path", &engine::AudioClip::path); }

REFLECT_COMPONENT(engine::AudioSource) {
    using engine::AudioSource;
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume);
    t.Field("pitch", &AudioSource::pitch);
    t.Field("loop", &AudioSource::loop);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("mute", &AudioSource::mute);
    t.Field("spatialBlend", &AudioSource::spatialBlend);
    t.Field("minDistance", &AudioSource::minDistance);
    t.Field("maxDistance", &AudioSource::maxDistance);
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
}

// No fields are listed because the class has none of its own; the master volume is shared by all
// listeners.
REFLECT_COMPONENT(engine::AudioListener) {}
