#pragma once
// Audio: the process's sound device, opened on first use.
//
// The backend is chosen by Init, or on first use by the PLATFORMER_AUDIO environment
// variable ("null" for silence, "openal" for the sound device; unset means the device when
// one opens). When no device opens the game runs silent and says so once in the log.
namespace engine {

class AudioBackend;

enum class AudioBackendKind {
    Auto,      // the sound device, else silent
    OpenAL,    // the sound device, else silent (same as Auto, but never reads the variable)
    Null,      // silent
    Loopback,  // OpenAL mixing into memory for tests (Audio::Render), else silent
};

class Audio {
public:
    // Closes any open backend and opens the chosen one (`device` names a sound device; null
    // for the default). Returns false when it fell back to silence.
    static bool Init(AudioBackendKind kind = AudioBackendKind::Auto, const char* device = nullptr);
    static void Shutdown();
    // Closed, as at start-up, and ready to say again that it runs silent (tests).
    static void Reset();
    static AudioBackend& backend();
    static const char* backendName();
    static bool silent();
    // Loopback only: mixes the next `frames` stereo frames into `out` (interleaved floats).
    static bool Render(float* out, int frames);
    static constexpr int kLoopbackRate = 44100;
};

}  // namespace engine
