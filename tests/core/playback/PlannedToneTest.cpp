#include "core/playback/PlannedTone.h"
#include "core/codetable/CodeRecord.h"
#include "core/playback/MorsePlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace telvane;
using namespace std::chrono_literals;
using Clock = ToneOutput::Clock;

namespace {

// A clock of our own and a tone output that renders ahead: it notes each edge
// with its time and the clock's reading when it was handed over.
struct AheadOutput : ToneOutput {
    struct Edge {
        bool down;
        Clock::time_point when;
        Clock::time_point handed;
        bool operator==(const Edge&) const = default;
    };
    Clock::time_point now{};
    std::vector<Edge> edges;
    std::vector<Clock::time_point> upsFrom;
    bool prepare() override { return true; }
    void keyDown() override { edges.push_back({true, now, now}); }
    void keyUp() override { edges.push_back({false, now, now}); }
    bool keysAhead() const override { return true; }
    void keyAt(bool down, Clock::time_point when) override { edges.push_back({down, when, now}); }
    void keyUpFrom(Clock::time_point when) override { upsFrom.push_back(when); }
    void setDepth(Depth d) override { depth = d; }
    std::chrono::microseconds soundDelay() const override { return delay; }
    Depth depth = Depth::Live;
    std::chrono::microseconds delay{0};
};

std::string parisMorse() {
    const char dot = kDot;
    const char dash = kDash;
    return std::string{dot, dash, dash, dot, ' ', dot, dash, ' ', dot,  dash, dot, ' ',
                       dot, dot,  ' ',  dot, dot, dot, ' ',  ' ', dash, dash, dash};
}

// The edges a live playback keys on a clock whose waits end on time: each key
// down and the key up that ends it (a key up while the key is up changes
// nothing).
std::vector<std::pair<bool, Clock::time_point>> liveEdges(const std::string& morse,
                                                          const PlaybackTiming& timing) {
    AheadOutput output;
    ToneKey key(output);
    playMorseText(morse, timing, key, output,
                  [&](int ms) { output.now += std::chrono::milliseconds(ms); }, {});
    std::vector<std::pair<bool, Clock::time_point>> edges;
    for (const auto& edge : output.edges)
        if (edge.down || (!edges.empty() && edges.back().first))
            edges.emplace_back(edge.down, edge.when);
    return edges;
}

// Waits that end late, some by far (the main thread busy), move no edge: each
// lands where a playback whose waits end on time keys it, handed over before
// its time; the playback ends at its planned end.
TEST(PlannedTone, LateWaitsMoveNoEdgeAndEachEdgeIsHandedOverBeforeItsTime) {
    const std::string morse = parisMorse();
    for (const int level : {5, 10}) {
        for (const auto late : {0ms, 40ms, 250ms}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", late " << late.count());
            AheadOutput output;
            int waits = 0;
            PlannedTone planned(
                output, output.now,
                [&](int ms) {
                    // Every third wait returns late.
                    output.now += std::chrono::milliseconds(ms) + (++waits % 3 == 0 ? late : 0ms);
                },
                ToneOutput::Depth::Planned, kPlanLead, [&] { return output.now; });
            ToneKey key(planned);
            const PlaybackTiming timing = timingForLevel(level);
            ASSERT_TRUE(playMorseText(morse, timing, key, planned, planned.waits(), {}));
            planned.finish();

            const auto expected = liveEdges(morse, timing);
            std::vector<std::pair<bool, Clock::time_point>> edges;
            for (const auto& edge : output.edges) {
                edges.emplace_back(edge.down, edge.when);
                EXPECT_LE(edge.handed, edge.when);
            }
            EXPECT_EQ(edges, expected);
            EXPECT_GE(output.now,
                      expected.back().second + std::chrono::milliseconds(kPlaybackTail_ms));
            EXPECT_TRUE(output.upsFrom.empty());
        }
    }
}

// The waits run the lead ahead of the sound, no further: a stop in the middle
// takes back what was handed over for after now, so the key goes up at once.
TEST(PlannedTone, AnAbortTakesBackTheEdgesAfterNow) {
    AheadOutput output;
    PlannedTone planned(
        output, output.now, [&](int ms) { output.now += std::chrono::milliseconds(ms); },
        ToneOutput::Depth::Planned, kPlanLead, [&] { return output.now; });
    ToneKey key(planned);
    bool stop = false;
    PlaybackHooks hooks;
    hooks.stopped = [&] { return stop; };
    hooks.advanceLabel = [&] { stop = output.now >= Clock::time_point{} + 1s; };
    const std::string morse = parisMorse() + " " + parisMorse();
    EXPECT_FALSE(playMorseText(morse, timingForLevel(5), key, planned, planned.waits(), hooks));
    planned.abort();
    ASSERT_EQ(output.upsFrom.size(), 1u);
    EXPECT_EQ(output.upsFrom[0], output.now);
    // Edges went no further ahead than the lead and a step of the loop.
    for (const auto& edge : output.edges)
        EXPECT_LE(edge.when - edge.handed,
                  kPlanLead + std::chrono::milliseconds(timingForLevel(5).word_ms));
    EXPECT_GT(output.edges.back().when, output.now); // some were handed over ahead
}

// A wait that does not return while the key is down (a box with its own event
// loop) finds the key-down's end handed over already: the tone never sounds
// longer than its element, whatever holds the thread.
TEST(PlannedTone, AKeyDownsEndIsHandedOverBeforeItsWait) {
    AheadOutput output;
    std::vector<std::size_t> handedAtEachWait;
    PlannedTone planned(
        output, output.now,
        [&](int ms) {
            handedAtEachWait.push_back(output.edges.size());
            output.now += std::chrono::milliseconds(ms);
        },
        ToneOutput::Depth::Planned, 0ms, [&] { return output.now; });
    ToneKey key(planned);
    const PlaybackTiming timing = timingForLevel(5);
    const std::string dashes(2, kDash);
    ASSERT_TRUE(keyCode(dashes, timing, key, planned.waits()));
    // Each dash's down and up are both out before the wait of its length, and
    // the key up after that wait adds no edge.
    EXPECT_EQ(handedAtEachWait, (std::vector<std::size_t>{2, 2, 4, 4}));
    ASSERT_EQ(output.edges.size(), 4u);
    for (const std::size_t down : {0u, 2u}) {
        EXPECT_TRUE(output.edges[down].down);
        EXPECT_FALSE(output.edges[down + 1].down);
        EXPECT_EQ(output.edges[down + 1].when - output.edges[down].when,
                  std::chrono::milliseconds(timing.dash_ms));
    }
}

// A text sounded whole asks the output for its long stream, typed letters for
// the short one; the playback ends once the last edge has sounded, the
// output's delay behind its time, so what follows (a recording's end, the next
// text) does not cut it off.
TEST(PlannedTone, AskedDepthAndTheEndAfterTheOutputsDelay) {
    for (const auto depth : {ToneOutput::Depth::Planned, ToneOutput::Depth::Live}) {
        AheadOutput output;
        output.delay = 420ms;
        PlannedTone planned(
            output, output.now, [&](int ms) { output.now += std::chrono::milliseconds(ms); }, depth,
            kPlanLead, [&] { return output.now; });
        EXPECT_EQ(output.depth, depth);
        ToneKey key(planned);
        ASSERT_TRUE(
            playMorseText(parisMorse(), timingForLevel(5), key, planned, planned.waits(), {}));
        planned.finish();
        EXPECT_EQ(output.now, planned.planned() + output.delay);
    }
}

} // namespace
