// WAV files: any bytes either decode to consistent samples or fail with a message.
#include "engine/audio/audio_clip.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    std::string error;
    auto d = engine::AudioClip::DecodeWav("fuzz.wav", fuzz::Text(data, size), error);
    if (!d) {
        if (error.empty()) abort();
        return 0;
    }
    if (d->channels < 1 || d->sampleRate <= 0 || d->samples.size() % static_cast<size_t>(d->channels) != 0) abort();
    return 0;
}
