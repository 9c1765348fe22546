// The OpenAL Soft backend. Sources play relative to the listener, which stays at the origin
// facing -z (OpenAL's forward); engine listener space (z forward) is mirrored in z.
#include <AL/al.h>
#include <AL/alc.h>
// OpenAL Soft's extensions give the loopback device (sound rendered into memory, for tests);
// the browser's OpenAL has none of them and plays to the page's audio output only.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
// Guards the _render field, the loopback branch of Open and the body of Render, so a build without
// the header still compiles and refuses loopback at run time.
#define PLATFORMER_AL_LOOPBACK 1
#else
#define PLATFORMER_AL_LOOPBACK 0
#endif

#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Maps voice ids to OpenAL sources and clip serials to OpenAL buffers, so voices that play the
// same clip share one buffer. Open has to succeed before any voice is used. CreateVoice makes a
// source, Start attaches a buffer from BufferFor and sets the source up through Apply, and Update
// runs Apply again with new values. An unknown id, or a voice whose source is 0, is ignored, and
// IsPlaying answers false for it.
class OpenAlBackend final : public AudioBackend {
public:
    // Also cleans up after an Open that failed halfway, hence the null checks. The context is made
    // current first because al calls act on the current one. Sources go before buffers, as OpenAL
    // refuses to delete a buffer still attached to a source, and the context goes before its
    // device.
    ~OpenAlBackend() override {
        if (_context) alcMakeContextCurrent(_context);
        for (auto& [id, v] : _voices)
            if (v.source) {
                alSourceStop(v.source);
                alDeleteSources(1, &v.source);
            }
        for (auto& [serial, b] : _buffers) alDeleteBuffers(1, &b.id);
        if (_context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(_context);
        }
        if (_device) alcCloseDevice(_device);
    }

    bool Open(bool loopback, int rate, const char* device, std::string& error) {
        _loopback = loopback;
        if (loopback) {
#if !PLATFORMER_AL_LOOPBACK
            (void)rate;
            error = "ALC_SOFT_loopback is not available";
            return false;
#else
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
                error = "ALC_SOFT_loopback is not available";
                return false;
            }
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            _render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !_render) {
                error = "ALC_SOFT_loopback functions are missing";
                return false;
            }
            _device = open(nullptr);
            if (!_device) {
                error = "the loopback device did not open";
                return false;
            }
            // Pairs of key and value, ended by 0. Stereo float is the layout Render promises for
            // `out`.
            ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                              ALC_FREQUENCY, rate, 0};
            _context = alcCreateContext(_device, attrs);
#endif
        } else {
            _device = alcOpenDevice(device);
            if (!_device) {
                error = device ? std::string("no sound device \"") + device + "\"" : std::string("no sound device");
                return false;
            }
            _context = alcCreateContext(_device, nullptr);
        }
        if (!_context || !alcMakeContextCurrent(_context)) {
            error = "the OpenAL context could not be created";
            return false;
        }
        // Gain is min / (min + (d - min)), with d held between the two distances: for 1 and 500, d
        // = 4 gives 0.25 and anything past 500 stays at 0.002.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alGetError();
        return true;
    }

    const char* name() const override { return _loopback ? "openal-loopback" : "openal"; }
    bool silent() const override { return false; }

    VoiceId CreateVoice() override {
        VoiceId id = NewVoiceId();
        Voice v;
        // Clears any older error, so the check below sees only what alGenSources did.
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) {
            v.source = 0;  // out of sources: this voice stays silent
            if (!_warnedSources) Log::Warning("audio: OpenAL has no more sources; some sounds are silent");
            _warnedSources = true;
        }
        _voices.emplace(id, v);
        return id;
    }

    void DestroyVoice(VoiceId id) override {
        auto it = _voices.find(id);
        if (it == _voices.end()) return;
        if (ALuint s = it->second.source) {
            alSourceStop(s);
            alSourcei(s, AL_BUFFER, 0);
            alDeleteSources(1, &s);
        }
        _voices.erase(it);
    }

    void Start(VoiceId id, std::shared_ptr<const AudioClipData> clip, const VoiceParams& p) override {
        auto it = _voices.find(id);
        if (it == _voices.end() || !it->second.source) return;
        Voice& v = it->second;
        // OpenAL rejects a buffer change on a playing source, so the stop comes first. The buffer
        // is detached before the clip is released because BufferFor may delete it once the clip's
        // last owner is gone.
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        v.clip.reset();
        if (!clip || clip->frames() == 0) return;
        ALuint buffer = BufferFor(clip);
        if (!buffer) return;
        v.clip = std::move(clip);
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
        Apply(v.source, p);
        alSourcePlay(v.source);
    }

    void Update(VoiceId id, const VoiceParams& p) override {
        auto it = _voices.find(id);
        if (it != _voices.end() && it->second.source) Apply(it->second.source, p);
    }

    void Stop(VoiceId id) override {
        auto it = _voices.find(id);
        // The clip stays attached after a stop, which keeps its buffer from being freed until the
        // next Start or DestroyVoice.
        if (it != _voices.end() && it->second.source) alSourceStop(it->second.source);
    }

    bool IsPlaying(VoiceId id) const override {
        auto it = _voices.find(id);
        if (it == _voices.end() || !it->second.source) return false;
        ALint state = AL_STOPPED;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    bool Render(float* out, int frames) override {
#if PLATFORMER_AL_LOOPBACK
        if (!_loopback || !_render || frames <= 0) return false;
        _render(_device, out, frames);
        return true;
#else
        (void)out;
        (void)frames;
        return false;
#endif
    }

private:
    struct Voice {
        ALuint source = 0;
        std::shared_ptr<const AudioClipData> clip;  // kept alive while attached
    };
    struct Buffer {
        ALuint id = 0;
        // Weak, so this table does not keep samples in memory; expiry marks the buffer as free to
        // delete.
        std::weak_ptr<const AudioClipData> clip;
    };

    static void Apply(ALuint s, const VoiceParams& p) {
        // OpenAL refuses a negative gain and a pitch of 0 or less, so both are held in range here.
        alSourcef(s, AL_GAIN, p.gain > 0 ? p.gain : 0);
        alSourcef(s, AL_PITCH, p.pitch > 0.01f ? p.pitch : 0.01f);
        alSourcei(s, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        Vector3 pos = p.spatial ? p.position : Vector3(0);
        // A sound at (2, 0, 3), 3 units ahead, is passed as (2, 0, -3).
        alSource3f(s, AL_POSITION, pos.x, pos.y, -pos.z);
        alSourcef(s, AL_REFERENCE_DISTANCE, p.minDistance > 0.001f ? p.minDistance : 0.001f);
        // With min 10 and max 5 the max becomes 10, so distance is held at 10 and the sound does
        // not fade.
        alSourcef(s, AL_MAX_DISTANCE, p.maxDistance > p.minDistance ? p.maxDistance : p.minDistance);
        alSourcef(s, AL_ROLLOFF_FACTOR, p.spatial ? 1.0f : 0.0f);
    }

    // Returns the clip's buffer, uploading it on first use, or 0 on failure. A failure is not
    // stored, so the next Start tries and warns again. Unused buffers are freed only when a clip
    // without a buffer arrives; voices hold their clips, so an attached buffer is not swept.
    ALuint BufferFor(const std::shared_ptr<const AudioClipData>& clip) {
        if (auto it = _buffers.find(clip->serial); it != _buffers.end()) return it->second.id;
        // Clips nobody holds any more cannot be attached to a voice: free their buffers.
        for (auto it = _buffers.begin(); it != _buffers.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.id);
                it = _buffers.erase(it);
            } else {
                ++it;
            }
        }
        ALuint b = 0;
        alGetError();
        alGenBuffers(1, &b);
        ALenum format = clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(b, format, clip->samples.data(), static_cast<ALsizei>(clip->samples.size() * sizeof(int16_t)),
                     clip->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            Log::Warning("audio: clip \"", clip->name, "\" could not be given to OpenAL; it stays silent");
            alDeleteBuffers(1, &b);
            return 0;
        }
        _buffers.emplace(clip->serial, Buffer{b, clip});
        return b;
    }

    ALCdevice* _device = nullptr;
    ALCcontext* _context = nullptr;
    bool _loopback = false;
    bool _warnedSources = false;
#if PLATFORMER_AL_LOOPBACK
    LPALCRENDERSAMPLESSOFT _render = nullptr;
#endif
    std::unordered_map<VoiceId, Voice> _voices;
    std::unordered_map<uint64_t, Buffer> _buffers;
};

}  // namespace

std::unique_ptr<AudioBackend> CreateOpenAlBackend(bool loopback, int loopbackRate, const char* device,
                                                  std::string& error) {
    auto b = std::make_unique<OpenAlBackend>();
    // On failure `b` is destroyed here, and its destructor closes whatever Open had opened.
    if (!b->Open(loopback, loopbackRate, device, error)) return nullptr;
    return b;
}

}  // namespace engine
