/*
 * Stands in for a sound device by timing alone: Start stamps the clock, and IsPlaying later
 * compares the elapsed time with the clip's length. No timer or callback ends a voice, so its
 * playing flag stays set after the clip runs out, until Stop or another Start changes it. Calls
 * with an unknown voice id do nothing, and IsPlaying answers false for one.
 */
#include <unordered_map>

#include "engine/audio/audio_backend.h"
#include "engine/core/time.h"

namespace engine {
namespace {

// Plays nothing; a voice counts as playing until its clip's length has passed on the real-time
// clock (or for ever when looping), as on a device.
class NullBackend final : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    bool silent() const override { return true; }

    VoiceId CreateVoice() override {
        VoiceId id = NewVoiceId();
        _voices.emplace(id, Voice{});
        return id;
    }
    void DestroyVoice(VoiceId v) override { _voices.erase(v); }
    void Start(VoiceId v, std::shared_ptr<const AudioClipData> clip, const VoiceParams& p) override {
        auto it = _voices.find(v);
        if (it == _voices.end()) return;
        Voice& voice = it->second;
        voice.playing = clip && clip->frames() > 0;
        // The length has to be read before the clip is moved away on the next line.
        voice.length = clip ? clip->length() : 0;
        voice.clip = std::move(clip);
        voice.start = Time::realtimeAsDouble();
        voice.params = p;
    }
    void Update(VoiceId v, const VoiceParams& p) override {
        if (auto it = _voices.find(v); it != _voices.end()) it->second.params = p;
    }
    void Stop(VoiceId v) override {
        if (auto it = _voices.find(v); it != _voices.end()) it->second.playing = false;
    }
    bool IsPlaying(VoiceId v) const override {
        auto it = _voices.find(v);
        if (it == _voices.end() || !it->second.playing) return false;
        const Voice& voice = it->second;
        if (voice.params.loop) return true;
        // Pitch shortens the run: a 2 second clip at pitch 2 ends after 1 second. Zero or negative
        // pitch is timed as 1, so the voice still ends.
        double pitch = voice.params.pitch > 0 ? voice.params.pitch : 1;
        return (Time::realtimeAsDouble() - voice.start) * pitch < voice.length;
    }

private:
    struct Voice {
        std::shared_ptr<const AudioClipData> clip;
        VoiceParams params;
        double start = 0;
        double length = 0;
        bool playing = false;
    };
    std::unordered_map<VoiceId, Voice> _voices;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateNullAudioBackend() { return std::make_unique<NullBackend>(); }

}  // namespace engine
