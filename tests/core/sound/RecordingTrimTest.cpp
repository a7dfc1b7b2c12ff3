#include "core/sound/RecordingTrim.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvane {
namespace {

// Silence with a tone of `length` samples (at full swing) from `at`.
std::vector<std::uint8_t> toneAt(std::size_t size, std::size_t at, std::size_t length) {
    std::vector<std::uint8_t> samples(size, 128);
    for (std::size_t i = at; i < at + length; ++i)
        samples[i] = i % 2 ? 200 : 56;
    return samples;
}

TEST(RecordingTrim, KeepsThePlaybackWithItsMarginsAndDropsOnlySilence) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> samples;
        SampleRange kept;
    };
    std::vector<std::uint8_t> quietNoise(1000, 128);
    for (std::size_t i = 0; i < quietNoise.size(); ++i)
        quietNoise[i] = static_cast<std::uint8_t>(128 + (i % 5) - 2);
    std::vector<std::uint8_t> noisyLead = toneAt(1000, 500, 100);
    noisyLead[100] = 150; // above the threshold: the playback starts there
    const Case cases[] = {
        {"latency either side", toneAt(1000, 500, 100), {400, 700}},
        {"less silence than the margins", toneAt(1000, 50, 900), {0, 1000}},
        {"a tone from the first sample", toneAt(1000, 0, 1000), {0, 1000}},
        {"nothing above the threshold", quietNoise, {0, 1000}},
        {"empty", {}, {0, 0}},
        {"a sound before the playback", noisyLead, {0, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playbackPart(c.samples, 12, 100, 100), c.kept);
    }
}

} // namespace
} // namespace telvane
