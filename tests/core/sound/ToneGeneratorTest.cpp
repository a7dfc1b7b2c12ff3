#include "core/sound/ToneGenerator.h"
#include "core/sound/ToneResource.h"

#include <gtest/gtest.h>

using namespace telvane;
using namespace std::chrono_literals;
using Clock = ToneGenerator::Clock;

namespace {

constexpr OutputFormat kEightBit{11025, 1, OutputFormat::Sample::UInt8};

// Where the tone is on (any sample away from the centre, in runs).
struct Edge {
    std::int64_t on, off;
};
std::vector<Edge> toneSpans(const std::vector<char>& frames) {
    std::vector<Edge> spans;
    std::int64_t start = -1, last = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (static_cast<std::uint8_t>(frames[i]) != 128) {
            if (start < 0 || std::int64_t(i) - last > 20) {
                if (start >= 0)
                    spans.push_back({start, last + 1});
                start = std::int64_t(i);
            }
            last = std::int64_t(i);
        }
    }
    if (start >= 0)
        spans.push_back({start, last + 1});
    return spans;
}

TEST(ToneGenerator, EdgesLandAtTheirTimePlusTheLatencyWhateverThePullSize) {
    for (std::int64_t pull : {1, 64, 441, 5000}) {
        SCOPED_TRACE(pull);
        ToneGenerator generator(kEightBit, toneSamples(), 30ms, 50ms);
        const Clock::time_point t0{};
        generator.resync(t0, 0);
        // Keys down at 100 ms for 24 ms and at 200 ms for 72 ms, pushed before
        // their frames are generated.
        generator.pushKey(true, t0 + 100ms);
        generator.pushKey(false, t0 + 124ms);
        generator.pushKey(true, t0 + 200ms);
        generator.pushKey(false, t0 + 272ms);
        std::vector<char> frames(11025 / 2);
        for (std::size_t at = 0; at < frames.size(); at += std::size_t(pull))
            generator.generate(frames.data() + at,
                               std::min<std::int64_t>(pull, std::int64_t(frames.size() - at)));
        const auto spans = toneSpans(frames);
        ASSERT_EQ(spans.size(), 2u);
        auto frame = [](double ms) { return std::int64_t(ms * 11025 / 1000); };
        // The tone's first samples sit at the centre while it rises.
        EXPECT_NEAR(spans[0].on, frame(150), 5);
        EXPECT_NEAR(spans[0].off, frame(174), 1);
        EXPECT_NEAR(spans[1].on, frame(250), 5);
        EXPECT_NEAR(spans[1].off, frame(322), 1);
        // Each key down starts the tone from its first sample, to the frame.
        for (std::int64_t k = 0; k < 200; ++k)
            ASSERT_EQ(static_cast<std::uint8_t>(frames[frame(250) + k]), toneSamples()[k]);
        EXPECT_EQ(generator.lateEdges(), 0);
    }
}

// A planned text hands its edges over early and in pieces; an abort then takes
// back what lies after it. Each edge still lands on the frame of its own time.
TEST(ToneGenerator, EdgesHandedOverAheadLandOnTheirFramesAndAnAbortTakesBackTheRest) {
    ToneGenerator generator(kEightBit, toneSamples(), 30ms, 50ms);
    const Clock::time_point t0{};
    generator.resync(t0, 0);
    std::vector<char> frames(11025);
    // A live key event at 300 ms comes after a planned text's edges for later.
    generator.pushKey(true, t0 + 400ms);
    generator.pushKey(false, t0 + 460ms);
    generator.pushKey(true, t0 + 100ms);
    generator.pushKey(false, t0 + 124ms);
    generator.pushKey(true, t0 + 300ms);
    generator.pushKey(false, t0 + 300ms); // a key down and up at one time: nothing
    generator.pushKey(true, t0 + 520ms);
    generator.pushKey(false, t0 + 700ms);
    generator.generate(frames.data(), 2000);
    generator.keyUpFrom(t0 + 600ms); // an abort in the middle of the last mark
    generator.generate(frames.data() + 2000, std::int64_t(frames.size()) - 2000);
    const auto spans = toneSpans(frames);
    auto frame = [](double ms) { return std::int64_t(ms * 11025 / 1000); };
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].on, frame(150), 5);
    EXPECT_NEAR(spans[0].off, frame(174), 1);
    EXPECT_NEAR(spans[1].on, frame(450), 5);
    EXPECT_NEAR(spans[1].off, frame(510), 1);
    EXPECT_NEAR(spans[2].on, frame(570), 5);
    EXPECT_NEAR(spans[2].off, frame(650), 1) << "cut at the abort's time, not the plan's";
    EXPECT_EQ(generator.lateEdges(), 0);
}

TEST(ToneGenerator, FramesAreDueInStepWithTheClock) {
    ToneGenerator generator(kEightBit, toneSamples(), 30ms, 50ms);
    const Clock::time_point t0{};
    generator.resync(t0, 0);
    EXPECT_EQ(generator.framesDue(t0), 330); // the lead
    std::vector<char> frames(330);
    generator.generate(frames.data(), 330);
    EXPECT_EQ(generator.framesDue(t0), 0);
    EXPECT_EQ(generator.framesDue(t0 + 100ms), 1433 - 330); // frames of 130 ms less those out
}

TEST(ToneGenerator, AnEventTooLateForItsPlaceIsCounted) {
    ToneGenerator generator(kEightBit, toneSamples(), 30ms, 50ms);
    const Clock::time_point t0{};
    generator.resync(t0, 0);
    std::vector<char> frames(2000);
    generator.generate(frames.data(), 2000); // 181 ms written
    generator.pushKey(true, t0 + 10ms);      // its frame (60 ms) has gone out
    generator.generate(frames.data(), 10);
    EXPECT_EQ(generator.lateEdges(), 1);
    EXPECT_NE(static_cast<std::uint8_t>(frames[5]), 128) << "it sounds at once all the same";
}

TEST(ToneGenerator, AfterADeviceStallEdgesStayBehindWhatWasWritten) {
    ToneGenerator generator(kEightBit, toneSamples(), 30ms, 50ms);
    const Clock::time_point t0{};
    generator.resync(t0, 0);
    // The device stalled: 500 ms went out while it played only 100 ms.
    std::vector<char> frames(11025);
    generator.generate(frames.data(), 5512);
    generator.resync(t0 + 500ms, 1102);
    EXPECT_EQ(generator.framesDue(t0 + 500ms), 0) << "the queue drains first";
    generator.pushKey(true, t0 + 500ms);
    generator.pushKey(false, t0 + 524ms);
    generator.generate(frames.data(), 11025);
    EXPECT_EQ(generator.lateEdges(), 0);
    const auto spans = toneSpans(frames);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].off - spans[0].on, 24 * 11025 / 1000, 6) << "the tone keeps its length";
}

// The stream's depth changes between texts only. A longer lead is filled at
// once and a key given then lands beyond it; a shorter one pauses generation
// until the device catches up, and no key lands before what was generated.
TEST(ToneGenerator, TheLeadChangesBetweenTextsAndNoKeyLandsLate) {
    auto frame = [](std::chrono::milliseconds ms) {
        return std::int64_t(ms.count()) * 11025 / 1000;
    };
    const Clock::time_point t0{};
    struct Case {
        std::chrono::milliseconds from, to;
    };
    for (const Case c : {Case{100ms, 400ms}, Case{400ms, 100ms}}) {
        SCOPED_TRACE(c.from.count());
        ToneGenerator generator(kEightBit, toneSamples(), c.from, c.from + 20ms);
        generator.resync(t0, 0);
        std::vector<char> frames(std::size_t(frame(2000ms)));
        generator.generate(frames.data(), generator.framesDue(t0));
        // Refused while a key waits, and while the key is down.
        generator.pushKey(true, t0 + 1ms);
        generator.pushKey(false, t0 + 150ms);
        EXPECT_FALSE(generator.changeLead(c.to, c.to + 20ms, t0, 0));
        generator.generate(frames.data(), generator.framesDue(t0 + 100ms));
        EXPECT_FALSE(generator.changeLead(c.to, c.to + 20ms, t0 + 100ms, frame(100ms)));
        generator.generate(frames.data(), generator.framesDue(t0 + 300ms));
        // Between texts: taken, and the frames due follow the new lead.
        const std::int64_t before = generator.position();
        ASSERT_TRUE(generator.changeLead(c.to, c.to + 20ms, t0 + 300ms, frame(300ms)));
        EXPECT_EQ(generator.latency(), c.to + 20ms);
        EXPECT_EQ(generator.position() + generator.framesDue(t0 + 300ms),
                  std::max(before, frame(300ms + c.to)));
        generator.pushKey(true, t0 + 300ms);
        generator.pushKey(false, t0 + 360ms);
        for (int ms = 305; ms < 1200; ms += 5)
            generator.generate(frames.data(),
                               generator.framesDue(t0 + std::chrono::milliseconds(ms)));
        EXPECT_EQ(generator.lateEdges(), 0);
    }
}

TEST(ToneGenerator, OtherFormatsCarryTheSameTone) {
    const OutputFormat stereo16{44100, 2, OutputFormat::Sample::Int16};
    ToneGenerator generator(stereo16, toneSamples(), 30ms, 50ms);
    generator.resync(Clock::time_point{}, 0);
    generator.pushKey(true, Clock::time_point{} - 50ms); // at frame 0
    std::vector<char> bytes(4 * 4410);
    generator.generate(bytes.data(), 4410);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    int peak = 0;
    for (int i = 0; i < 2 * 4410; i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "both channels";
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    EXPECT_NEAR(peak, 40 * 32767 / 128, 400);
}

} // namespace
