/*
 * Checks how AudioClip gets its samples: generated from a tone or noise description, decoded from
 * WAV bytes, or loaded from a file by path. Wav and Bytes build file images byte by byte, so the
 * decoding tests call DecodeWav without touching the disk, and the loading test writes such images
 * to the temporary directory. Clips are cached by path and failures are remembered too, so
 * ClipTest empties the cache before each test; otherwise an error already reported would not be
 * logged again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_clip.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::test;

namespace {

struct ClipTest : ::testing::Test {
    void SetUp() override { AudioClip::ClearCache(); }
};

// Counts changes of sign between neighbours, with zero taken as positive. Starting at index 1
// makes an empty or single-sample list give 0.
int ZeroCrossings(const std::vector<int16_t>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) n++;
    return n;
}

TEST_F(ClipTest, GeneratedTonesAndNoise) {
    // The arguments are frequency, seconds and amplitude. Half a second at 44100 Hz is 22050
    // samples holding 220 periods, hence 440 crossings, and the peak is half of 32767.
    AudioClip tone = AudioClip::Tone(440, 0.5f, 0.5f);
    ASSERT_TRUE(tone.valid());
    EXPECT_EQ(tone.frequency(), 44100);
    EXPECT_EQ(tone.channels(), 1);
    EXPECT_EQ(tone.samples(), 22050);
    EXPECT_FLOAT_EQ(tone.length(), 0.5f);
    const auto& s = tone.data()->samples;
    EXPECT_NEAR(ZeroCrossings(s), 440, 2);  // two crossings a period
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 0.5 * 32767, 2);

    // The same tone named in scene data.
    AudioClip named(tone.path);
    ASSERT_TRUE(named.valid());
    EXPECT_EQ(named.data()->samples, s);
    AudioClip defaults("tone:440");
    EXPECT_FLOAT_EQ(defaults.length(), 1);

    // The third argument is the seed: equal seeds repeat the noise exactly, and another seed
    // changes it.
    AudioClip a = AudioClip::Noise(0.2f, 0.8f, 7), b = AudioClip::Noise(0.2f, 0.8f, 7), c = AudioClip::Noise(0.2f, 0.8f, 8);
    EXPECT_EQ(a.data()->samples, b.data()->samples);
    EXPECT_NE(a.data()->samples, c.data()->samples);
    double sum = 0;
    int16_t peak = 0;
    for (int16_t v : a.data()->samples) {
        sum += v;
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    }
    // The mean has to stay near zero, within about 655 of 32767, so the noise has no constant
    // offset. The peak must come close to the amplitude 0.8, about 26214, and may pass it only by
    // rounding.
    EXPECT_LT(std::abs(sum / a.samples()), 0.02 * 32767);
    EXPECT_LE(peak, 0.8 * 32767 + 1);
    EXPECT_GT(peak, 0.7 * 32767);
}

TEST_F(ClipTest, BadGeneratedClipsAreReportedOnce) {
    // The parts after the colon come in the order of the arguments of Tone and Noise. In
    // "noise:1:2" the 2 is thus the amplitude, and the 9 in the last row is one part more than a
    // tone takes.
    struct { const char* path; const char* error; } rows[] = {
        {"tone:abc", "frequency \"abc\" is not a number"},
        {"tone:440:-1", "seconds must be"},
        {"tone:0", "frequency must be positive"},
        {"noise:1:2", "amplitude must be"},
        {"tone:1:2:0.5:9", "too many parts"},
    };
    for (auto& r : rows) {
        ExpectLogError expect(r.error);
        AudioClip c(r.path);
        EXPECT_FALSE(c.valid()) << r.path;
        EXPECT_FALSE(AudioClip(r.path).valid());  // the failure is remembered, not repeated
        EXPECT_EQ(expect.count(), 1) << r.path;
    }
    EXPECT_FALSE(AudioClip().valid());  // no path: no clip, no error
}

// A WAV file image: a fmt chunk (16 or 40 bytes) and a data chunk, with optional extra chunks
// before them.
std::string Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                const std::string& before = {}, bool extensible = false) {
    // WAV numbers are little-endian: 0x1234 becomes the bytes 34 12. The 32-bit version below
    // writes its low half first for the same reason.
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(static_cast<uint16_t>(v & 0xffff)) + u16(static_cast<uint16_t>(v >> 16)); };
    // Bytes per frame over all channels: 2 channels of 16 bits give 4. The division rounds down,
    // so the 4-bit mono row below gets 0.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string fmt = u16(extensible ? 0xFFFE : format) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
    // An extensible header has 0xFFFE as its tag and keeps the real format here. The 22 counts the
    // bytes after it: 2 for the valid bits, 4 for the speaker mask and 16 for the identifier that
    // starts with the format. With the first 16 bytes and the count itself that makes 40.
    if (extensible) fmt += u16(22) + u16(bits) + u32(0) + u16(format) + std::string(14, '\0');
    std::string body = "WAVE" + before + "fmt " + u32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                       u32(static_cast<uint32_t>(data.size())) + data;
    // The RIFF size covers everything after its own 8 bytes, "WAVE" included.
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// Takes ints so that values above 127 can be listed without casts, and keeps zero bytes, which a
// string literal would end at.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

TEST_F(ClipTest, WavFilesDecodeToSixteenBitSamples) {
    float half = 0.5f, minusOne = -1.0f;
    std::string floats(8, '\0');
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &minusOne, 4);
    // How the expected values come about: 8-bit samples are unsigned around 128, so 255 gives 127
    // * 256 and 0 gives -32768. 24-bit samples keep their upper 16 bits, so 99 34 12 gives 0x1234.
    // Floats are scaled by 32767 and rounded, so 0.5 gives 16384. The odd chunk says 3 bytes but
    // takes up 4. In the last row a frame is 4 bytes, so the fifth byte is dropped.
    struct {
        const char* name;
        std::string file;
        int channels, rate;
        std::vector<int16_t> samples;
    } rows[] = {
        {"16-bit mono", Wav(1, 1, 22050, 16, Bytes({0x01, 0x00, 0xff, 0x7f, 0x00, 0x80})), 1, 22050, {1, 32767, -32768}},
        {"8-bit stereo", Wav(1, 2, 8000, 8, Bytes({128, 255, 0, 128})), 2, 8000, {0, 127 << 8, -32768, 0}},
        {"24-bit mono", Wav(1, 1, 48000, 24, Bytes({0x99, 0x34, 0x12, 0x00, 0x00, 0xf0})), 1, 48000, {0x1234, -4096}},
        {"32-bit float", Wav(3, 1, 44100, 32, floats), 1, 44100, {16384, -32767}},
        {"extensible PCM", Wav(1, 1, 44100, 16, Bytes({0x10, 0x00}), {}, true), 1, 44100, {16}},
        {"odd chunk before fmt, padded", Wav(1, 1, 44100, 16, Bytes({2, 0}), "LIST" + Bytes({3, 0, 0, 0, 'a', 'b', 'c', 0})), 1, 44100, {2}},
        {"trailing half frame dropped", Wav(1, 2, 44100, 16, Bytes({1, 0, 2, 0, 3})), 2, 44100, {1, 2}},
    };
    for (auto& r : rows) {
        std::string error;
        auto d = AudioClip::DecodeWav(r.name, r.file, error);
        ASSERT_TRUE(d) << r.name << ": " << error;
        EXPECT_EQ(d->channels, r.channels) << r.name;
        EXPECT_EQ(d->sampleRate, r.rate) << r.name;
        EXPECT_EQ(d->samples, r.samples) << r.name;
    }
}

TEST_F(ClipTest, MalformedWavFilesAreRefused) {
    // In this image the fmt chunk's content takes bytes 20 to 35 and the data chunk starts at 36.
    // Cutting at 30 therefore ends inside fmt, cutting at 36 leaves no data chunk, and byte 32 is
    // the block align, which must be 2 for 16-bit mono.
    std::string good = Wav(1, 1, 44100, 16, Bytes({1, 0, 2, 0}));
    std::string noFmt = "RIFF" + Bytes({12, 0, 0, 0}) + "WAVEdata" + Bytes({0, 0, 0, 0});
    std::string badAlign = good;
    badAlign[32] = 4;  // block align of the fmt chunk
    struct { const char* name; std::string file; const char* error; } rows[] = {
        {"empty", "", "not a RIFF WAVE file"},
        {"text", "hello, this is not a sound file", "not a RIFF WAVE file"},
        {"data cut short", good.substr(0, good.size() - 1), "data chunk is truncated"},
        {"fmt cut short", good.substr(0, 30), "fmt chunk is truncated"},
        {"no fmt", noFmt, "no fmt chunk"},
        {"no data", good.substr(0, 36), "no data chunk"},
        {"ADPCM", Wav(2, 1, 44100, 4, "ab"), "unsupported sample format 2"},
        {"12-bit", Wav(1, 1, 44100, 12, "ab"), "unsupported sample format 1 with 12 bits"},
        {"three channels", Wav(1, 3, 44100, 16, "abcdef"), "3 channels"},
        {"zero rate", Wav(1, 1, 0, 16, "ab"), "sample rate 0"},
        {"block align", badAlign, "block align 4"},
    };
    for (auto& r : rows) {
        std::string error;
        EXPECT_FALSE(AudioClip::DecodeWav(r.name, r.file, error)) << r.name;
        EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
    }
}

TEST_F(ClipTest, WavFilesLoadByPathAndErrorsNameTheFile) {
    std::string dir = TempDir() + "/clips";
    std::filesystem::create_directories(dir);
    // Binary mode keeps the bytes as they are; text mode on Windows would insert a byte before
    // each 0x0a.
    std::ofstream(dir + "/blip.wav", std::ios::binary) << Wav(1, 1, 11025, 16, Bytes({5, 0, 6, 0, 7, 0}));
    std::ofstream(dir + "/broken.wav", std::ios::binary) << "RIFF....WAVEjunk";

    AudioClip blip(dir + "/blip.wav");
    ASSERT_TRUE(blip.valid());
    EXPECT_EQ(blip.samples(), 3);
    EXPECT_EQ(blip.frequency(), 11025);
    blip.path = "tone:100:0.1";  // a changed path is loaded afresh
    // 0.1 s at 44100 Hz, no longer the 3 samples of the file.
    EXPECT_EQ(blip.samples(), 4410);
    {
        // The inner block ends the expectation along with the one load it is meant for.
        ExpectLogError expect(dir + "/broken.wav: no fmt chunk");
        EXPECT_FALSE(AudioClip(dir + "/broken.wav").valid());
    }
    {
        ExpectLogError expect("audio clip \"audio/missing.wav\": file not found");
        EXPECT_FALSE(AudioClip("audio/missing.wav").valid());
    }
}

}  // namespace
