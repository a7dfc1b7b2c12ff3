#include "core/sound/WavCaptureReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

using namespace telvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(Bytes& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

struct Layout {
    std::uint16_t tag = 1; // 0xFFFE: extensible with `subformat`
    std::uint16_t subformat = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 11025;
    std::uint16_t bits = 8;
    int blockAlign = -1;          // -1: the matching one
    std::int64_t dataLength = -1; // -1: the true one
    bool junkChunkFirst = false;
};

Bytes wav(const Layout& l, const Bytes& data) {
    Bytes out;
    putTag(out, "RIFF");
    put32(out, 0); // never read
    putTag(out, "WAVE");
    if (l.junkChunkFirst) {
        putTag(out, "LIST");
        put32(out, 3);
        out.insert(out.end(), {'a', 'b', 'c', 0}); // odd size and its pad byte
    }
    const bool extensible = l.tag == 0xFFFE;
    putTag(out, "fmt ");
    put32(out, extensible ? 40 : 16);
    const std::uint16_t align =
        l.blockAlign >= 0 ? std::uint16_t(l.blockAlign) : std::uint16_t(l.channels * l.bits / 8);
    put16(out, l.tag);
    put16(out, l.channels);
    put32(out, l.rate);
    put32(out, l.rate * align);
    put16(out, align);
    put16(out, l.bits);
    if (extensible) {
        put16(out, 22);
        put16(out, l.bits);
        put32(out, 4);
        put16(out, l.subformat);
        out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                               0x38, 0x9B, 0x71});
    }
    putTag(out, "data");
    put32(out, l.dataLength >= 0 ? std::uint32_t(l.dataLength) : std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The 8-bit capture samples in another sample form, every channel the same.
Bytes encode(const Bytes& samples, const Layout& l) {
    const bool isFloat = l.tag == 3 || (l.tag == 0xFFFE && l.subformat == 3);
    Bytes out;
    for (std::uint8_t s : samples) {
        const double v = (int(s) - 128) / 128.0;
        for (int c = 0; c < l.channels; ++c) {
            if (isFloat && l.bits == 32) {
                const float f = float(v);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                put32(out, u);
            } else if (isFloat) {
                std::uint64_t u;
                std::memcpy(&u, &v, 8);
                put32(out, std::uint32_t(u));
                put32(out, std::uint32_t(u >> 32));
            } else if (l.bits == 8) {
                out.push_back(s);
            } else {
                const auto whole = std::int64_t(std::llround(v * std::pow(2.0, l.bits - 1)));
                for (int b = 0; b < l.bits / 8; ++b)
                    out.push_back(std::uint8_t(std::uint64_t(whole) >> (8 * b)));
            }
        }
    }
    return out;
}

struct Read {
    bool header = false;
    std::string error;
    std::vector<std::size_t> sizes;
    Bytes samples;
    bool truncated = false;
};

Read readAll(const Bytes& file) {
    MemoryByteSource source(file.data(), file.size());
    WavCaptureReader reader(source);
    Read read;
    read.header = reader.readHeader();
    Bytes buffer;
    while (read.header && reader.nextBuffer(buffer)) {
        read.sizes.push_back(buffer.size());
        read.samples.insert(read.samples.end(), buffer.begin(), buffer.end());
    }
    read.error = reader.error();
    read.truncated = reader.truncated();
    return read;
}

Bytes signalOf(std::size_t n) {
    Bytes samples(n);
    for (std::size_t i = 0; i < n; ++i)
        samples[i] = std::uint8_t(128 + std::lround(100 * std::sin(double(i) * 0.7)));
    return samples;
}

TEST(WavCaptureReader, EveryPcmFormGivesTheSameTwoSecondBuffers) {
    const Bytes samples = signalOf(50000);
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"8-bit", {}},
        {"16-bit", {.bits = 16}},
        {"24-bit", {.bits = 24}},
        {"32-bit", {.bits = 32}},
        {"32-bit float", {.tag = 3, .bits = 32}},
        {"64-bit float", {.tag = 3, .bits = 64}},
        {"extensible PCM", {.tag = 0xFFFE, .subformat = 1, .bits = 16}},
        {"extensible float", {.tag = 0xFFFE, .subformat = 3, .bits = 32}},
        {"16-bit stereo", {.channels = 2, .bits = 16}},
        {"a chunk before the format", {.junkChunkFirst = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readAll(wav(c.layout, encode(samples, c.layout)));
        ASSERT_TRUE(read.header) << read.error;
        EXPECT_EQ(read.sizes, (std::vector<std::size_t>{22050, 22050, 5900}));
        ASSERT_EQ(read.samples.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(read.samples[i], samples[i], 1) << "sample " << i;
        EXPECT_FALSE(read.truncated);
        EXPECT_EQ(read.error, "");
    }
}

TEST(WavCaptureReader, OtherRatesAreConvertedTo11025) {
    Layout layout{.rate = 44100, .bits = 16};
    const Read read = readAll(wav(layout, encode(signalOf(44100 * 3), layout)));
    ASSERT_TRUE(read.header) << read.error;
    EXPECT_EQ(read.sizes, (std::vector<std::size_t>{22050, 11025}));
}

TEST(WavCaptureReader, RefusesWhatNoRecordingHasAndSaysWhy) {
    const Bytes data(64, 128);
    const struct {
        const char* name;
        Layout layout;
        const char* reason;
    } cases[] = {
        {"rate with the top bit",
         {.rate = 0x80000001},
         "sample rate 2147483649 Hz is out of range"},
        {"rate 0xFFFFFFFF", {.rate = 0xFFFFFFFF}, "sample rate 4294967295 Hz is out of range"},
        {"rate 1 Hz", {.rate = 1}, "sample rate 1 Hz is out of range"},
        {"rate 999 Hz", {.rate = 999}, "out of range"},
        {"rate 768001 Hz", {.rate = 768001}, "out of range"},
        {"no channels", {.channels = 0}, "0 channels is out of range"},
        {"33 channels", {.channels = 33}, "33 channels is out of range"},
        {"block alignment", {.channels = 2, .bits = 16, .blockAlign = 3}, "block alignment 3"},
        {"A-law", {.tag = 6}, "A-law is not supported"},
        {"mu-law", {.tag = 7}, "mu-law is not supported"},
        {"ADPCM", {.tag = 2, .bits = 4}, "ADPCM is not supported"},
        {"12-bit", {.bits = 12}, "12-bit integer samples are not supported"},
        {"16-bit float", {.tag = 3, .bits = 16}, "16-bit float samples are not supported"},
        {"extensible A-law", {.tag = 0xFFFE, .subformat = 6}, "A-law is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readAll(wav(c.layout, data));
        EXPECT_FALSE(read.header);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
        EXPECT_EQ(read.error.find('\n'), std::string::npos);
    }
}

TEST(WavCaptureReader, BrokenFilesAreRefusedWithAReason) {
    const Bytes good = wav({}, Bytes(100, 128));
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", Bytes(100, 'x')},
        {"header only", Bytes(good.begin(), good.begin() + 12)},
        {"format cut short", Bytes(good.begin(), good.begin() + 30)},
        {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readAll(c.file);
        EXPECT_FALSE(read.header);
        EXPECT_FALSE(read.error.empty());
    }
}

TEST(WavCaptureReader, ALengthPastTheEndDecodesWhatIsThereAndSaysTruncated) {
    const Read read = readAll(wav({.dataLength = 1000000}, Bytes(30000, 128)));
    ASSERT_TRUE(read.header);
    EXPECT_EQ(read.samples.size(), 30000u);
    EXPECT_TRUE(read.truncated);
}

TEST(WavCaptureReader, AnUnknownLengthIsReadToTheEndOfTheStream) {
    for (std::int64_t length : {0LL, 0x7FFFFFFFLL, 0xFFFFFFFFLL}) {
        SCOPED_TRACE(length);
        const Read read = readAll(wav({.dataLength = length}, Bytes(30001, 128)));
        ASSERT_TRUE(read.header);
        EXPECT_EQ(read.samples.size(), 30001u);
        EXPECT_FALSE(read.truncated);
    }
    // A known length ends the samples even when more bytes follow.
    const Read read = readAll(wav({.dataLength = 100}, Bytes(30001, 128)));
    EXPECT_EQ(read.samples.size(), 100u);
}

// What the sound server captures as floats reaches the converter as a WAV
// file's floats do: NaN is silence, anything past full scale is full scale, and
// neither touches the samples beside it.
TEST(CaptureConverter, FloatCaptureIsCleanedAsTheWavReaderCleansIt) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float bad;
        std::uint8_t expected;
    } cases[] = {{nan, 128}, {inf, 255}, {-inf, 0}, {1e30f, 255}, {-1e30f, 0}, {0.5f, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        EXPECT_EQ(cleanFloatSample(c.bad), std::isnan(c.bad) ? 0.0f : std::clamp(c.bad, -1.0f, 1.0f));
        const float frames[] = {0.25f, c.bad, -0.25f};
        CaptureConverter converter({.rate_hz = 11025, .channels = 1, .sample = OutputFormat::Sample::Float});
        std::vector<std::uint8_t> out;
        converter.convert(reinterpret_cast<const char*>(frames), sizeof frames, out);
        converter.finish(out);
        EXPECT_EQ(out, (std::vector<std::uint8_t>{160, c.expected, 96}));
    }
}

} // namespace
