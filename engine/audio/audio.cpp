/*
 * Keeps the one audio backend in a function-local static and forwards queries and rendering to it
 * through Audio::backend(), which runs Init when none is open. Init puts the null backend in place
 * when OpenAL gives none, so backend() has an object to return either way. After Shutdown, even a
 * query such as silent() opens a backend again.
 */
#include "engine/audio/audio.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/audio/audio_backend.h"
#include "engine/core/log.h"

namespace engine {
namespace {

struct State {
    std::unique_ptr<AudioBackend> backend;
    bool toldSilent = false;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

VoiceId NewVoiceId() {
    static std::atomic<VoiceId> next{1};
    return next++;
}

bool Audio::Init(AudioBackendKind kind, const char* device) {
    State& s = S();
    // The old backend goes before the new one is created, so the two never hold a device together;
    // references from backend() end here.
    s.backend.reset();
    if (kind == AudioBackendKind::Auto) {
        const char* env = std::getenv("PLATFORMER_AUDIO");
        if (env && std::string_view(env) == "null") kind = AudioBackendKind::Null;
    }
    if (kind == AudioBackendKind::Null) {
        s.backend = CreateNullAudioBackend();
        return true;
    }
    std::string error;
    s.backend = CreateOpenAlBackend(kind == AudioBackendKind::Loopback, kLoopbackRate, device, error);
    if (s.backend) return true;
    s.backend = CreateNullAudioBackend();
    // The flag outlives Shutdown, so reopening does not repeat the warning; Reset clears it.
    if (!s.toldSilent) Log::Warning("audio: ", error, "; the game runs silent");
    s.toldSilent = true;
    return false;
}

void Audio::Shutdown() { S().backend.reset(); }

void Audio::Reset() {
    Shutdown();
    S().toldSilent = false;
}

AudioBackend& Audio::backend() {
    if (!S().backend) Init(AudioBackendKind::Auto);
    return *S().backend;
}

const char* Audio::backendName() { return backend().name(); }
bool Audio::silent() { return backend().silent(); }
bool Audio::Render(float* out, int frames) { return backend().Render(out, frames); }

}  // namespace engine
