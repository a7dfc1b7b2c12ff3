// The main window's keyer on the clock: a transmission keys the shipped serial
// keyer library, through the program's own binding, on a pseudo-terminal whose
// line changes a recording layer notes with their times. Each edge against the
// plan, and a stop in the middle of an element.

#include "core/codetable/CodeRecord.h"
#include "core/playback/MorsePlayer.h"
#include "gui/Transmission.h"
#include "keyer/ModemLines.h"
#include "keyer/SerialKeyer.h"
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/RecordingLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace telvane;
using Clock = std::chrono::steady_clock;

namespace {

long long steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// Works in a fresh folder whose TLV.INI names a pseudo-terminal as the port.
class KeyerTimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(port_.slave().empty());
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        keyer.setLibraryName(QString::fromUtf8(TELVANE_SHIPPED_KEYER));
        keyer::useModemLines(&lines);
    }
    void TearDown() override {
        while (keyer.unload()) {
        }
        keyer::useModemLines(nullptr);
        std::filesystem::current_path(previousFolder_);
    }
    void writeSettings(const std::string& ptt) {
        std::ofstream(folder_.file("TLV.INI"))
            << "[Keyer]\nPort=" << port_.slave() << "\nKeyLine=DTR\n"
            << ptt;
    }
    // The key line's edges, in microseconds from its first change.
    std::vector<std::pair<bool, long long>> keyEdges(const char* line = "DTR") const {
        std::vector<std::pair<bool, long long>> edges;
        for (const test::LineChange& change : lines.changes())
            if (change.line == line)
                edges.emplace_back(change.asserted, change.time_ms);
        return edges;
    }

    KeyerLibrary keyer;
    NoToneOutput noTone;
    test::RecordingLines lines{steadyMicroseconds}; // times in microseconds

private:
    test::PseudoTerminal port_;
    test::TempDir folder_;
    std::filesystem::path previousFolder_;
};

// "PARIS" as the window plays it.
std::string paris() {
    const char o = kDot;
    const char a = kDash;
    return std::string{' ', o, a, a, o, ' ', o, a, ' ', o, a, o, ' ', o, o, ' ', o, o, o};
}

// The edges a playback keys on a clock whose waits end on time: the plan.
std::vector<std::pair<bool, long long>> plannedEdges(const std::string& morse,
                                                     const PlaybackTiming& timing) {
    struct Noted : Key {
        long long now_us = 0;
        std::vector<std::pair<bool, long long>> edges;
        void down() override { edges.emplace_back(true, now_us); }
        void up() override {
            if (!edges.empty() && edges.back().first)
                edges.emplace_back(false, now_us);
        }
    } key;
    NoToneOutput tone;
    playMorseText(morse, timing, key, tone, [&](int ms) { key.now_us += ms * 1000LL; }, {});
    return key.edges;
}

// The key line against the plan, from its first edge; the worst in ms. The
// keyer thread keys each edge on its time, with or without a PTT whose lead
// the library waits out before the first key down. The keying at the waits
// (kept for a test's virtual clock) is shown for comparison only: on a busy
// machine each late wait moves every edge after it. The bound is loose for a
// shared machine: a dot is 48 ms.
TEST_F(KeyerTimingTest, TheKeyerKeysEachEdgeOfThePlanOnItsTime) {
    struct Case {
        const char* name;
        Transmission::KeyerTiming timing;
        const char* ptt;
    };
    const Case cases[] = {
        {"keying thread", Transmission::KeyerTiming::Thread, ""},
        {"keying thread with a PTT", Transmission::KeyerTiming::Thread,
         "PttLine=RTS\nPttLead=30\nPttTail=500\n"},
        {"keyed at the waits", Transmission::KeyerTiming::Waits, ""},
    };
    const PlaybackTiming timing = timingForLevel(9);
    const auto plan = plannedEdges(paris(), timing);
    ASSERT_EQ(plan.size(), 28u); // 14 elements
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.ptt);
        const std::size_t before = lines.changes().size();
        {
            Transmission transmission(
                Transmission::Output::Keyer, noTone, keyer, timing,
                [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, {},
                c.timing);
            ASSERT_EQ(transmission.bind(), Transmission::Binding::Ready);
            ASSERT_TRUE(transmission.play(paris(), {}));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the PTT's tail
        const auto all = lines.changes();
        std::vector<std::pair<bool, long long>> edges;
        long long pttOn = -1;
        long long pttOff = -1;
        for (std::size_t k = before; k < all.size(); ++k) {
            if (all[k].line == "DTR")
                edges.emplace_back(all[k].asserted, all[k].time_ms);
            else
                (all[k].asserted ? pttOn : pttOff) = all[k].time_ms;
        }
        ASSERT_EQ(edges.size(), plan.size());
        double worst_ms = 0;
        for (std::size_t k = 0; k < plan.size(); ++k) {
            EXPECT_EQ(edges[k].first, plan[k].first) << k;
            const double off_ms = (edges[k].second - edges[0].second - plan[k].second) / 1000.0;
            worst_ms = std::max(worst_ms, std::abs(off_ms));
            if (std::getenv("TELVANE_KEYER_TIMING_EDGES"))
                std::printf("  %zu %s %+.3f\n", k, edges[k].first ? "down" : "up", off_ms);
        }
        std::printf("%s: worst edge %.3f ms from the plan\n", c.name, worst_ms);
        RecordProperty(std::string(c.name) + " worst_edge_ms", std::to_string(worst_ms));
        EXPECT_TRUE(c.timing != Transmission::KeyerTiming::Thread || worst_ms < 15.0) << worst_ms;
        if (*c.ptt) {
            // Up for its lead before the first key down, down after the last.
            EXPECT_NEAR((edges[0].second - pttOn) / 1000.0, 30.0, 15.0);
            EXPECT_GE(pttOff, edges.back().second);
        }
        EXPECT_FALSE(lines.asserted(keyer::kLineDtr | keyer::kLineRts));
    }
}

// A stop in the middle of a dash (as the window's stop does, from inside its
// wait): the key goes up at once, no key down follows, and the PTT drops after
// its tail; the transmission ends early and frees the keyer.
TEST_F(KeyerTimingTest, AStopInTheMiddleOfAnElementPutsTheKeyUpAndThePttOff) {
    writeSettings("PttLine=RTS\nPttLead=20\nPttTail=40\n");
    const PlaybackTiming timing = timingForLevel(1); // a dash of 720 ms
    const std::string dashes(5, kDash);
    bool stopped = false;
    long long stoppedAt_us = 0;
    const long long started_us = steadyMicroseconds();
    Transmission* sounding = nullptr;
    // The window's wait: the stop comes from an event it handles, 300 ms into
    // the first dash.
    const WaitFunction wait = [&](int ms) {
        const long long until_us = steadyMicroseconds() + ms * 1000LL;
        while (!stopped && steadyMicroseconds() < until_us) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (steadyMicroseconds() - started_us >= 320000) {
                stopped = true;
                stoppedAt_us = steadyMicroseconds();
                sounding->silence();
            }
        }
    };
    {
        Transmission transmission(Transmission::Output::Keyer, noTone, keyer, timing, wait,
                                  [&] { return stopped; });
        sounding = &transmission;
        ASSERT_EQ(transmission.bind(), Transmission::Binding::Ready);
        PlaybackHooks hooks;
        EXPECT_FALSE(transmission.play(dashes, hooks));
    }
    ASSERT_TRUE(stopped);
    const auto edges = keyEdges();
    ASSERT_EQ(edges.size(), 2u) << "one key down, and its up at the stop";
    EXPECT_TRUE(edges[0].first);
    EXPECT_FALSE(edges[1].first);
    const double upAfterStop_ms = (edges[1].second - stoppedAt_us) / 1000.0;
    std::printf("key up %.3f ms after the stop\n", upAfterStop_ms);
    RecordProperty("key_up_after_stop_ms", std::to_string(upAfterStop_ms));
    EXPECT_GE(upAfterStop_ms, 0.0);
    EXPECT_LT(upAfterStop_ms, 50.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past the PTT's tail
    const auto ptt = keyEdges("RTS");
    ASSERT_EQ(ptt.size(), 2u);
    EXPECT_FALSE(ptt.back().first);
    EXPECT_FALSE(lines.asserted(keyer::kLineDtr | keyer::kLineRts));
}

} // namespace
