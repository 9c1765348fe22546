#pragma once
// AudioClip: a sound, named by a path that scene data sets:
//   "audio/jump.wav"          a WAV file under the assets folder (PCM 8/16/24/32-bit or
//                             32-bit float, mono or stereo)
//   "tone:440:0.25:0.5"       a sine tone: frequency in Hz, seconds (default 1), amplitude
//                             (default 0.5)
//   "noise:0.3:0.5"           white noise: seconds (default 1), amplitude (default 0.5)
// In scene files a clip is `{ "path": "..." }`. The samples are loaded on first use and shared
// by every clip with the same path; a file that cannot be read is reported once, naming it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Decoded samples: 16-bit, interleaved when stereo.
struct AudioClipData {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;
    uint64_t serial = 0;  // unique per decoded clip (backends key their buffers by it)

    int frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
    float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0; }
};

class AudioClip {
public:
    std::string path;

    AudioClip() = default;
    explicit AudioClip(std::string p) : path(std::move(p)) {}

    static AudioClip Tone(float frequency, float seconds, float amplitude = 0.5f, int sampleRate = 44100);
    static AudioClip Noise(float seconds, float amplitude = 0.5f, uint32_t seed = 1, int sampleRate = 44100);
    // Samples made by code (16-bit, interleaved); `name` is only for messages.
    static AudioClip FromSamples(std::string name, std::vector<int16_t> samples, int channels, int sampleRate);

    // Decodes a WAV file image. On failure returns null and sets `error` to what is wrong.
    static std::shared_ptr<const AudioClipData> DecodeWav(const std::string& name, const std::string& bytes,
                                                          std::string& error);

    // The samples, loading them on first use; null when there is no path or it failed.
    const AudioClipData* data() const;
    std::shared_ptr<const AudioClipData> shared() const;
    bool valid() const { return data() != nullptr; }
    float length() const;
    int frequency() const;
    int channels() const;
    int samples() const;  // frames per channel

    // Forgets every loaded clip (tests).
    static void ClearCache();

private:
    void Resolve() const;
    mutable std::shared_ptr<const AudioClipData> _data;
    mutable std::string _resolvedPath;
    mutable bool _resolved = false;
};

}  // namespace engine
