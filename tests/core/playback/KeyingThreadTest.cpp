#include "core/playback/KeyingThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace telvane;
using namespace std::chrono_literals;
using Clock = KeyingThread::Clock;

namespace {

// A key that notes each edge with its time; a key down may hold the caller,
// as a keyer library waiting out its PTT's lead does.
struct TimedKey : Key {
    struct Edge {
        bool down;
        Clock::time_point at;
    };
    std::mutex mutex;
    std::vector<Edge> edges;
    std::chrono::milliseconds downHolds{0};
    void down() override {
        std::this_thread::sleep_for(downHolds);
        note(true);
    }
    void up() override { note(false); }
    void note(bool down) {
        const std::lock_guard lock(mutex);
        edges.push_back({down, Clock::now()});
    }
    std::vector<Edge> seen() {
        const std::lock_guard lock(mutex);
        return edges;
    }
    bool isDown() {
        const std::lock_guard lock(mutex);
        return !edges.empty() && edges.back().down;
    }
};

// Two marks handed over from 20 ms on: 60 ms, and from 120 ms to `secondEnd`.
Clock::time_point handTwoMarks(KeyingThread& thread, std::chrono::milliseconds secondEnd) {
    const Clock::time_point start = Clock::now() + 20ms;
    thread.keyAt(true, start);
    thread.keyAt(false, start + 60ms);
    thread.keyAt(true, start + 120ms);
    thread.keyAt(false, start + secondEnd);
    return start;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Each edge handed over ahead is keyed on its own time, in time order, however
// the edges came (one handed over late, for a time already past, is keyed at
// once). The bound is loose for a shared machine; the edges are 60 ms apart.
TEST(KeyingThread, KeysEachEdgeOnItsTimeInTimeOrder) {
    TimedKey key;
    const Clock::time_point start = Clock::now() + 50ms;
    const std::vector<std::pair<bool, std::chrono::milliseconds>> plan = {
        {true, 0ms}, {false, 60ms}, {true, 120ms}, {false, 300ms}};
    {
        KeyingThread thread(key);
        // Out of order: the later mark first.
        thread.keyAt(true, start + 120ms);
        thread.keyAt(false, start + 300ms);
        thread.keyAt(true, start);
        thread.keyAt(false, start + 60ms);
        ASSERT_TRUE(thread.waitKeyed(5s));
    }
    const auto edges = key.seen();
    ASSERT_EQ(edges.size(), plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
        EXPECT_EQ(edges[k].down, plan[k].first) << k;
        EXPECT_GE(edges[k].at, start + plan[k].second) << k;
        EXPECT_LT(ms(edges[k].at - (start + plan[k].second)), 25.0) << k;
    }
}

// A stop: the key goes up before keyUpFrom returns, and nothing handed over
// is keyed after it; a stop while up keys nothing. A cut later in a mark ends
// the mark there and drops what follows. The end of the thread puts a key
// still down up.
TEST(KeyingThread, AStopPutsTheKeyUpAtOnceAndDropsWhatFollows) {
    struct Case {
        const char* name;
        std::chrono::milliseconds cutAfter; // from the first down; negative: none
        bool cutNow;                        // at the time it is asked, else at the plan's time
        std::size_t edgesSeen;
        bool inMark; // the last up is the cut's
    };
    const Case cases[] = {
        {"a stop inside the first mark", 30ms, true, 2, true},
        {"a stop in the gap", 90ms, true, 2, false},
        {"a cut planned inside the second mark", 150ms, false, 4, true},
        {"the thread ends inside the first mark", -1ms, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedKey key;
        Clock::time_point stopped{};
        {
            KeyingThread thread(key);
            const Clock::time_point start = handTwoMarks(thread, 400ms);
            if (c.cutAfter < 0ms) {
                std::this_thread::sleep_until(start + 30ms);
                stopped = Clock::now(); // the thread ends here
            } else if (c.cutNow) {
                std::this_thread::sleep_until(start + c.cutAfter);
                stopped = Clock::now();
                thread.keyUpFrom(stopped);
                EXPECT_FALSE(key.isDown()) << "up before the call returns";
                std::this_thread::sleep_for(450ms);
            } else {
                thread.keyUpFrom(start + c.cutAfter);
                stopped = start + c.cutAfter;
                ASSERT_TRUE(thread.waitKeyed(5s));
            }
        }
        const auto edges = key.seen();
        ASSERT_EQ(edges.size(), c.edgesSeen);
        EXPECT_FALSE(edges.back().down);
        for (const auto& edge : edges)
            EXPECT_TRUE(!edge.down || edge.at < stopped) << "no key down after the stop";
        if (c.inMark) {
            EXPECT_GE(edges.back().at, stopped - 1ms);
            EXPECT_LT(ms(edges.back().at - stopped), 25.0);
        } else {
            EXPECT_LT(edges.back().at, stopped);
        }
    }
}

// A key down that holds the thread (a PTT's lead inside a keyer library) moves
// the rest of the plan on by as long, so each mark keeps its length.
TEST(KeyingThread, AKeyDownThatHoldsTheThreadMovesTheRestAndKeepsTheLengths) {
    TimedKey key;
    key.downHolds = 40ms;
    {
        KeyingThread thread(key);
        handTwoMarks(thread, 300ms);
        ASSERT_TRUE(thread.waitKeyed(5s));
        EXPECT_GE(thread.behind(), 40ms);
    }
    const auto edges = key.seen();
    ASSERT_EQ(edges.size(), 4u);
    // From the end of each key-down call, where the key line goes down.
    EXPECT_NEAR(ms(edges[1].at - edges[0].at), 60.0, 15.0);
    EXPECT_NEAR(ms(edges[3].at - edges[2].at), 180.0, 15.0);
}

} // namespace
