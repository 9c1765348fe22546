/*
 * Turns a clip's path into 16-bit samples: text starting with "tone:" or "noise:" is synthesized,
 * and other non-empty paths are read as WAV files. Clips resolve lazily: data() calls Resolve when
 * the path differs from the one last resolved, and Resolve looks in a process-wide cache keyed by
 * path text, calling LoadPath on a miss. Tone, Noise and FromSamples bypass the cache by attaching
 * their samples at once and marking the clip resolved. A failed load is logged and leaves the clip
 * without data, which the getters report as 0.
 */
#include "engine/audio/audio_clip.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/math/math.h"

namespace engine {
namespace {

constexpr int kDefaultRate = 44100;
constexpr float kMaxSeconds = 600;  // generated clips longer than this are a typo

// Starts at 1 and counts up atomically, so two sample sets with the same name still have different
// serials.
uint64_t NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

std::shared_ptr<AudioClipData> NewData(std::string name, int rate, int channels) {
    auto d = std::make_shared<AudioClipData>();
    d->name = std::move(name);
    d->sampleRate = rate;
    d->channels = channels;
    d->serial = NextSerial();
    return d;
}

int16_t ToPcm16(float v) { return static_cast<int16_t>(std::lround(math::Clamp(v, -1, 1) * 32767.0f)); }

std::shared_ptr<const AudioClipData> MakeTone(std::string name, float frequency, float seconds, float amplitude,
                                              int rate) {
    auto d = NewData(std::move(name), rate, 1);
    // Rounded to the nearest frame: 0.5 seconds at 44100 gives 22050.
    size_t frames = static_cast<size_t>(std::lround(static_cast<double>(seconds) * rate));
    d->samples.resize(frames);
    // Radians per frame. The phase is computed from the frame index in double, not summed up, so
    // rounding errors do not build up over a long tone.
    double w = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (size_t i = 0; i < frames; ++i)
        d->samples[i] = ToPcm16(amplitude * static_cast<float>(std::sin(w * static_cast<double>(i))));
    return d;
}

std::shared_ptr<const AudioClipData> MakeNoise(std::string name, float seconds, float amplitude, uint32_t seed,
                                               int rate) {
    auto d = NewData(std::move(name), rate, 1);
    size_t frames = static_cast<size_t>(std::lround(static_cast<double>(seconds) * rate));
    d->samples.resize(frames);
    // A zero state would stay zero through every xorshift step and give a constant value, so seed
    // 0 is treated as 1.
    uint32_t x = seed ? seed : 1;
    for (size_t i = 0; i < frames; ++i) {
        x ^= x << 13;  // xorshift32: the same noise for the same seed on every machine
        x ^= x >> 17;
        x ^= x << 5;
        float u = static_cast<float>(x) / 4294967295.0f * 2.0f - 1.0f;
        d->samples[i] = ToPcm16(amplitude * u);
    }
    return d;
}

// to_chars writes the shortest text that reads back as the same float, whatever the locale, so a
// path built from it parses to the same value in Generate.
std::string Number(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// --- generated clips from their path ---------------------------------------------------------

bool ParseFloat(std::string_view s, float& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed, so "2s" is rejected, as are "inf" and "nan", which
    // from_chars accepts.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// "kind:a:b:c" into parts after the kind.
std::vector<std::string_view> SplitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = text.find(':') + 1;
    // The <= lets a trailing colon yield an empty last part: "tone:440:" gives "440" and "", and
    // "tone:" gives one empty part. ParseFloat then rejects the empty text instead of a default
    // being used silently.
    while (start <= text.size()) {
        size_t p = text.find(':', start);
        parts.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return parts;
}

// Expects `error` empty on entry, since the range checks use it to tell failure. Left-out trailing
// parts keep their defaults: "tone:880" is 880 Hz for 1 second at amplitude 0.5.
std::shared_ptr<const AudioClipData> Generate(const std::string& path, std::string& error) {
    bool tone = path.rfind("tone:", 0) == 0;
    auto parts = SplitParts(path);
    const char* names[3] = {"frequency", "seconds", "amplitude"};
    float values[3] = {440, 1, 0.5f};
    // Noise has no frequency, so its parts start at slot 1: "noise:2:0.3" sets values[1] to 2 and
    // values[2] to 0.3.
    int first = tone ? 0 : 1;
    size_t maxParts = static_cast<size_t>(3 - first);
    if (parts.size() > maxParts) {
        error = "too many parts (" + std::string(tone ? "tone:FREQUENCY:SECONDS:AMPLITUDE" : "noise:SECONDS:AMPLITUDE") + ")";
        return nullptr;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        int k = first + static_cast<int>(i);
        if (!ParseFloat(parts[i], values[k])) {
            error = std::string(names[k]) + " \"" + std::string(parts[i]) + "\" is not a number";
            return nullptr;
        }
    }
    if (tone && !(values[0] > 0)) error = "frequency must be positive";
    else if (!(values[1] > 0 && values[1] <= kMaxSeconds)) error = "seconds must be in (0, 600]";
    else if (!(values[2] >= 0 && values[2] <= 1)) error = "amplitude must be in [0, 1]";
    if (!error.empty()) return nullptr;
    return tone ? MakeTone(path, values[0], values[1], values[2], kDefaultRate)
                : MakeNoise(path, values[1], values[2], 1, kDefaultRate);
}

// --- WAV -------------------------------------------------------------------------------------

uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
// Built byte by byte, so it needs no alignment and does not depend on the host's byte order.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// --- cache -----------------------------------------------------------------------------------

std::unordered_map<std::string, std::shared_ptr<const AudioClipData>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<const AudioClipData>> cache;
    return cache;
}

std::shared_ptr<const AudioClipData> LoadPath(const std::string& path) {
    std::string error;
    if (path.rfind("tone:", 0) == 0 || path.rfind("noise:", 0) == 0) {
        auto d = Generate(path, error);
        if (!d) Log::Error("audio clip \"", path, "\": ", error);
        return d;
    }
    // The path comes from scene data: it must stay inside the assets (or data) folder.
    auto file = Assets::ResolveConfined(path, {}, {}, error);
    if (!file) {
        // Tells a missing file from a refused path by how ResolveConfined's message begins, so
        // this test depends on that wording.
        if (error.rfind("file ", 0) == 0) Log::Error("audio clip \"", path, "\": file not found");
        else Log::Error("audio clip: ", error);
        return nullptr;
    }
    auto bytes = Assets::ReadText(*file);
    if (!bytes) {
        Log::Error(*file, ": cannot be read");
        return nullptr;
    }
    auto d = AudioClip::DecodeWav(path, *bytes, error);
    if (!d) Log::Error(*file, ": ", error);
    return d;
}

}  // namespace

// Walks the chunks up to the first data chunk, then checks the format as a whole before
// converting. The fmt chunk must come before the data chunk. On failure it returns null with
// `error` set; an empty data chunk is valid and gives a clip with no samples.
std::shared_ptr<const AudioClipData> AudioClip::DecodeWav(const std::string& name, const std::string& bytes,
                                                          std::string& error) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return nullptr;
    }
    bool haveFmt = false;
    uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // A chunk header takes 8 bytes; fewer left at the end are ignored.
    while (pos + 8 <= n) {
        const unsigned char* id = b + pos;
        size_t size = U32(b + pos + 4);
        size_t body = pos + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk, so a shorter one would be read
            // past its end.
            if (size < 16 || body + size > n) {
                error = "fmt chunk is truncated";
                return nullptr;
            }
            format = U16(b + body);
            channels = U16(b + body + 2);
            rate = U32(b + body + 4);
            blockAlign = U16(b + body + 12);
            bits = U16(b + body + 14);
            if (format == 0xFFFE) {  // extensible: the sub-format's first two bytes are the format
                if (size < 40) {
                    error = "fmt chunk is truncated";
                    return nullptr;
                }
                format = U16(b + body + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (body + size > n) {
                error = "data chunk is truncated (" + std::to_string(size) + " bytes declared, " +
                        std::to_string(n - body) + " present)";
                return nullptr;
            }
            data = b + body;
            dataSize = size;
            break;
        }
        // A 3-byte chunk at 12 has its body at 20 and the next header at 24, not 23. An unknown
        // chunk that claims more than the file holds just ends the walk.
        pos = body + size + (size & 1);  // chunks are padded to an even size
    }
    if (!haveFmt) {
        error = "no fmt chunk";
        return nullptr;
    }
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        error = "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
                " bits (PCM 8, 16, 24 or 32 bits, or 32-bit float)";
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels (mono or stereo only)";
        return nullptr;
    }
    if (rate < 1000 || rate > 384000) {
        error = "sample rate " + std::to_string(rate) + " out of range";
        return nullptr;
    }
    size_t bytesPerSample = bits / 8;
    // The conversion loop steps by bytesPerSample alone, so frames must be packed without padding:
    // 16-bit stereo needs a block align of 4.
    if (blockAlign != channels * bytesPerSample) {
        error = "block align " + std::to_string(blockAlign) + " does not match " + std::to_string(channels) +
                " channels of " + std::to_string(bits) + " bits";
        return nullptr;
    }
    if (!data) {
        error = "no data chunk";
        return nullptr;
    }
    auto d = NewData(name, static_cast<int>(rate), channels);
    // 10 bytes of 16-bit stereo hold 5 samples, which rounds down to 4, or 2 frames.
    size_t count = dataSize / bytesPerSample / channels * channels;  // whole frames only
    d->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* s = data + i * bytesPerSample;
        int16_t v = 0;
        if (flt) {
            uint32_t u = U32(s);
            float f;
            std::memcpy(&f, &u, 4);
            // Infinities and NaN become silence before they can reach lround.
            v = ToPcm16(std::isfinite(f) ? f : 0);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives
            // 32512.
            v = static_cast<int16_t>((s[0] - 128) * 256);
        } else {
            // Signed little-endian: the top two bytes are the 16-bit sample.
            v = static_cast<int16_t>(U16(s + bytesPerSample - 2));
        }
        d->samples[i] = v;
    }
    return d;
}

// The path keeps the values as passed while the samples use the clamped ones, so 700 seconds is
// named 700 but lasts 600. `sampleRate` must be positive, as MakeTone divides by it.
AudioClip AudioClip::Tone(float frequency, float seconds, float amplitude, int sampleRate) {
    AudioClip c("tone:" + Number(frequency) + ":" + Number(seconds) + ":" + Number(amplitude));
    c._data = MakeTone(c.path, frequency, math::Clamp(seconds, 0, kMaxSeconds), math::Clamp01(amplitude), sampleRate);
    // Matching _resolvedPath to the path keeps data() from resolving the text and replacing these
    // samples.
    c._resolvedPath = c.path;
    c._resolved = true;
    return c;
}

// The path carries neither seed nor rate, so a clip resolved from that text gets seed 1 at 44100
// Hz, whatever was passed here.
AudioClip AudioClip::Noise(float seconds, float amplitude, uint32_t seed, int sampleRate) {
    AudioClip c("noise:" + Number(seconds) + ":" + Number(amplitude));
    c._data = MakeNoise(c.path, math::Clamp(seconds, 0, kMaxSeconds), math::Clamp01(amplitude), seed, sampleRate);
    c._resolvedPath = c.path;
    c._resolved = true;
    return c;
}

AudioClip AudioClip::FromSamples(std::string name, std::vector<int16_t> samples, int channels, int sampleRate) {
    // The clip copies the name first, because the next line moves it away.
    AudioClip c(name);
    auto d = NewData(std::move(name), sampleRate, channels);
    d->samples = std::move(samples);
    c._data = std::move(d);
    c._resolvedPath = c.path;
    c._resolved = true;
    return c;
}

void AudioClip::Resolve() const {
    // Set before loading, so a clip whose path fails is not resolved again on each data() call.
    _resolved = true;
    _resolvedPath = path;
    _data.reset();
    if (path.empty()) return;
    auto& cache = Cache();
    auto it = cache.find(path);
    // A missing file is therefore logged once, and later clips with that path get the cached null
    // until ClearCache.
    if (it == cache.end()) it = cache.emplace(path, LoadPath(path)).first;  // failures are kept too
    _data = it->second;
}

const AudioClipData* AudioClip::data() const {
    // Comparing the paths catches an edit to `path` since the last call, which also drops samples
    // attached by Tone, Noise or FromSamples.
    if (!_resolved || _resolvedPath != path) Resolve();
    return _data.get();
}

std::shared_ptr<const AudioClipData> AudioClip::shared() const {
    // Called for its side effect of bringing _data up to date. The returned pointer keeps the
    // samples alive even if the clip changes path or the cache is cleared.
    data();
    return _data;
}

// data() has to run first here and in the getters below, since it may replace _data.
float AudioClip::length() const { return data() ? _data->length() : 0; }
int AudioClip::frequency() const { return data() ? _data->sampleRate : 0; }
int AudioClip::channels() const { return data() ? _data->channels : 0; }
int AudioClip::samples() const { return data() ? _data->frames() : 0; }

// Clips already resolved keep their samples, or their failure; only a later Resolve loads the path
// afresh.
void AudioClip::ClearCache() { Cache().clear(); }

}  // namespace engine
