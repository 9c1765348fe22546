#pragma once
// AudioBackend: the small interface between the audio components and a sound device.
// A voice plays one clip; its position is given relative to the listener (x right, y up,
// z forward), already scaled by the source's spatial blend, so backends need no listener.
// OpenAlBackend plays through OpenAL Soft; NullBackend plays nothing but keeps each voice's
// playing state on the engine's real-time clock, so the components behave the same silent.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/math/math.h"

namespace engine {

using VoiceId = uint32_t;  // 0 is no voice

struct VoiceParams {
    float gain = 1;
    float pitch = 1;
    bool loop = false;
    bool spatial = false;        // positioned; otherwise heard at the listener
    Vector3 position{0, 0, 0};   // listener space
    float minDistance = 1;       // full volume up to here
    float maxDistance = 500;     // no further attenuation beyond
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    // Nothing is heard (no device).
    virtual bool silent() const = 0;

    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId v) = 0;
    // Plays `clip` from its start (replacing what the voice played).
    virtual void Start(VoiceId v, std::shared_ptr<const AudioClipData> clip, const VoiceParams& p) = 0;
    virtual void Update(VoiceId v, const VoiceParams& p) = 0;
    virtual void Stop(VoiceId v) = 0;
    virtual bool IsPlaying(VoiceId v) const = 0;
    // Renders the next `frames` stereo frames of the mix as interleaved floats (loopback
    // devices only).
    virtual bool Render(float* /*out*/, int /*frames*/) { return false; }
};

// Voice ids are unique across backends, so that an id kept from a backend that was replaced
// (Audio::Init) is simply unknown to the new one.
VoiceId NewVoiceId();

std::unique_ptr<AudioBackend> CreateNullAudioBackend();
// Opens a sound device (`device` by name, or the default when null), or with `loopback` a
// device that mixes into memory at `loopbackRate`. Null with `error` set when none opens.
std::unique_ptr<AudioBackend> CreateOpenAlBackend(bool loopback, int loopbackRate, const char* device,
                                                  std::string& error);

}  // namespace engine
